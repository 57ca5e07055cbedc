#include <chrono>

#include "app/entities/generator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "framework/console/console.h"

namespace {

unsigned long long now_ns() {
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Adds the time since `t` to slot and restarts t.
void lap(unsigned long long* timings, int slot, unsigned long long& t) {
    if (!timings) return;
    const unsigned long long n = now_ns();
    timings[slot] += n - t;
    t = n;
}

}  // namespace

void KelvaneRoom::process(bool playing_now, float& left, float& right, float& mono, unsigned long long* timings) {
    unsigned long long t = timings ? now_ns() : 0;

    for (KelvaneEntity* e : transporters) {
        if (!e) continue;
        auto* tr = static_cast<KelvaneTransporter*>(e);
        tr->advance(playing_now);
        tr->move_passengers();
    }
    lap(timings, 0, t);

    generator_view_.clear();
    for (KelvaneEntity* e : generators) {
        if (!e) continue;
        auto* g = static_cast<KelvaneGenerator*>(e);
        g->trigger_count = 0;
        g->trigger_mask = 0;
        for (int kind = PARAMETER_PITCH; kind <= PARAMETER_FILTER_Q; ++kind) {
            if (ModulatedValue* m = g->parameter_modulation(kind)) m->offset = 0;
        }
        if (generator_view_.size() < generator_view_.capacity()) {
            generator_view_.push_back(g);
        } else {
            OSTREL_ONCE(ostrel::warning(
                "'", "process",
                "' :: ", "room capacity was not updated after a change. some generators are not heard."));
        }
    }
    for (KelvaneEntity* e : manipulators) {
        if (!e) continue;
        auto* m = static_cast<KelvaneManipulator*>(e);
        m->apply(*this);
        m->apply_to_transporters(transporters);
    }
    lap(timings, 1, t);

    for (KelvaneEntity* e : transporters) {
        if (e) update_transporter_trigger(*static_cast<KelvaneTransporter*>(e));
    }
    for (KelvaneEntity* e : generators) {
        if (!e) continue;
        auto* g = static_cast<KelvaneGenerator*>(e);
        g->set_playing(playing_now);
        g->process();
    }
    lap(timings, 2, t);

    left = right = mono = 0;
    for (KelvaneEntity* e : listeners) {
        if (!e) continue;
        auto* listener = static_cast<KelvaneListener*>(e);
        float l = 0, r = 0;
        listener->mix(generator_view_, l, r);
        left += l;
        right += r;
        mono += listener->is_stereo() ? l + r : l;
    }
    lap(timings, 3, t);

    last_left = left;
    last_right = right;
}
