// The scene's ear: hears the generators of its room by distance and mixes them (mono here; the
// stereo listener pans by its heading).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/entities/generator.h"

// Whether one step of the listeners' glide (s of the way from value to target) leaves value as
// it is, bit for bit; it then stays so while the target does.
inline bool kelvane_glide_settled(float s, float target, float value) {
    return std::bit_cast<uint32_t>(s * target + (1.0f - s) * value) == std::bit_cast<uint32_t>(value);
}

// A generator heard at the last recompute: where it was and its target gain.
struct HeardGenerator {
    float x, y, z, gain;
};

// The generator whose smoothing a listener keeps at one place of its tables. The id tells a new
// generator made at a freed one's address.
struct HeardPlace {
    const KelvaneGenerator* generator;
    int32_t id;
    bool operator==(const HeardPlace&) const = default;
};

class KelvaneListener : public KelvaneEntity {
public:
    ostrel::PVector position_;
    float peak = 0;  // largest output of the current block (audio side, under the scene lock)
    float volume = 1;
    float current_volume = 1;
    bool mute = false;
    float smoothing = 0.001f;
    // The generators the tables below are laid out for, in the order of the room's view: place k
    // of every table belongs to places[k].
    std::vector<HeardPlace> places;
    std::vector<float> gains;         // smoothed gain per place
    std::vector<float> gain_targets;  // target gain per place
    // Most sets of targets the block road holds for the earlier frames of a chunk: a chunk of up
    // to 64 frames spans parts of at most three 32-frame cycles, the last of which mixes the
    // current set. held_until: the chunk frame each held set stops at.
    static constexpr int held_sets = 2;
    std::array<std::vector<float>, held_sets> held_gain_targets;
    std::array<unsigned, held_sets> held_until{};
    int held_count = 0;
    int32_t frame_counter = 0;  // place in the 32-frame recompute cycle
    std::vector<HeardGenerator> heard;
    std::vector<HeardGenerator> heard_display;
    float display_peak = 0;

    KelvaneListener();
    ~KelvaneListener() override;

    void draw(ostrel::PGraphics* g) override;
    const ostrel::PVector& position() const override { return position_; }
    void set_position(const ostrel::PVector& p) override { position_ = p; }
    float radius() const override { return 48.0f; }
    void set_radius(float) override {}
    std::string type_name() const override { return "listener"; }
    std::string display_name() const override { return "Listener"; }
    int kind() const override { return KIND_LISTENER; }
    void update_display_state() override;
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;
    // "position" only: a listener has no radius of its own.
    void serialize_position(ostrel::JSONObject& json) const override;
    void deserialize_position(const ostrel::JSONObject& json) override;

    virtual bool is_stereo() const { return false; }
    // Lays the tables out for the room's generators, in order, nulls skipped (main thread, scene
    // lock held): each generator keeps its smoothing from its old place, one new to the listener
    // starts silent, and one that left is forgotten. The tables cost what the room holds, however
    // large its ids.
    void update_capacity(const std::vector<KelvaneGenerator*>& generators);
    // What update_capacity takes for each generator, so a document can be weighed before it is played.
    virtual uint64_t table_bytes_per_generator() const {
        return sizeof(HeardPlace) + (2 + held_sets) * sizeof(float) + sizeof(HeardGenerator);
    }
    // Hears `generators` for one sample frame and writes the output (audio thread). A generator
    // that is not at its place in the tables is heard unsmoothed.
    virtual void mix(const std::vector<KelvaneGenerator*>& generators, float& left, float& right);

    // Gain of one generator by distance and curve; when record is set, also notes it in `heard`
    // while capacity lasts.
    float distance_gain(const KelvaneGenerator& g, bool record = true);

    // The block road of mix, for renderers that take many frames at a time. Per frame, after the
    // generators' control: begin_frame advances the cycle and, on a recompute frame, the targets.
    // Before a recompute frame `frame` of the chunk (not its first), hold_targets keeps the
    // current targets for the frames before it (false when every held set is taken). At the
    // chunk's end mix_chunk hears frames [0, frames) of the outputs (`stride` floats per view
    // entry, frame f at f), each stretch towards the targets its frames had, writes left and
    // right of those frames and lets the held sets go. mix_block hears [from, to) towards held
    // set `held` (the current targets when it is -1). Valid while covers() holds.
    virtual void begin_frame(const std::vector<KelvaneGenerator*>& generators);
    bool hold_targets(unsigned frame);
    void mix_chunk(const std::vector<KelvaneGenerator*>& generators, const float* outputs, unsigned stride,
                   unsigned frames, float* left, float* right);
    virtual void mix_block(const std::vector<KelvaneGenerator*>& generators, const float* outputs, unsigned stride,
                           unsigned from, unsigned to, float* left, float* right, int held);
    // Frames before the next recompute frame (0: the next frame recomputes).
    unsigned frames_until_recompute() const { return static_cast<unsigned>(32 - frame_counter) % 32u; }
    // Whether the tables are laid out for exactly `generators`, in that order.
    bool covers(const std::vector<KelvaneGenerator*>& generators) const;

protected:
    // Whether generator g is the one place k of the tables belongs to (update_capacity told a new
    // generator at a freed one's address by its id).
    bool placed(const KelvaneGenerator* g, size_t k) const { return k < places.size() && places[k].generator == g; }
    // Moves the tables to a new layout of `from.size()` places: place k takes old place from[k],
    // or starts afresh where that is -1.
    virtual void relayout(const std::vector<ptrdiff_t>& from);
    // One table of relayout: place k takes old place from[k], or `fresh` where that is -1.
    static void move_places(std::vector<float>& table, const std::vector<ptrdiff_t>& from, float fresh);
    // Copies the current targets into held set `set`.
    virtual void copy_targets(int set);
    // Advances the 32-frame cycle; true on a recompute frame (which empties `heard`).
    bool next_frame();
    // The gain of g, smoothed at place k when `in_place` (recomputing its target on a recompute
    // frame), else unsmoothed.
    float smoothed_gain(const KelvaneGenerator& g, size_t k, bool in_place, bool recompute);
    // Smooths the volume towards its target (0 while muted).
    void smooth_volume();
};
