#include "app/editing/entity_label.h"

#include "app/entities/entity.h"
#include "framework/api/format.h"

std::string entity_label(const KelvaneEntity& entity) {
    return entity.display_name() + "[" + ostrel::nf(entity.id, 3) + "]";
}

std::string entity_count_label(const char* verb, size_t n) {
    return std::string(verb) + " " + std::to_string(n) + (n == 1 ? " ENTITY" : " ENTITIES");
}
