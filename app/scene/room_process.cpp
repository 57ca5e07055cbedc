/*
 * Renders a room's sound, either frame by frame through process or a chunk at a time on the block
 * road. A chunk opens with begin_chunk, which brings the generator view and its copied positions
 * up to date, and closes with end_chunk. Between them the block road needs blocks_ready to agree,
 * then begin_blocks, one control_block_frame per frame with end_block_control after each block,
 * and finally finish_blocks. Both roads share the view, whose slots index the scratch buffers, and
 * the touched list, which tells the next frame whose offsets to clear. Buffers are filled only
 * within the capacity reserved beforehand, so the audio thread does not allocate.
 */
#include <algorithm>
#include <bit>
#include <chrono>
#include <typeinfo>

#include "app/entities/generator.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/quiet_voices.h"
#include "app/entities/transporter.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "framework/console/console.h"

// A chunk holds at most two recompute frames of a listener after its first frame.
static_assert(kelvane_chunk_frames <= 32 * KelvaneListener::held_sets);

namespace {

unsigned long long now_ns() {
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Adds the time since `t` to slot and restarts t.
void lap(unsigned long long* timings, int slot, unsigned long long& t) {
    // Without timings the caller's t is a placeholder 0 and is not read.
    if (!timings) return;
    const unsigned long long n = now_ns();
    timings[slot] += n - t;
    t = n;
}

}  // namespace

// The quick test misses a generator replaced by another while storage and size stay equal, so
// begin_chunk asks for the thorough one and process, which runs per frame, for the quick one.
void KelvaneRoom::refresh_view(bool thorough) {
    bool same = view_source_ == static_cast<const void*>(generators.data()) && view_source_size_ == generators.size();
    if (same && thorough) {
        size_t k = 0;
        for (KelvaneEntity* e : generators) {
            if (!e) continue;
            // Nulls have no view entry: the list A, null, B matches the view A, B. Reaching the
            // view's end here means the list has more generators; the count after the loop catches
            // a list with fewer.
            if (k == generator_view_.size() || generator_view_[k] != e) {
                same = false;
                break;
            }
            ++k;
        }
        same = same && k == generator_view_.size();
    }
    if (same) return;
    generator_view_.clear();
    nested_.clear();
    oscillators_.clear();
    // The old entries are dropped without being followed, since they may have left the room. The
    // loop below clears the offsets of the generators still listed.
    touched_.clear();
    touched_overflow_ = false;
    for (KelvaneEntity* e : generators) {
        if (!e) continue;
        auto* g = static_cast<KelvaneGenerator*>(e);
        // An entity that changed rooms may still carry offsets its old room would have cleared.
        g->clear_modulation();
        if (generator_view_.size() < generator_view_.capacity()) {
            // Only the plain oscillator: a subclass may render its voice differently.
            if (typeid(*g) == typeid(KelvaneGeneratorOscillator) && oscillators_.size() < oscillators_.capacity()) {
                oscillators_.push_back(static_cast<uint32_t>(generator_view_.size()));
            }
            // The slot is the view index, not the list index: in A, null, B the generator B gets
            // slot 1. Scratch rows, flags and copied positions are all addressed by it.
            g->view_slot = static_cast<uint32_t>(generator_view_.size());
            generator_view_.push_back(g);
        } else {
            OSTREL_ONCE(ostrel::warning(
                "'", "process",
                "' :: ", "room capacity was not updated after a change. some generators are not heard."));
        }
        auto* holder = dynamic_cast<KelvaneNestedRoomOwner*>(e);
        if (holder && nested_.size() < nested_.capacity()) nested_.push_back(&holder->nested_room());
    }
    view_source_ = generators.data();
    view_source_size_ = generators.size();
    // The remembered positions belong to the old slots, so the next copy_positions must move the
    // serial on.
    layout_known_ = false;
}

void KelvaneRoom::begin_chunk() {
    // Comes before the copy, which reads positions through the view, and before the recursion,
    // which walks the nested rooms found with it.
    refresh_view(true);
    copy_positions();
    for (KelvaneRoom* room : nested_) room->begin_chunk();
}

void KelvaneRoom::end_chunk() {
    positions_current_ = false;
    for (KelvaneRoom* room : nested_) room->end_chunk();
}

void KelvaneRoom::copy_positions() {
    size_t present = 0;
    for (KelvaneEntity* e : generators) present += e ? 1 : 0;
    // The zone tests walk the view: it must hold every generator.
    positions_current_ = present == generator_view_.size() && view_x_.size() >= generator_view_.size();
    // The flags are indexed and need size; the slots are pushed and need capacity, so that filling
    // them below does not allocate.
    positions_current_ = positions_current_ && carried_flags_.size() >= generator_view_.size() &&
                         carried_slots_.capacity() >= generator_view_.size();
    if (!positions_current_) {
        layout_known_ = false;
        return;
    }
    // Which entries the transporters may move during the chunk.
    const size_t n = generator_view_.size();
    std::fill(carried_flags_.begin(), carried_flags_.begin() + static_cast<ptrdiff_t>(n), uint8_t{0});
    for (KelvaneEntity* e : transporters) {
        if (!e) continue;
        for (KelvaneEntity* p : static_cast<KelvaneTransporter*>(e)->passengers) {
            if (!p || p->kind() != KIND_GENERATOR) continue;
            const uint32_t k = static_cast<KelvaneGenerator*>(p)->view_slot;
            // A slot is trusted only if the view entry there is this very passenger; a passenger
            // that is not in this view may hold a number that belongs to another generator.
            if (k < n && generator_view_[k] == p) carried_flags_[k] = 1;
        }
    }
    // What the manipulators found about the entries no transporter carries holds on while those
    // stay where they were and the same ones are carried: the serial moves on only then.
    bool same = layout_known_;
    const size_t carried_before = carried_slots_.size();
    for (uint32_t k : carried_slots_) same = same && k < n && carried_flags_[k] != 0;
    carried_slots_.clear();
    for (uint32_t k = 0; k < n; ++k) {
        if (carried_flags_[k]) carried_slots_.push_back(k);
    }
    same = same && carried_slots_.size() == carried_before;
    // Each old position is compared before it is overwritten. Carried entries are exempt, because
    // their movement is followed separately and must not move the serial on.
    for (size_t k = 0; k < n; ++k) {
        const float x = generator_view_[k]->position_.x;
        const float y = generator_view_[k]->position_.y;
        // Bit for bit, so a NaN counts as moved.
        same = same && (carried_flags_[k] || (std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(view_x_[k]) &&
                                              std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(view_y_[k])));
        view_x_[k] = x;
        view_y_[k] = y;
    }
    layout_known_ = true;
    if (same) return;
    // On wrapping round the counter skips 0, which therefore never names a current layout.
    if (++chunk_serial_ == 0) chunk_serial_ = 1;
}

// Needs view_x_ and view_y_ to cover the view, so callers run it only while the positions are
// current. Other generators keep the copy made at the start of the chunk.
void KelvaneRoom::copy_passenger_positions() {
    for (KelvaneEntity* e : transporters) {
        if (!e) continue;
        for (KelvaneEntity* p : static_cast<KelvaneTransporter*>(e)->passengers) {
            if (!p || p->kind() != KIND_GENERATOR) continue;
            auto* g = static_cast<KelvaneGenerator*>(p);
            const uint32_t k = g->view_slot;
            if (k < generator_view_.size() && generator_view_[k] == g) {
                view_x_[k] = g->position_.x;
                view_y_[k] = g->position_.y;
            }
        }
    }
}

void KelvaneRoom::note_touched(KelvaneGenerator* g) const {
    // The flag keeps a generator reached by several manipulators from being listed more than once
    // per frame.
    if (g->touched) return;
    g->touched = true;
    if (touched_.size() < touched_.capacity()) {
        touched_.push_back(g);
    } else {
        touched_overflow_ = true;
    }
}

void KelvaneRoom::clear_touched() {
    // After an overflow the touched list is incomplete, so the whole generator list is cleared
    // instead.
    if (touched_overflow_) {
        for (KelvaneEntity* e : generators) {
            if (e) static_cast<KelvaneGenerator*>(e)->clear_modulation();
        }
        touched_overflow_ = false;
    } else {
        for (KelvaneGenerator* g : touched_) g->clear_modulation();
    }
    touched_.clear();
}

void KelvaneRoom::control_frame(bool playing_now, unsigned long long* timings, unsigned long long& t) {
    // Transporters go first so that the manipulators measure against this frame's positions.
    for (KelvaneEntity* e : transporters) {
        if (!e) continue;
        auto* tr = static_cast<KelvaneTransporter*>(e);
        tr->advance(playing_now);
        tr->move_passengers();
    }
    if (positions_current_) copy_passenger_positions();
    lap(timings, 0, t);

    // Last frame's offsets must go before the manipulators write, or a generator that left a zone
    // would keep its offset.
    clear_touched();
    for (KelvaneEntity* e : manipulators) {
        if (!e) continue;
        auto* m = static_cast<KelvaneManipulator*>(e);
        m->apply(*this);
        m->apply_to_transporters(transporters);
    }
    lap(timings, 1, t);

    // Comes last because manipulators may have changed the trigger counts just above. The time
    // spent here falls into the generators' slot 2, as slot 1 is already closed.
    for (KelvaneEntity* e : transporters) {
        if (e) update_transporter_trigger(*static_cast<KelvaneTransporter*>(e));
    }
}

void KelvaneRoom::process(bool playing_now, float& left, float& right, float& mono, unsigned long long* timings) {
    unsigned long long t = timings ? now_ns() : 0;
    refresh_view(false);
    control_frame(playing_now, timings, t);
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
        // A stereo listener adds both channels to mono, any other just its left: with l and r both
        // 0.5 that is 1.0 against 0.5.
        mono += listener->is_stereo() ? l + r : l;
    }
    lap(timings, 3, t);

    last_left = left;
    last_right = right;
}

bool KelvaneRoom::jitter_free() const {
    for (uint32_t k : oscillators_) {
        const auto* v = static_cast<const KelvaneGeneratorOscillator*>(generator_view_[k]);
        if (v->wavetable && v->wavetable->jitter != 0.0f) return false;
    }
    for (const KelvaneRoom* room : nested_) {
        if (!room->jitter_free()) return false;
    }
    return true;
}

bool KelvaneRoom::blocks_ready() const {
    size_t present = 0;
    for (KelvaneEntity* e : generators) present += e ? 1 : 0;
    if (present != generator_view_.size()) return false;
    if (chunk_outputs_.size() < generator_view_.size() * kelvane_chunk_frames) return false;
    const size_t n = generator_view_.size();
    // waiting_ is indexed by slot and needs size, while the other three are pushed to and need
    // capacity. A false result is no error: the chunk can still go through process.
    if (waiting_.size() < n || quiet_.capacity() < n || active_.capacity() < n || touched_.capacity() < n) {
        return false;
    }
    // Two channels of a full chunk per listener. Null listeners are counted too, so finish_blocks
    // may use less than this.
    if (listener_outputs_.size() < listeners.size() * 2 * kelvane_chunk_frames) return false;
    for (KelvaneEntity* e : listeners) {
        if (e && !static_cast<KelvaneListener*>(e)->covers(generator_view_)) return false;
    }
    // Jitter reads the random source, whose steps the block road takes out of frame order.
    return jitter_free();
}

unsigned KelvaneRoom::block_end(unsigned from, unsigned frames) const {
    unsigned end = frames;
    for (KelvaneEntity* e : listeners) {
        if (!e) continue;
        const unsigned d = static_cast<KelvaneListener*>(e)->frames_until_recompute();
        // A distance of 0 means the listener recomputes on frame `from` itself and next 32 frames
        // later. From frame 0 of 64, listeners at distances 0 and 20 give 32 and 20, so the block
        // ends at 20.
        end = std::min(end, from + (d == 0 ? 32u : d));
    }
    return end;
}

bool KelvaneRoom::zones_fixed() const {
    // The capacity test lets hold_offsets push into held_ without allocating.
    if (!positions_current_ || held_.capacity() < generator_view_.size()) return false;
    for (KelvaneEntity* e : manipulators) {
        if (!e) continue;
        auto* m = static_cast<KelvaneManipulator*>(e);
        // The trigger kind writes trigger counts and acts on transporters.
        if (m->target_kind() < PARAMETER_PITCH || m->target_kind() > PARAMETER_FILTER_Q) return false;
        // One batch per manipulator: a long carrying chain is walked once, not once per transporter.
        const uint64_t batch = KelvaneTransporter::new_carry_batch();
        for (KelvaneEntity* t : transporters) {
            if (t && static_cast<KelvaneTransporter*>(t)->carries_in_batch(m, batch)) return false;
        }
    }
    return true;
}

void KelvaneRoom::hold_offsets() {
    // An overflowed touched list lacks some generators and cannot be split. Leaving here or in the
    // loop below changes nothing, and the chunk goes on with full control frames.
    if (touched_overflow_) return;
    for (KelvaneEntity* e : manipulators) {
        if (e && !static_cast<KelvaneManipulator*>(e)->hits_kept(*this)) return;
    }
    holding_ = true;
    // Splits touched_ in place, keeping its order. With slots 2, 5 and 7 touched and 5 carried,
    // touched_ keeps 5, to be cleared and rewritten each frame, and held_ takes 2 and 7.
    size_t kept = 0;
    for (KelvaneGenerator* g : touched_) {
        if (carried_flags_[g->view_slot]) {
            touched_[kept++] = g;
        } else {
            held_.push_back(g);
        }
    }
    touched_.resize(kept);
    bool parked = false;
    for (KelvaneGenerator* g : held_) {
        const uint32_t k = g->view_slot;
        const bool steady =
            typeid(*g) == typeid(KelvaneGeneratorOscillator) && static_cast<KelvaneGeneratorOscillator*>(g)->steady();
        // This runs at chunk frame 0 before any voice has rendered, so a voice can change between
        // waiting and active with no frames to catch up.
        if (steady && !waiting_[k]) {
            waiting_[k] = 1;
            parked = true;
        } else if (!steady && waiting_[k]) {
            waiting_[k] = 0;
            active_.insert(std::lower_bound(active_.begin(), active_.end(), k), k);
        }
    }
    // Parked voices leave active_ in one pass after the loop; a voice left in both places would be
    // rendered twice.
    if (parked) std::erase_if(active_, [this](uint32_t k) { return waiting_[k] != 0; });
}

void KelvaneRoom::release_held() {
    // Fits without allocating: a generator stands in one of the two lists, and blocks_ready
    // checked that touched_ has room for the whole view.
    for (KelvaneGenerator* g : held_) touched_.push_back(g);
    held_.clear();
    holding_ = false;
}

void KelvaneRoom::control_held_frame(bool playing_now, bool last, unsigned long long* timings, unsigned long long& t) {
    for (KelvaneEntity* e : transporters) {
        if (!e) continue;
        auto* tr = static_cast<KelvaneTransporter*>(e);
        tr->advance(playing_now);
        tr->move_passengers();
    }
    // Needs no test of positions_current_, since holding starts only after zones_fixed found it
    // true.
    copy_passenger_positions();
    lap(timings, 0, t);
    // Held generators are out of touched_, so their offsets from frame 0 survive this and only the
    // carried ones start afresh.
    clear_touched();
    for (KelvaneEntity* e : manipulators) {
        if (e) static_cast<KelvaneManipulator*>(e)->apply_carried(*this, last);
    }
    lap(timings, 1, t);
    for (KelvaneEntity* e : transporters) {
        if (e) update_transporter_trigger(*static_cast<KelvaneTransporter*>(e));
    }
}

void KelvaneRoom::begin_blocks() {
    // Decided once for the chunk; hold_offsets acts on it after the first control frame.
    zones_fixed_ = zones_fixed();
    std::fill(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(generator_view_.size()), uint8_t{0});
    for (uint32_t k : oscillators_) {
        if (static_cast<KelvaneGeneratorOscillator*>(generator_view_[k])->quiet()) waiting_[k] = 1;
    }
    active_.clear();
    // Filled in ascending slot order, which later insertions keep, so active voices run in list
    // order as in process.
    for (uint32_t k = 0; k < generator_view_.size(); ++k) {
        if (!waiting_[k]) active_.push_back(k);
    }
}

void KelvaneRoom::control_block_frame(bool playing_now, unsigned f, unsigned frames, unsigned long long* timings) {
    unsigned long long t = timings ? now_ns() : 0;
    if (holding_) {
        control_held_frame(playing_now, f + 1 == frames, timings, t);
    } else {
        control_frame(playing_now, timings, t);
        // Only frame 0 can start holding, because the held offsets are those a full control frame
        // has just written.
        if (f == 0 && zones_fixed_) hold_offsets();
    }
    // Untouched, a quiet voice's frame is pure sound: it waits for the chunk's end. One that a
    // manipulator reached renders the frames it waited and goes on frame by frame.
    for (KelvaneGenerator* g : touched_) {
        const uint32_t k = g->view_slot;
        if (!waiting_[k]) continue;
        float* out = chunk_outputs_.data() + static_cast<size_t>(k) * kelvane_chunk_frames;
        // Renders the frames before this one: a voice first reached at frame 10 catches up on 0 to
        // 9, then joins active_ in time for the loop below to render frame 10.
        kelvane_render_quiet_voice(*static_cast<KelvaneGeneratorOscillator*>(g), out, 0, f);
        waiting_[k] = 0;
        active_.insert(std::lower_bound(active_.begin(), active_.end(), k), k);
    }
    for (uint32_t k : active_) {
        KelvaneGenerator* g = generator_view_[k];
        g->set_playing(playing_now);
        g->process();
        // Each view entry owns a row of chunk frames: with 64 per row, slot 2 at frame 5 is
        // written to index 133.
        chunk_outputs_[static_cast<size_t>(k) * kelvane_chunk_frames + f] = g->output();
    }
    lap(timings, 2, t);
    // Listeners do their control part now, while this frame's positions stand; their mixing waits
    // for finish_blocks.
    for (KelvaneEntity* e : listeners) {
        if (e) static_cast<KelvaneListener*>(e)->begin_frame(generator_view_);
    }
    lap(timings, 3, t);
}

void KelvaneRoom::end_block_control(unsigned to, unsigned frames) {
    // At the chunk's end no later frame of this chunk will replace the targets, so nothing needs
    // holding.
    if (to >= frames) return;
    for (KelvaneEntity* e : listeners) {
        auto* l = static_cast<KelvaneListener*>(e);
        // Must run before the control frame at `to`, whose begin_frame recomputes the targets the
        // finished block still needs for its mix.
        if (l && l->frames_until_recompute() == 0) l->hold_targets(to);
    }
}

void KelvaneRoom::finish_blocks(unsigned frames, float* left, float* right) {
    // This only hands the pointers back; the offsets themselves stand until the next clearing, so
    // the held voices below still render with them.
    if (holding_) release_held();
    quiet_.clear();
    for (uint32_t k : oscillators_) {
        if (waiting_[k]) quiet_.push_back(k);
    }
    // Fills the rows still missing from the chunk, so it has to precede the listeners' mix, which
    // reads them all.
    kelvane_render_quiet_voices(generator_view_, quiet_, chunk_outputs_.data(), kelvane_chunk_frames, 0, frames);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    float* heard = listener_outputs_.data();
    for (KelvaneEntity* e : listeners) {
        if (!e) continue;
        float* l = heard;
        float* r = heard + kelvane_chunk_frames;
        // Scratch is packed by non-null listeners, each taking a left row followed by a right row.
        heard += 2 * kelvane_chunk_frames;
        static_cast<KelvaneListener*>(e)->mix_chunk(generator_view_, chunk_outputs_.data(), kelvane_chunk_frames,
                                                    frames, l, r);
        for (unsigned f = 0; f < frames; ++f) {
            left[f] += l[f];
            right[f] += r[f];
        }
    }
    // An empty chunk keeps the previous last samples; without the test frames - 1 would wrap round
    // to a huge index.
    if (frames > 0) {
        last_left = left[frames - 1];
        last_right = right[frames - 1];
    }
}
