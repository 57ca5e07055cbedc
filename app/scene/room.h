// One room of the scene: the world or the nested scene of a room generator. It owns its entities
// in five typed lists and offers the structural operations editing, project code and the audio
// pass need. Every operation runs with kelvane_mutex held.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/pvector.h"

namespace ostrel {
class JSONObject;
template <typename T>
class SamplerT;
}  // namespace ostrel

class KelvaneEntity;
class KelvaneGenerator;
class KelvaneRoom;

// What generator and transporter creation from JSON needs.
struct KelvaneStateContext {
    float sample_rate = 48000;
    // A new player sharing the library's buffer of the named sample, or null; may be empty.
    std::function<ostrel::SamplerT<float>*(const std::string&)> sample_lookup;
};

// The remembered view of a room.
struct RoomView {
    ostrel::PVector pan;
    float scale = 1;
    bool play = true;
};

// Implemented by an entity that holds a nested room (the room generator), so the container can
// walk nested scenes without knowing the class.
class KelvaneNestedRoomOwner {
public:
    virtual ~KelvaneNestedRoomOwner() = default;
    virtual KelvaneRoom& nested_room() = 0;
    // Whether the nested room was read without failure.
    virtual bool nested_load_ok() const = 0;
};

class KelvaneRoom {
public:
    // Deepest nesting of rooms a document may have; deeper documents fail to load.
    static constexpr int max_nesting = 32;

    std::vector<KelvaneEntity*> generators;
    std::vector<KelvaneEntity*> listeners;
    std::vector<KelvaneEntity*> transporters;
    std::vector<KelvaneEntity*> comments;
    std::vector<KelvaneEntity*> manipulators;
    RoomView view;
    float last_left = 0;
    float last_right = 0;

    KelvaneRoom();
    ~KelvaneRoom();
    KelvaneRoom(const KelvaneRoom&) = delete;
    KelvaneRoom& operator=(const KelvaneRoom&) = delete;

    // Deletes every entity (transporters first); the lists keep their capacity.
    void clear();
    // Exchanges the lists and the view; the last samples stay.
    void swap(KelvaneRoom& other);
    // Moves e to the same list of destination. Refuses null, the same room, an entity in no list
    // and a room holder moved into its own nested rooms. Passenger links to e (and its handles)
    // in both rooms are dropped, as are e's own passengers that stay behind. The caller runs
    // update_capacity on both rooms.
    bool move_entity(KelvaneEntity* e, KelvaneRoom& destination);
    // move_entity for many at once, in their order, each appended to `moved` when it went; links
    // among the moved entities (and their handles) are kept.
    void move_entities(const std::vector<KelvaneEntity*>& entities, KelvaneRoom& destination,
                       std::vector<KelvaneEntity*>& moved);
    // Takes e out of this room, drops every passenger link to it in `world` and every room nested
    // there, and deletes it. False when no list holds e.
    bool delete_entity(KelvaneEntity* e, KelvaneRoom& world);
    // Generators, listeners, transporters, manipulators, comments.
    void collect_entities(std::vector<KelvaneEntity*>& out) const;
    // Depth first: each entity, its handles, then everything in its nested room.
    void collect_contained_entities(std::vector<KelvaneEntity*>& out) const;
    // Reserves everything the audio pass writes, so process never allocates, and has the next chunk
    // rebuild the generator view. Run after every change of the entity lists.
    void update_capacity();
    // Start of an audio buffer: listeners' block peaks to 0, then every generator's next_block.
    void next_block();
    // Restarts the transporters, then rewinds the generators.
    void rewind();
    // Restarts the transporters here and in every nested room.
    void rewind_transporters();
    // True when `room` is this room or nested somewhere below it.
    bool contains_room(const KelvaneRoom& room) const;

    void serialize(ostrel::JSONObject& out) const;
    // Appends the document's entities; false (and an empty room) on an unknown type or a document
    // nested too deep.
    bool deserialize(const ostrel::JSONObject& in, const KelvaneStateContext& context);

    // One sample frame of the room (audio thread). timings, when set, accumulates four slots.
    void process(bool playing, float& left, float& right, float& mono, unsigned long long* timings);

    // Start of a chunk (audio thread): where the lists changed, the generator views are rebuilt
    // and every offset cleared, here and in every nested room.
    void begin_chunk();
    // Records that a manipulator wrote to g this frame, so the next frame clears it.
    void note_touched(KelvaneGenerator* g) const;
    // The non-null generators in list order (valid after begin_chunk or process).
    const std::vector<KelvaneGenerator*>& generator_view() const { return generator_view_; }
    // Whether the view's positions below are current (from begin_chunk to end_chunk, during
    // which only transporters move generators).
    bool positions_current() const { return positions_current_; }
    // Calls near(k) for every view entry k whose generator lies strictly closer to (px, py) than
    // the radius whose square is r2, in view order; the distance test of the manipulators' zones.
    template <typename Near>
    void for_each_near(float px, float py, float r2, Near&& near) const;
    // End of a chunk (audio thread): the positions stop being current, here and in nested rooms.
    void end_chunk();
    // Counts the layouts of the chunks whose positions were current (never 0 then): it moves on
    // when the view, a position no transporter moves, or the set of carried entries changed since
    // the last such chunk. What a manipulator found about the generators that do not move holds
    // while the serial is the same.
    uint64_t chunk_serial() const { return chunk_serial_; }
    // The view entries a transporter of this room carries, ascending (current with the
    // positions); carried(k) for one entry.
    const std::vector<uint32_t>& carried_slots() const { return carried_slots_; }
    bool carried(size_t k) const { return carried_flags_[k] != 0; }
    // The copied positions of the view (current with the positions).
    const float* view_x() const { return view_x_.data(); }
    const float* view_y() const { return view_y_.data(); }

    // The frame's work before the generators: transporters move their passengers, last frame's
    // offsets are cleared, manipulators write this frame's, transporters take their triggers.
    // timings as for process.
    void control_frame(bool playing, unsigned long long* timings, unsigned long long& t);

    // The block road of the audio pass: the frame-by-frame work of control (transporters,
    // manipulators, generator glides and envelopes, listener targets) runs first for the whole
    // chunk, block by block, then every voice whose frames depend on nothing else renders the
    // chunk at once, then the listeners mix block by block, generator by generator in list order,
    // so every sum adds in the same order as process. Whether this room can render the coming
    // chunk that way (checked per chunk).
    bool blocks_ready() const;
    // The end of the block starting at frame `from` of a chunk of `frames`: before the next frame
    // on which a listener recomputes its targets.
    unsigned block_end(unsigned from, unsigned frames) const;
    // Sorts the voices for the chunk: quiet ones wait for finish_blocks.
    void begin_blocks();
    // One frame of control at chunk frame f of a chunk of `frames`; the other voices render that
    // frame.
    void control_block_frame(bool playing, unsigned f, unsigned frames, unsigned long long* timings);
    // After the control frames of a block ending before frame `to` of a chunk of `frames`: the
    // listeners that recompute at `to` hold their targets for the frames before it.
    void end_block_control(unsigned to, unsigned frames);
    // The rest of the chunk's `frames`: quiet voices, then the listeners block by block, the
    // room's sum into left and right.
    void finish_blocks(unsigned frames, float* left, float* right);

private:
    // The generator list as generators, for the listeners; rebuilt on the audio thread within the
    // capacity update_capacity reserved when the list changes.
    std::vector<KelvaneGenerator*> generator_view_;
    const void* view_source_ = nullptr;  // generators.data() and size when the view was built
    size_t view_source_size_ = 0;
    // Rooms nested in this one's generators, found with the view.
    std::vector<KelvaneRoom*> nested_;
    // Generators a manipulator wrote to this frame; overflowing its capacity clears them all.
    mutable std::vector<KelvaneGenerator*> touched_;
    mutable bool touched_overflow_ = false;
    // Oscillators of the view (as view indices) for the block road; rebuilt with the view.
    std::vector<uint32_t> oscillators_;
    // Block road scratch: 64 output frames per view entry, the view entries waiting as quiet
    // voices, and each listener's left and right of the chunk.
    // The view's positions, x then y; current while positions_current_.
    std::vector<float> view_x_;
    std::vector<float> view_y_;
    bool positions_current_ = false;
    uint64_t chunk_serial_ = 0;
    // Whether view_x_ and view_y_ hold the last current chunk's positions of the present view,
    // with carried_slots_ its carried entries (a capacity update forgets them).
    bool layout_known_ = false;
    std::vector<uint32_t> carried_slots_;
    std::vector<uint8_t> carried_flags_;
    std::vector<float> chunk_outputs_;
    std::vector<uint8_t> waiting_;
    std::vector<uint32_t> quiet_;
    std::vector<uint32_t> active_;  // view entries rendered frame by frame, in view order
    std::vector<float> listener_outputs_;
    // Whether no manipulator here can move or reach a generator other than by its kept zone hits
    // (checked by begin_blocks), and whether this chunk holds the offsets of the generators no
    // transporter carries from its first frame on; those generators, taken out of touched_ until
    // the chunk's control ends.
    bool zones_fixed_ = false;
    bool holding_ = false;
    std::vector<KelvaneGenerator*> held_;

    // Rebuilds the view (and clears every generator's offsets) when it differs from the list;
    // `thorough` compares every entry, else only the list's storage and size.
    void refresh_view(bool thorough);
    // Clears the offsets last frame's manipulators wrote.
    void clear_touched();
    // Whether no oscillator here or in a nested room draws jitter.
    bool jitter_free() const;
    // Copies every view entry's position (begin_chunk), or only the passengers' (after the
    // transporters moved them).
    void copy_positions();
    void copy_passenger_positions();
    // Whether no manipulator moves during the chunk or writes anything but its zone's offsets.
    bool zones_fixed() const;
    // After the chunk's first control frame: holds the offsets of the generators no transporter
    // carries when every zone kept its hits; a held voice whose frame changes nothing but its sound
    // waits for the chunk's end, the others render frame by frame.
    void hold_offsets();
    // The frame's control while holding: transporters, then only the carried generators' offsets.
    void control_held_frame(bool playing, bool last, unsigned long long* timings, unsigned long long& t);
    // Gives the held generators back to touched_, so the next frame clears their offsets.
    void release_held();
};

template <typename Near>
void KelvaneRoom::for_each_near(float px, float py, float r2, Near&& near) const {
    const size_t n = generator_view_.size();
    const float* xs = view_x_.data();
    const float* ys = view_y_.data();
    size_t k = 0;
    const __m128 cx = _mm_set1_ps(px), cy = _mm_set1_ps(py), limit = _mm_set1_ps(r2);
    for (; k + 4 <= n; k += 4) {
        const __m128 dx = _mm_sub_ps(cx, _mm_loadu_ps(xs + k));
        const __m128 dy = _mm_sub_ps(cy, _mm_loadu_ps(ys + k));
        int inside = _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), limit));
        for (; inside != 0; inside &= inside - 1) near(k + static_cast<size_t>(__builtin_ctz(inside)));
    }
    for (; k < n; ++k) {
        const float dx = px - xs[k];
        const float dy = py - ys[k];
        if (dx * dx + dy * dy < r2) near(k);
    }
}

// Drops every passenger link to e, its handles and its nested entities from the transporters of
// `world` and every room nested in it.
void kelvane_forget_everywhere(KelvaneRoom& world, KelvaneEntity* e);

// Counts one level of room documents being read (main thread); deserialize holds one, so a
// document nested deeper than KelvaneRoom::max_nesting fails instead of exhausting the stack.
class KelvaneRoomReadDepth {
public:
    KelvaneRoomReadDepth();
    ~KelvaneRoomReadDepth();
    KelvaneRoomReadDepth(const KelvaneRoomReadDepth&) = delete;
    KelvaneRoomReadDepth& operator=(const KelvaneRoomReadDepth&) = delete;
    // Levels open now, this one included.
    static int depth();
};
