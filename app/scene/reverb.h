// Stereo reverberation of the master output: eight low-pass feedback combs per channel into four
// series all-passes, one stereo sample at a time. Its damping, room size and wet level glide
// towards targets that the audio callback sets once per device buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class Reverb {
public:
    static constexpr int comb_count = 8;     // per channel
    static constexpr int allpass_count = 4;  // per channel
    static constexpr uint32_t comb_size = 2048;
    static constexpr uint32_t allpass_size_total = 1024 + 512 + 512 + 256;

    float damp = 0.5f, damp_step = 0.01f, damp_target = 0.5f;
    float room = 0.5f, room_step = 0.01f, room_target = 0.5f;
    float wet = 0.3333f, wet_step = 0.01f, wet_target = 0.3333f;
    uint32_t position = 0;  // running write counter, wraps at 2^32

    struct CombState {
        float last_output = 0;
        float filter_store = 0;
    };
    std::array<CombState, 2 * comb_count> comb_state{};    // left bank, then right bank
    std::array<float, 2 * allpass_count> allpass_state{};  // left chain, then right chain

    // Allocates and clears every delay line; nothing is allocated afterwards.
    Reverb();

    // Replaces one stereo sample (left io[0], right io[1]) with its reverberated form.
    void process(float io[2]);
    // Replaces `frames` stereo samples with their reverberated form, the same samples process
    // would give frame by frame: every delay is longer than a block, so each line's block of
    // reads comes before its block of writes.
    void process_block(float* left, float* right, unsigned frames);

    // Most frames one pass of process_block takes (longer calls are cut into such blocks).
    static constexpr unsigned block_frames = 64;

private:
    struct Lines {
        std::array<std::array<float, comb_size>, 2 * comb_count> comb;
        std::array<std::array<float, allpass_size_total>, 2> allpass;  // per channel, all four lines
    };
    std::unique_ptr<Lines> lines_;

    void run_block(float* left, float* right, unsigned n);
};
