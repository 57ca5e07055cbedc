/*
 * Drains the OSC queue once per call and turns each command into a change of the transport, a
 * change of an entity's mute state or a reported problem. Entities are looked up by id in a flat
 * list of the whole world, so a command also reaches those inside rooms that are not shown. Only
 * commands that were applied extend the flash deadline.
 */
#include "app/control/osc_apply.h"

#include <string>

#include "app/control/kelvane_osc.h"
#include "app/editing/entity_mute.h"
#include "app/entities/generator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter.h"
#include "app/scene/audio_pass.h"
#include "framework/api/time.h"

std::vector<OscCommand> osc_commands;
int64_t osc_flash_until = 0;

namespace {

constexpr int64_t flash_ms = 150;

bool has_mute_switch(KelvaneEntity* e) {
    return dynamic_cast<KelvaneGenerator*>(e) || dynamic_cast<KelvaneManipulator*>(e) ||
           dynamic_cast<KelvaneListener*>(e) || dynamic_cast<KelvaneTransporter*>(e);
}

KelvaneEntity* find_entity(const std::vector<KelvaneEntity*>& world, uint32_t id) {
    for (KelvaneEntity* e : world) {
        if (e && static_cast<uint32_t>(e->id) == id) return e;
    }
    return nullptr;
}

}  // namespace

void apply_osc_commands() {
    // Emptied before the swap, because the receive thread goes on appending to this very vector;
    // stale commands would otherwise come back on the next call.
    osc_commands.clear();
    osc_control.take_pending(osc_commands);
    std::vector<KelvaneEntity*> world;
    bool world_built = false;
    for (const OscCommand& command : osc_commands) {
        switch (command.kind) {
            case OscCommand::PLAY:
                playing = command.value;
                osc_flash_until = ostrel::millis() + flash_ms;
                break;
            case OscCommand::ENTITY_MUTE: {
                // Collected at the first mute command and shared by the rest of the batch, so
                // frames without one skip the walk. This holds only as long as no command adds or
                // deletes entities.
                if (!world_built) {
                    root_room.collect_contained_entities(world);
                    world_built = true;
                }
                KelvaneEntity* found = find_entity(world, command.id);
                if (!found) {
                    osc_control.report_error("no entity " + std::to_string(command.id), command.address);
                    break;
                }
                KelvaneEntity* target = found->owner() ? found->owner() : found;
                if (has_mute_switch(target)) {
                    set_entity_mute(target, command.value);
                    osc_flash_until = ostrel::millis() + flash_ms;
                } else {
                    osc_control.report_error("entity " + std::to_string(command.id) + " has no MUTE", command.address);
                }
                break;
            }
            // Covers ERROR, whose text the parser has already filled in.
            default:
                osc_control.report_error(command.error, command.address);
        }
    }
}
