/*
 * Counts a trigger on TRIGGERED generators and non-looping transporters within the radius, and
 * flashes when a count rises. Each apply method compares its count with that of its own previous
 * call and raises the shared atomic flag on an increase. Drawing takes that flag through
 * update_flash, which turns it into a deadline for the flash circle.
 */
#include "app/entities/manipulator_trigger.h"

#include "app/entities/entity_drawing.h"
#include "app/entities/generator.h"
#include "app/entities/transporter.h"
#include "app/scene/room.h"
#include "framework/api/time.h"
#include "framework/graphics/pgraphics.h"

void KelvaneManipulatorTrigger::draw(ostrel::PGraphics* g) {
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    g->pushStyle();
    g->strokeWeight(1);
    draw_links(g, a);
    if (update_flash(ostrel::millis())) {
        g->noStroke();
        g->fill_color(get_foreground_color(0.3f));
        g->circle(display_position.x, display_position.y, 2 * radius_);
    }
    draw_zone(g, a);
    g->popStyle();
    draw_entity_icon(g, this, icon_position, a, 48);
}

bool KelvaneManipulatorTrigger::update_flash(int64_t now_ms) {
    // The exchange clears the flag as it reads it, so rises between two draws merge into one
    // flash; taken at 1000, it shows through 1119.
    if (fired.exchange(false, std::memory_order_acq_rel)) flash_until = now_ms + 120;
    return now_ms < flash_until;
}

std::vector<TweakParameter> KelvaneManipulatorTrigger::get_tweak_parameters() {
    return {radius_tweak_parameter(), mute_parameter()};
}

void KelvaneManipulatorTrigger::apply(const KelvaneRoom& room) {
    // Cleared before the mute test, so muting also drops the links of the previous call.
    links.clear();
    int32_t n = 0;
    if (!mute) {
        const float r2 = radius_ * radius_;
        // Ids 64 apart share a bit: 3 and 67 both set bit 3. The unsigned cast keeps the shift
        // within 0 to 63 for negative ids.
        const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(id) % 64);
        auto trigger = [&](KelvaneGenerator* g) {
            g->trigger_count += 1;
            g->trigger_mask |= bit;
            room.note_touched(g);
            ++n;
            add_link(g->position(), 1.0f);
        };
        if (room.positions_current()) {
            const auto& view = room.generator_view();
            room.for_each_near(position_.x, position_.y, r2, [&](size_t k) {
                if (view[k]->playback == TRIGGERED) trigger(view[k]);
            });
        } else {
            for (KelvaneEntity* e : room.generators) {
                if (!e) continue;
                auto* g = static_cast<KelvaneGenerator*>(e);
                if (g->playback != TRIGGERED) continue;
                const ostrel::PVector& p = g->position();
                const float dx = position_.x - p.x;
                const float dy = position_.y - p.y;
                if (dx * dx + dy * dy < r2) trigger(g);
            }
        }
    }
    // Going from 2 to 3 fires; one generator leaving as another enters does not. Muting stores 0,
    // so unmuting over generators fires again.
    if (n > generators_touched) fired.store(true, std::memory_order_release);
    generators_touched = n;
}

void KelvaneManipulatorTrigger::apply_to_transporters(const std::vector<KelvaneEntity*>& transporters) {
    int32_t n = 0;
    if (!mute) {
        // Every frame: the transporters share one walk of the carrying chains.
        const uint64_t batch = KelvaneTransporter::new_carry_batch();
        for (KelvaneEntity* e : transporters) {
            if (!e) continue;
            auto* t = static_cast<KelvaneTransporter*>(e);
            // The chain test comes last, so only touched one-shots pay for it.
            if (t->loop || !t->touches(position_, radius_) || t->carries_in_batch(this, batch)) continue;
            t->trigger_count += 1;
            ++n;
        }
    }
    if (n > transporters_touched) fired.store(true, std::memory_order_release);
    transporters_touched = n;
}
