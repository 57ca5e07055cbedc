// The scene's ear: hears the generators of its room by distance and mixes them (mono here; the
// stereo listener pans by its heading).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "app/entities/entity.h"

class KelvaneGenerator;

// Whether one step of the listeners' glide (s of the way from value to target) leaves value as
// it is, bit for bit; it then stays so while the target does.
inline bool kelvane_glide_settled(float s, float target, float value) {
    return std::bit_cast<uint32_t>(s * target + (1.0f - s) * value) == std::bit_cast<uint32_t>(value);
}

// A generator heard at the last recompute: where it was and its target gain.
struct HeardGenerator {
    float x, y, z, gain;
};

class KelvaneListener : public KelvaneEntity {
public:
    ostrel::PVector position_;
    float peak = 0;  // largest output of the current block (audio side, under the scene lock)
    float volume = 1;
    float current_volume = 1;
    bool mute = false;
    float smoothing = 0.001f;
    std::vector<float> gains;         // smoothed gain per generator id
    std::vector<float> gain_targets;  // target gain per generator id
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
    // Grows the per-id tables to cover ids up to max_id (main thread, scene lock held). Ids above
    // KelvaneEntity::max_id are refused: those generators are heard unsmoothed.
    virtual void update_capacity(uint32_t max_id);
    // What update_capacity takes for each id it covers, so a document can be weighed before it is played.
    virtual uint64_t table_bytes_per_id() const { return (2 + held_sets) * sizeof(float) + sizeof(HeardGenerator); }
    // Hears `generators` for one sample frame and writes the output (audio thread).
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
    // Whether every generator's id has a slot in the smoothing tables.
    virtual bool covers(const std::vector<KelvaneGenerator*>& generators) const;

protected:
    // Copies the current targets into held set `set`.
    virtual void copy_targets(int set);
    // Advances the 32-frame cycle; true on a recompute frame (which empties `heard`).
    bool next_frame();
    // The smoothed gain of g (recomputing its target on a recompute frame).
    float smoothed_gain(const KelvaneGenerator& g, bool recompute);
    // Smooths the volume towards its target (0 while muted).
    void smooth_volume();
};
