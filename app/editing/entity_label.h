// How messages and undo steps name an entity.
#pragma once

#include <cstddef>
#include <string>

class KelvaneEntity;

// The display name and the id padded to three digits: "Generator Oscillator[007]".
std::string entity_label(const KelvaneEntity& entity);
// A step on n entities: "DRAG 1 ENTITY", "DELETE 2 ENTITIES".
std::string entity_count_label(const char* verb, size_t n);
