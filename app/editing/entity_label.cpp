/*
 * Joins display name and bracketed id: id 42 ends the label "[042]".
 */
#include "app/editing/entity_label.h"

#include "app/entities/entity.h"
#include "framework/api/format.h"

std::string entity_label(const KelvaneEntity& entity) {
    return entity.display_name() + "[" + ostrel::nf(entity.id, 3) + "]";
}
