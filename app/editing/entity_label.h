// How messages and undo steps name an entity.
#pragma once

#include <string>

class KelvaneEntity;

// The display name and the id padded to three digits: "Generator Oscillator[007]".
std::string entity_label(const KelvaneEntity& entity);
