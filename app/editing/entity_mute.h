// The mute switch of an entity, shared by the MUTE key, OSC and undo.
#pragma once

#include <optional>

class KelvaneEntity;

// Sets the mute flag of a generator, manipulator, listener or transporter (unmuting a beat-synced
// transporter lets it jump to where the clock says); other entities and null are left alone.
void set_entity_mute(KelvaneEntity* entity, bool muted);
// The mute flag of a generator, manipulator, listener or transporter; none for anything else.
std::optional<bool> entity_mute_flag(const KelvaneEntity* entity);
