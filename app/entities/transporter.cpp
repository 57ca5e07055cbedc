/*
 * Keeps a phase moving through its cycle, puts passengers on the resulting point and answers who
 * carries whom. advance_phase picks the free step, which adds to the phase, or the synced one,
 * which recomputes it from the beat clock and sync_origin. Steps that make the point jump set
 * moved; the next move_passengers passes the jump on and clears it. The carrying walks keep their
 * stack in the visited transporters, so two walks must not overlap.
 */
#include "app/entities/transporter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "app/scene/musical_tables.h"
#include "framework/api/format.h"
#include "framework/json/json_value.h"

uint64_t KelvaneTransporter::visit_epoch = 0;
uint64_t KelvaneTransporter::batch_counter = 0;
uint64_t KelvaneTransporter::carry_steps = 0;

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

double current_beat() { return get_clock()->beat.load(std::memory_order_relaxed); }

// An index outside the table takes its first or last entry. A negative length runs the synced
// cycle backwards.
double beats_length(int index) {
    const auto& table = kelvane_beats_values();
    return table[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(table.size()) - 1))].beats;
}

// Rounds down, not toward zero, so negative input also lands in 0 to 1: -0.25 gives 0.75.
double fraction(double x) { return x - std::floor(x); }

}  // namespace

KelvaneTransporter::KelvaneTransporter(float rate) : sample_rate(rate), beats_index(nearest_beats_index(1)) {}

KelvaneTransporter::~KelvaneTransporter() = default;

void KelvaneTransporter::move_to(const ostrel::PVector& p) {
    set_position(p);
    moved = true;
}

int KelvaneTransporter::kind() const { return KIND_TRANSPORTER; }

bool KelvaneTransporter::touches(const ostrel::PVector& p, float r) const { return current_point().dist(p) < r; }

void KelvaneTransporter::set_speed(float value) { speed_ = value; }

float KelvaneTransporter::speed() const { return speed_; }

ostrel::PVector KelvaneTransporter::nearest_point(const ostrel::PVector&) const { return position(); }

KelvaneTransporter* kelvane_carrying_transporter(KelvaneEntity* e) {
    if (!e) return nullptr;
    if (auto* t = dynamic_cast<KelvaneTransporter*>(e)) return t;
    return dynamic_cast<KelvaneTransporter*>(e->owner());
}

// With A carrying B, adding A to B is refused, because each would then keep moving the other.
bool KelvaneTransporter::add_passenger(KelvaneEntity* e) {
    if (!e || e == this || e->owner() == this) return false;
    const KelvaneTransporter* carrier = kelvane_carrying_transporter(e);
    if (carrier && carrier->carries(this)) return false;  // the link would close a loop
    if (has_passenger(e)) return false;
    passengers.push_back(e);
    return true;
}

void KelvaneTransporter::remove_passenger(KelvaneEntity* e) {
    if (!e) return;
    std::erase(passengers, e);
}

bool KelvaneTransporter::has_passenger(KelvaneEntity* e) const {
    return e && std::find(passengers.begin(), passengers.end(), e) != passengers.end();
}

// The point is copied first, so placing one passenger cannot shift it for the rest. A carried
// transporter's base move_to sets its own moved flag, which sends a jump on down the chain.
void KelvaneTransporter::move_passengers() {
    const ostrel::PVector p = current_point();
    for (KelvaneEntity* e : passengers) {
        if (!e) continue;
        if (moved) {
            e->move_to(p);
        } else {
            e->set_position(p);
        }
    }
    moved = false;
}

// An iterative depth-first search: visit_next is the passenger to look at next, visit_parent the
// way back. The fresh epoch makes the marks of earlier walks stale without a reset.
bool KelvaneTransporter::carries(const KelvaneEntity* x) const {
    if (!x) return false;
    // Passenger graphs may share transporters (diamonds): marking each visited one keeps the
    // walk linear, and a loop that slipped in cannot hang it.
    const uint64_t epoch = ++visit_epoch;
    visit_mark = epoch;
    visit_parent = nullptr;
    visit_next = 0;
    const KelvaneTransporter* node = this;
    while (node) {
        if (node->visit_next >= node->passengers.size()) {
            node = node->visit_parent;
            continue;
        }
        // Advanced before going down, so the walk resumes at the following passenger on its
        // return.
        KelvaneEntity* p = node->passengers[node->visit_next++];
        ++carry_steps;
        if (!p) continue;
        if (p == x || p->owner() == x) return true;
        const KelvaneTransporter* q = kelvane_carrying_transporter(p);
        if (q && q != this && q->visit_mark != epoch) {
            q->visit_mark = epoch;
            q->visit_parent = node;
            q->visit_next = 0;
            node = q;
        }
    }
    return false;
}

// Counts from 1, so the initial batch_mark of 0 matches no issued batch.
uint64_t KelvaneTransporter::new_carry_batch() { return ++batch_counter; }

// Stored answers depend on the passenger lists, so these must not change during a batch; after a
// change, take a new batch.
bool KelvaneTransporter::carries_in_batch(const KelvaneEntity* x, uint64_t batch) const {
    if (!x) return false;
    if (batch_mark == batch) return batch_found;
    // The walk of carries, but every transporter it leaves keeps its answer for the batch, and one
    // that already has an answer is not entered again.
    const uint64_t epoch = ++visit_epoch;
    visit_mark = epoch;
    visit_parent = nullptr;
    visit_next = 0;
    visit_found = false;
    const KelvaneTransporter* node = this;
    while (node) {
        // A hit skips the rest of this list. The answer is stored and a true one raised into the
        // parent, which then leaves the same way, so each transporter on the path to x records
        // true.
        if (node->visit_found || node->visit_next >= node->passengers.size()) {
            node->batch_mark = batch;
            node->batch_found = node->visit_found;
            const KelvaneTransporter* parent = node->visit_parent;
            if (parent && node->visit_found) parent->visit_found = true;
            node = parent;
            continue;
        }
        KelvaneEntity* p = node->passengers[node->visit_next++];
        ++carry_steps;
        if (!p) continue;
        if (p == x || p->owner() == x) {
            node->visit_found = true;
            continue;
        }
        const KelvaneTransporter* q = kelvane_carrying_transporter(p);
        if (!q || q == this) continue;
        if (q->batch_mark == batch) {
            node->visit_found = q->batch_found;
        } else if (q->visit_mark != epoch) {
            q->visit_mark = epoch;
            q->visit_parent = node;
            q->visit_next = 0;
            q->visit_found = false;
            node = q;
        }
    }
    return batch_found;
}

// Asks each remaining passenger for its owner, so they must still exist when this runs. Null
// entries stay in the list.
bool KelvaneTransporter::forget(const KelvaneEntity* doomed) {
    if (!doomed) return false;
    const size_t removed = std::erase_if(
        passengers, [doomed](const KelvaneEntity* p) { return p == doomed || (p && p->owner() == doomed); });
    return removed > 0;
}

void kelvane_forget_entity(const std::vector<KelvaneEntity*>& transporters, const KelvaneEntity* doomed) {
    for (KelvaneEntity* e : transporters) {
        if (auto* t = dynamic_cast<KelvaneTransporter*>(e)) t->forget(doomed);
    }
}

void KelvaneTransporter::advance_phase(bool playing, bool cyclic) {
    if (sync) {
        advance_synced(playing, cyclic);
    } else {
        advance_free(playing, cyclic);
    }
}

// Speed 0.5 at 48000 frames per second adds 1/96000 per frame, two seconds a cycle. A closed
// one-shot needs travelled because its phase wraps and cannot show that a full cycle is done; an
// open one simply stops at 0 or 1.
void KelvaneTransporter::advance_free(bool playing, bool cyclic) {
    const bool one_shot = cyclic && !loop;
    const bool done = one_shot && travelled >= 1;
    if (playing && !mute && !done) {
        const double inc = static_cast<double>(speed_) / static_cast<double>(sample_rate);
        phase += inc;
        if (one_shot) {
            // The absolute step counts backward motion too. Setting the phase to start removes the
            // overshoot of the last step.
            travelled += std::fabs(inc);
            if (travelled >= 1) phase = start;
        }
    }
    if (cyclic || loop) {
        // Wraps both ways: 1.25 becomes 0.25 with w 1, and -0.25 becomes 0.75 with w -1.
        const double w = std::floor(phase);
        phase -= w;
        if (!cyclic && w != 0) moved = true;  // an open shape wrapped: the carrying point jumped
        finished = loop ? false : travelled >= 1;
    } else {
        phase = std::clamp(phase, 0.0, 1.0);
        finished = speed_ >= 0 ? phase >= 1 : phase <= 0;
    }
}

// Deriving the phase from the clock keeps rounding errors from adding up over many frames. While
// stopped or muted, the phase holds its last value.
void KelvaneTransporter::advance_synced(bool playing, bool cyclic) {
    if (!playing || mute) return;
    const double b = current_beat();
    if (b < sync_origin) {
        phase = start;
        finished = false;
        return;
    }
    const double length = beats_length(beats_index);
    // With origin 8, length 4 and start 0.5, beat 11 gives c 0.75 and p 1.25, so a loop shows
    // phase 0.25 in whole cycle 1. A closed one-shot ends by c, which leaves start out.
    const double c = (b - sync_origin) / length;
    const double p = c + start;
    if (cyclic || loop) {
        const double w = std::floor(p);
        phase = (loop || std::fabs(c) < 1) ? p - w : start;
        if (!cyclic && w != sync_cycle) moved = true;
        sync_cycle = w;
        finished = loop ? false : std::fabs(c) >= 1;
    } else {
        phase = std::clamp(p, 0.0, 1.0);
        finished = length >= 0 ? phase >= 1 : phase <= 0;
    }
}

void KelvaneTransporter::restart() {
    phase = start;
    travelled = 0;
    moved = true;
    finished = false;
    if (!sync) return;
    const auto& quantize = kelvane_quantize_values();
    const int qi = std::clamp(get_global_settings()->quantize, 0, static_cast<int>(quantize.size()) - 1);
    const double q = quantize[static_cast<size_t>(qi)].beats;
    const double b = current_beat();
    // A restart within 1/24 beat of a boundary uses that boundary, even one just passed; otherwise
    // it waits for the next. With q 4, beat 8.02 gives origin 8 and beat 9 gives 12.
    const double n = q * std::round(b / q);
    sync_origin = std::fabs(b - n) <= 1.0 / 24 ? n : q * std::ceil(b / q);
    // Matches the whole cycle at the origin, so a start of 1 is not taken for a wrap on the first
    // step.
    sync_cycle = std::floor(start);
}

void KelvaneTransporter::set_sync(bool on) {
    if (on == sync) return;
    if (on) {
        const double bpm = get_global_settings()->bpm;
        // Beats per cycle at the current speed, sign included: 120 bpm at speed 0.5 gives 120 / 30
        // = 4. Speed 0 has no cycle length, so 1 is used.
        const double target = speed_ != 0 ? bpm / (static_cast<double>(speed_) * 60) : 1;
        beats_index = nearest_beats_index(target);
        sync = true;
        // An origin one cycle back makes the cycle count 1 or -1 at once, which advance_synced
        // reports as finished.
        if (!loop && finished) {
            // A finished one-shot stays at rest.
            sync_origin = current_beat() - std::fabs(beats_length(beats_index));
            return;
        }
        restart();
        return;
    }
    // The phase is left alone, so free motion goes on from the present point. A one-shot takes
    // over the share of its cycle already run.
    sync = false;
    if (loop) {
        travelled = 0;
    } else {
        const double length = std::fabs(beats_length(beats_index));
        travelled = std::min(1.0, std::max(0.0, (current_beat() - sync_origin) / length));
    }
}

// With start 0.25 and phase 0.5, turning looping off sets travelled to 0.25 going forward and to
// 0.75 going backward.
void KelvaneTransporter::set_loop(bool on) {
    if (on == loop) return;
    loop = on;
    if (on) {
        travelled = 0;
    } else {
        // Switched to one-shot: it stops when it next reaches start.
        travelled = speed_ >= 0 ? fraction(phase - start) : fraction(start - phase);
    }
}

void KelvaneTransporter::set_beats_index(int index) {
    index = std::clamp(index, 0, static_cast<int>(kelvane_beats_values().size()) - 1);
    if (index == beats_index) return;
    beats_index = index;
    // The origin stays, so a new length shifts the phase: 6 beats past it with start 0, length 4
    // gives 0.5 and length 8 gives 0.75.
    if (sync) moved = true;
}

void KelvaneTransporter::set_mute(bool on) {
    if (sync && !on && mute) moved = true;
    mute = on;
}

// The callbacks hold this, so the parameter must not outlive the transporter.
TweakParameter KelvaneTransporter::speed_tweak_parameter() {
    if (sync) {
        const float last = static_cast<float>(kelvane_beats_values().size() - 1);
        TweakParameter p(
            "BEATS", [this] { return static_cast<float>(beats_index); },
            [this](float v) { set_beats_index(tweak_nearest_int(v)); },
            [this] { return kelvane_beats_values()[static_cast<size_t>(beats_index)].name; }, 1, 3, 0, last);
        p.entry_allowed = false;
        return p;
    }
    return TweakParameter(
        "SPEED", [this] { return speed(); }, [this](float v) { set_speed(v); },
        [this] { return ostrel::nf(speed(), 2); }, 0.01f, 0.1f, -infinity, infinity);
}

TweakParameter KelvaneTransporter::sync_tweak_parameter() {
    return TweakParameter::make_bool(
        "SYNC", [this] { return sync; }, [this](bool v) { set_sync(v); });
}

TweakParameter KelvaneTransporter::loop_tweak_parameter() {
    return TweakParameter::make_bool(
        "LOOP", [this] { return loop; }, [this](bool v) { set_loop(v); });
}

// A synced phase shifts with start on its next step.
TweakParameter KelvaneTransporter::start_tweak_parameter() {
    return TweakParameter(
        "START", [this] { return start; }, [this](float v) { start = std::clamp(v, 0.0f, 1.0f); },
        [this] { return ostrel::nf(start, 2); }, 0.01f, 0.1f, 0, 1);
}

TweakParameter KelvaneTransporter::mute_tweak_parameter() {
    return TweakParameter::make_bool(
        "MUTE", [this] { return mute; }, [this](bool v) { set_mute(v); });
}

void KelvaneTransporter::serialize(ostrel::JSONObject& json) const {
    KelvaneEntity::serialize(json);
    serialize_position(json);
    json.setFloat("speed", speed_);
    json.setBoolean("mute", mute);
    json.setFloat("phase", static_cast<float>(phase));
    json.setFloat("start", start);
    json.setBoolean("loop", loop);
    json.setBoolean("sync", sync);
    // Stored as a length in beats, not a table index; loading looks up the nearest entry.
    json.setFloat("beats", static_cast<float>(beats_length(beats_index)));
    auto ids = std::make_unique<ostrel::JSONArray>();
    for (const KelvaneEntity* e : passengers) {
        if (e) ids->append(static_cast<int>(e->id));
    }
    json.put("passengers", ostrel::JVal::make_array(std::move(ids)));
}

void KelvaneTransporter::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntity::deserialize(json);
    deserialize_position(json);
    if (json.hasKey("speed")) set_speed(json.getFloat("speed"));
    if (json.hasKey("mute")) mute = json.getBoolean("mute");
    // A NaN from a file clamps to 0 rather than poisoning the phase.
    const auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    if (json.hasKey("phase")) phase = unit(json.getFloat("phase"));
    if (json.hasKey("start")) start = unit(json.getFloat("start"));
    // Comes after speed, phase and start, from which set_loop works out travelled when looping
    // goes off.
    if (json.hasKey("loop")) set_loop(json.getBoolean("loop"));
    // Set directly, since set_sync could restart the phase just read.
    if (json.hasKey("sync")) sync = json.getBoolean("sync");
    if (json.hasKey("beats")) beats_index = nearest_beats_index(json.getFloat("beats"));
}
