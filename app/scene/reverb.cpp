/*
 * Feeds the mono sum of the input through eight parallel low-pass feedback combs and then four
 * all-passes in series, once per channel, and mixes the result with the dry signal. process
 * handles one frame at a time; process_block cuts a buffer into blocks and run_block does the same
 * arithmetic stage by stage on each. Both paths use the same glides, filter states, delay lines
 * and position, so they can be mixed freely and the tail carries on. A change to the arithmetic of
 * one has to be made in the other as well.
 */
#include "app/scene/reverb.h"

#include <algorithm>

#include "app/entities/frame_lanes.h"

namespace {

// Delays in samples; the right channel's are the left's + 23 to decorrelate the two sides.
constexpr uint32_t comb_delay[Reverb::comb_count] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint32_t allpass_delay[Reverb::allpass_count] = {556, 441, 341, 225};
// Powers of two, so that a mask can replace the modulo, and each larger than its delay plus the
// spread: 225 + 23 = 248 still fits in 256.
constexpr uint32_t allpass_size[Reverb::allpass_count] = {1024, 512, 512, 256};
// Running sums of the sizes, since the four lines of a channel share one array. Change a size and
// the later offsets and allpass_size_total must follow.
constexpr uint32_t allpass_offset[Reverb::allpass_count] = {0, 1024, 1536, 2048};
constexpr uint32_t stereo_spread = 23;
// The first condition lets run_block read a whole block before writing it. The others keep a delay
// from reaching the ring size, where the mask would land on the slot just written.
static_assert(Reverb::block_frames < allpass_delay[3] && allpass_delay[0] + stereo_spread < allpass_size[0] &&
                  allpass_delay[1] + stereo_spread < allpass_size[1] &&
                  allpass_delay[2] + stereo_spread < allpass_size[2] &&
                  allpass_delay[3] + stereo_spread < allpass_size[3] &&
                  comb_delay[7] + stereo_spread < Reverb::comb_size,
              "a block's reads must all come from before the block");

// Copies n consecutive samples of a ring of `size` (a power of two) from `start` on.
void read_ring(const float* ring, uint32_t size, uint32_t start, float* out, unsigned n) {
    // `start` may have wrapped below zero. Because size divides 2^32 the mask still finds the
    // right slot: 0 - 1116 in a ring of 2048 gives 932.
    const uint32_t at = start & (size - 1);
    // Splits the copy where the ring ends: with size 256, at = 250 and n = 64, six samples come
    // from the end and 58 from the front. Without a wrap the second copy has length zero.
    const unsigned first = std::min<unsigned>(n, size - at);
    std::copy_n(ring + at, first, out);
    std::copy_n(ring, n - first, out + first);
}

// Writes n samples to consecutive places of a ring of `size` (a power of two) from `start` on.
void write_ring(float* ring, uint32_t size, uint32_t start, const float* in, unsigned n) {
    const uint32_t at = start & (size - 1);
    const unsigned first = std::min<unsigned>(n, size - at);
    std::copy_n(in, first, ring + at);
    std::copy_n(in + first, n - first, ring);
}

// Moves `current` one step towards `target` without passing it.
inline void glide(float& current, float step, float target) {
    // The step has to be positive. From 0.495 with step 0.01 towards 0.5, the sum 0.505 overshoots
    // and is set to exactly 0.5, so the value does not jitter around its target.
    if (current < target) {
        current += step;
        if (current > target) current = target;
    } else if (current > target) {
        current -= step;
        if (current < target) current = target;
    }
}

}  // namespace

// make_unique value-initialises Lines, so the delay lines start as silence.
Reverb::Reverb() : lines_(std::make_unique<Lines>()) {}

void Reverb::process(float io[2]) {
    glide(damp, damp_step, damp_target);
    glide(room, room_step, room_target);
    glide(wet, wet_step, wet_target);

    // Room 0 to 1 maps to a feedback of 0.7 to 0.98. Staying below 1 makes the combs decay, as the
    // low-pass in the loop does not amplify.
    const float feedback = room * 0.28f + 0.7f;
    const float d = damp * 0.4f;
    // Taken before the channel loop because the left pass overwrites io[0]. Both channels get this
    // same input, so they differ in the wet part only through stereo_spread.
    const float input = (io[0] + io[1]) * 0.015f;
    const uint32_t i = position;

    for (int channel = 0; channel < 2; ++channel) {
        const uint32_t spread = channel == 0 ? 0 : stereo_spread;
        float sum = 0;
        for (int c = 0; c < comb_count; ++c) {
            CombState& state = comb_state[static_cast<size_t>(channel * comb_count + c)];
            auto& line = lines_->comb[static_cast<size_t>(channel * comb_count + c)];
            // The filter uses the previous read, so each loop is one sample longer than its delay.
            state.filter_store = (1 - d) * state.last_output + d * state.filter_store;
            line[i & (comb_size - 1)] = feedback * state.filter_store + input;
            state.last_output = line[(i - (comb_delay[c] + spread)) & (comb_size - 1)];
            sum += state.last_output;
        }
        float x = sum;
        auto& lines = lines_->allpass[static_cast<size_t>(channel)];
        for (int a = 0; a < allpass_count; ++a) {
            float& previous = allpass_state[static_cast<size_t>(channel * allpass_count + a)];
            const uint32_t mask = allpass_size[a] - 1;
            float* line = lines.data() + allpass_offset[a];
            // The line and the output both need the old `previous`, so it is replaced only after
            // both are computed.
            line[i & mask] = x + 0.5f * previous;
            const float output = previous - x;
            previous = line[(i - (allpass_delay[a] + spread)) & mask];
            x = output;
        }
        io[channel] = (1 - wet) * io[channel] + wet * x;
    }
    ++position;
}

// 150 frames run as blocks of 64, 64 and 22; zero frames leave everything unchanged.
void Reverb::process_block(float* left, float* right, unsigned frames) {
    for (unsigned done = 0; done < frames;) {
        const unsigned n = std::min(frames - done, block_frames);
        run_block(left + done, right + done, n);
        done += n;
    }
}

void Reverb::run_block(float* left, float* right, unsigned n) {
    // The glides move once per frame, before the frame's work.
    alignas(16) float feedback[block_frames], d[block_frames], keep[block_frames], input[block_frames];
    alignas(16) float wet_now[block_frames], dry[block_frames];
    // Worked out once for both channels: gliding inside the channel loop would advance the values
    // twice per frame, and the input mix needs the left samples before they are overwritten.
    for (unsigned t = 0; t < n; ++t) {
        glide(damp, damp_step, damp_target);
        glide(room, room_step, room_target);
        glide(wet, wet_step, wet_target);
        feedback[t] = room * 0.28f + 0.7f;
        d[t] = damp * 0.4f;
        keep[t] = 1 - d[t];
        wet_now[t] = wet;
        dry[t] = 1 - wet;
        input[t] = (left[t] + right[t]) * 0.015f;
    }
    const uint32_t i = position;
    float* io[2] = {left, right};
    for (int channel = 0; channel < 2; ++channel) {
        const uint32_t spread = channel == 0 ? 0 : stereo_spread;
        // Per comb: the previous frame's read at 0, then this block's reads.
        alignas(16) float read[comb_count][block_frames + 4];
        float* line[comb_count];
        float store[comb_count];
        for (int c = 0; c < comb_count; ++c) {
            const auto k = static_cast<size_t>(channel * comb_count + c);
            line[c] = lines_->comb[k].data();
            read[c][0] = comb_state[k].last_output;
            // Shifted by one, so read[c][t] is the read before frame t, which the filter uses, and
            // read[c][t + 1] is frame t's own.
            read_ring(line[c], comb_size, i - (comb_delay[c] + spread), read[c] + 1, n);
            store[c] = comb_state[k].filter_store;
        }
        // Eight independent filter loops side by side.
        for (unsigned t = 0; t < n; ++t) {
            const uint32_t w = (i + t) & (comb_size - 1);
#pragma GCC unroll 8
            for (int c = 0; c < comb_count; ++c) {
                store[c] = keep[t] * read[c][t] + d[t] * store[c];
                line[c][w] = feedback[t] * store[c] + input[t];
            }
        }
        for (int c = 0; c < comb_count; ++c) {
            const auto k = static_cast<size_t>(channel * comb_count + c);
            // read[c][n] is the last frame's read, which the next block or the next process call
            // takes as its previous one.
            comb_state[k].last_output = read[c][n];
            comb_state[k].filter_store = store[c];
        }
        // The combs' sum, comb after comb as the frame loop adds them.
        alignas(16) float x[block_frames];
        std::fill_n(x, n, 0.0f);
        for (int c = 0; c < comb_count; ++c) {
            const float* r = read[c] + 1;
            unsigned t = 0;
            // The lanes take groups of four and the scalar loop the rest: for n = 22, frames 0 to
            // 19 and then 20 and 21.
            for (; t + 4 <= n; t += 4) store_frame_lanes(x + t, load_frame_lanes(x + t) + load_frame_lanes(r + t));
            for (; t < n; ++t) x[t] += r[t];
        }
        auto& lines = lines_->allpass[static_cast<size_t>(channel)];
        for (int a = 0; a < allpass_count; ++a) {
            float& previous = allpass_state[static_cast<size_t>(channel * allpass_count + a)];
            float* ring = lines.data() + allpass_offset[a];
            // p[t] is what frame t holds as the previous read.
            alignas(16) float p[block_frames + 4];
            p[0] = previous;
            // Must come before write_ring. In the 256-sample ring with delay 225, this block's
            // writes at i to i + 63 land on the slots of i - 256 to i - 193, which overlap the
            // reads from i - 225 to i - 162.
            read_ring(ring, allpass_size[a], i - (allpass_delay[a] + spread), p + 1, n);
            alignas(16) float w[block_frames];
            unsigned t = 0;
            const FrameLanes half = {0.5f, 0.5f, 0.5f, 0.5f};
            for (; t + 4 <= n; t += 4) {
                const FrameLanes before = load_frame_lanes(p + t), in = load_frame_lanes(x + t);
                store_frame_lanes(w + t, in + half * before);
                store_frame_lanes(x + t, before - in);
            }
            for (; t < n; ++t) {
                // w takes the stage's input, so it is computed before x turns into the stage's
                // output and the next stage's input.
                w[t] = x[t] + 0.5f * p[t];
                x[t] = p[t] - x[t];
            }
            write_ring(ring, allpass_size[a], i, w, n);
            previous = p[n];
        }
        float* out = io[channel];
        unsigned t = 0;
        for (; t + 4 <= n; t += 4) {
            store_frame_lanes(out + t, load_frame_lanes(dry + t) * load_frame_lanes(out + t) +
                                           load_frame_lanes(wet_now + t) * load_frame_lanes(x + t));
        }
        for (; t < n; ++t) out[t] = dry[t] * out[t] + wet_now[t] * x[t];
    }
    // Advanced only after both channels, which must write at the same positions.
    position += n;
}
