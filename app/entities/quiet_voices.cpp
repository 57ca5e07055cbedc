#include "app/entities/quiet_voices.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

#include "app/entities/frame_lanes.h"
#include "app/entities/generator_oscillator.h"
#include "framework/audio/audio_utilities.h"
#include "framework/audio/wavetable.h"

namespace {

constexpr unsigned kelvane_block_frames = 64;  // most frames one call renders

// Whether a voice renders through the lanes: a muted voice makes no frames (and takes no random
// steps), and the lanes read tables of the default size only.
bool takes_lanes(const KelvaneGeneratorOscillator& v) {
    return !v.mute && v.wavetable->size == ostrel::Wavetable::DEFAULT_SIZE;
}

// The lanes in `odd` (bit k: lane k) take the table's own wrap of their moved phase.
__attribute__((noinline, cold)) void wrap_lanes(KelvaneGeneratorOscillator* const* voice, int lanes, const float* moved,
                                                float* phase) {
    for (int k = 0; k < lanes; ++k) {
        if (phase[k] < static_cast<float>(ostrel::Wavetable::DEFAULT_SIZE) && phase[k] >= 0.0f) continue;
        ostrel::Wavetable& w = *voice[k]->wavetable;
        w.phase = moved[k];
        w.wrap_step();
        phase[k] = w.phase;
    }
}

// W quiet voices side by side, one per lane. Per lane the operations are those of
// Wavetable::tick_plain and KelvaneGenerator::finish_sample, in their order, so every lane width
// renders the same samples. A group may be partly filled: the lanes from `count` on run silent on
// a table of zeros and write to a scratch row.
// The compiler's vectors of W floats and of W lane masks.
template <int W>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    using F = float __attribute__((vector_size(16)));
    using I = int32_t __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<8> {
    using F = float __attribute__((vector_size(32)));
    using I = int32_t __attribute__((vector_size(32)));
};

template <int W>
struct Lanes {
    using F = typename LaneTypes<W>::F;
    using I = typename LaneTypes<W>::I;
    using F4 = LaneTypes<4>::F;

    KelvaneGeneratorOscillator* voice[W];
    float* out[W];
    const float* table[W];
    int count = W;
    // Whether every lane's phase and increment lie in [0, N): a phase in [0, N) moved by such an
    // increment and wrapped once stays in [0, N) (the sum stays below 2N, and subtracting N from
    // a value in [N, 2N) is exact), so no lane can need the slow wrap.
    bool in_range = false;
    // The last frame's table sample and output per lane (stored each frame rather than held in
    // registers, which the loop's own state needs).
    alignas(32) float sample[W];
    alignas(32) float y[W];
};

// W floats from p into a vector and back.
// (By reference: a wide vector passed by value would take another calling convention.)
template <typename F>
__attribute__((always_inline)) inline void load_vector(F& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}
template <typename F>
__attribute__((always_inline)) inline void store_vector(float* p, const F& v) {
    std::memcpy(p, &v, sizeof v);
}

// The table entries of the lanes' indices.
template <typename F, size_t... K>
__attribute__((always_inline)) inline void read_tables(F& t, const float* const* table, const int32_t* i,
                                                       std::index_sequence<K...>) {
    t = F{table[K][i[K]]...};
}

// A group's state, kept in registers while the frames run.
template <int W>
struct LaneState {
    using F = typename Lanes<W>::F;
    F phase, increment, level, amplitude, offset, a1, a2, a3, ic1, ic2, gain, peak;
};

template <int W>
__attribute__((always_inline)) inline void load_lanes(Lanes<W>& lanes, LaneState<W>& s, float* scratch) {
    static constexpr float silence[ostrel::Wavetable::DEFAULT_SIZE] = {};
    alignas(32) float f[12][W] = {};
    for (int k = lanes.count; k < W; ++k) {
        lanes.table[k] = silence;
        lanes.out[k] = scratch;
    }
    for (int k = 0; k < lanes.count; ++k) {
        const ostrel::Wavetable& w = *lanes.voice[k]->wavetable;
        const KelvaneGeneratorOscillator& v = *lanes.voice[k];
        lanes.table[k] = w.table;
        f[0][k] = w.phase;
        f[1][k] = w.increment;
        f[2][k] = v.quiet_level();
        f[3][k] = w.amplitude;
        f[4][k] = w.offset;
        f[5][k] = v.filter.a1;
        f[6][k] = v.filter.a2;
        f[7][k] = v.filter.a3;
        f[8][k] = v.filter.ic1eq;
        f[9][k] = v.filter.ic2eq;
        f[10][k] = v.gain;
        f[11][k] = v.peak.load(std::memory_order_relaxed);
    }
    // Member by member: an address of the state kept anywhere would keep it out of registers.
    load_vector(s.phase, f[0]);
    load_vector(s.increment, f[1]);
    load_vector(s.level, f[2]);
    load_vector(s.amplitude, f[3]);
    load_vector(s.offset, f[4]);
    load_vector(s.a1, f[5]);
    load_vector(s.a2, f[6]);
    load_vector(s.a3, f[7]);
    load_vector(s.ic1, f[8]);
    load_vector(s.ic2, f[9]);
    load_vector(s.gain, f[10]);
    load_vector(s.peak, f[11]);
    constexpr float n = static_cast<float>(ostrel::Wavetable::DEFAULT_SIZE);
    lanes.in_range = true;
    for (int k = 0; k < W; ++k) {
        lanes.in_range = lanes.in_range && f[0][k] >= 0.0f && f[0][k] < n && f[1][k] >= 0.0f && f[1][k] < n;
    }
}

template <int W>
__attribute__((always_inline)) inline void store_lanes(const Lanes<W>& lanes, const LaneState<W>& s) {
    alignas(32) float p[W], c1[W], c2[W], pk[W];
    store_vector(p, s.phase);
    store_vector(c1, s.ic1);
    store_vector(c2, s.ic2);

    store_vector(pk, s.peak);
    for (int k = 0; k < lanes.count; ++k) {
        KelvaneGeneratorOscillator& v = *lanes.voice[k];
        v.wavetable->phase = p[k];
        v.wavetable->last_output = lanes.sample[k];
        v.filter.ic1eq = c1[k];
        v.filter.ic2eq = c2[k];
        v.output_ = lanes.y[k];
        if (pk[k] > v.peak.load(std::memory_order_relaxed)) v.peak.store(pk[k], std::memory_order_relaxed);
    }
}

// The lanes whose stepped phase left [0, N) (more than one period out, or not a number) take the
// table's own wrap of their moved phase.
template <int W>
__attribute__((always_inline)) inline void wrap_odd_lanes(const Lanes<W>& lanes, LaneState<W>& s,
                                                          const typename Lanes<W>::F& moved) {
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    using F4 = typename Lanes<W>::F4;
    constexpr float n = static_cast<float>(ostrel::Wavetable::DEFAULT_SIZE);
    const I odd = (s.phase >= n) | ~(s.phase >= 0.0f);
    // Any lane odd: the halves of a wide group folded into one SSE register.
    using I4 = int32_t __attribute__((vector_size(16)));
    I4 folded;
    std::memcpy(&folded, &odd, sizeof folded);
    for (int h = 1; h < W / 4; ++h) {
        I4 half;
        std::memcpy(&half, reinterpret_cast<const char*>(&odd) + 16 * h, sizeof half);
        folded |= half;
    }
    F4 any;
    std::memcpy(&any, &folded, sizeof any);
    if (_mm_movemask_ps(any) != 0) [[unlikely]] {
        alignas(32) float m[W], p[W];
        const F now = s.phase;
        store_vector(m, moved);
        store_vector(p, now);
        wrap_lanes(lanes.voice, lanes.count, m, p);
        F wrapped;
        load_vector(wrapped, p);
        s.phase = wrapped;
    }
}

// One frame of a group: the truncating read, the phase step and its wrap, the filter, the gain
// and the peak.
template <int W>
__attribute__((always_inline)) inline void step_lanes(Lanes<W>& lanes, LaneState<W>& s, typename Lanes<W>::F& y) {
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    alignas(32) int32_t i[W];
    const I index = __builtin_convertvector(s.phase, I);
    std::memcpy(i, &index, sizeof i);
    F t;
    read_tables(t, lanes.table, i, std::make_index_sequence<W>());
    const F sample = s.amplitude * t + s.offset;
    store_vector(lanes.sample, sample);
    // The phase step; a lane that leaves [0, N) by more than one period wraps the slow way.
    constexpr float n = static_cast<float>(ostrel::Wavetable::DEFAULT_SIZE);
    const F moved = s.phase + s.increment;
    s.phase = moved >= n ? moved - n : moved;
    if (!lanes.in_range) [[unlikely]] {
        wrap_odd_lanes(lanes, s, moved);
    }
    const F x = s.level * sample;
    const F d = x - s.ic2;
    const F band = s.a1 * s.ic1 + s.a2 * d;
    const F low = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
    s.ic1 = 2.0f * band - s.ic1;
    s.ic2 = 2.0f * low - s.ic2;
    y = low * s.gain;
    // The level without its sign; the peak rises only where the level is greater (a NaN never
    // is), as finish_sample's test. The peak is never below +0, so -0 and +0 alike leave it.
    I level_bits;
    std::memcpy(&level_bits, &y, sizeof level_bits);
    level_bits &= 0x7fffffff;
    F magnitude;
    std::memcpy(&magnitude, &level_bits, sizeof magnitude);
    s.peak = magnitude > s.peak ? magnitude : s.peak;
}

// Four frames' outputs of a group from `frame` on: a 4 x 4 transpose in each 128-bit half, then
// one store of four frames per lane.
template <int W>
__attribute__((always_inline)) inline void emit4(const Lanes<W>& lanes, unsigned frame, const typename Lanes<W>::F* y) {
    using F = typename Lanes<W>::F;
    F r[4];
    if constexpr (W == 4) {
        const F t0 = __builtin_shufflevector(y[0], y[1], 0, 4, 1, 5);
        const F t1 = __builtin_shufflevector(y[2], y[3], 0, 4, 1, 5);
        const F t2 = __builtin_shufflevector(y[0], y[1], 2, 6, 3, 7);
        const F t3 = __builtin_shufflevector(y[2], y[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    } else {
        const F t0 = __builtin_shufflevector(y[0], y[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const F t1 = __builtin_shufflevector(y[2], y[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const F t2 = __builtin_shufflevector(y[0], y[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const F t3 = __builtin_shufflevector(y[2], y[3], 2, 10, 3, 11, 6, 14, 7, 15);
        r[0] = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
        r[1] = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
        r[2] = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        r[3] = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int h = 0; h < W / 4; ++h) {
        for (int k = 0; k < 4; ++k) {
            std::memcpy(lanes.out[4 * h + k] + frame, reinterpret_cast<const char*>(&r[k]) + 16 * h, 16);
        }
    }
}

// One frame's outputs of a group, lane by lane.
template <int W>
__attribute__((always_inline)) inline void emit1(const Lanes<W>& lanes, unsigned frame, const typename Lanes<W>::F& y) {
    for (int k = 0; k < W; ++k) lanes.out[k][frame] = y[k];
}

// Frames [from, to) of two groups, interleaved so one group's filter works while the other's
// waits on its last step.
template <int W>
__attribute__((always_inline)) inline void run_lanes(Lanes<W>* group, unsigned from, unsigned to, float* scratch) {
    using F = typename Lanes<W>::F;
    LaneState<W> a, b;
    load_lanes(group[0], a, scratch);
    load_lanes(group[1], b, scratch);
    unsigned f = from;
    for (; f + 4 <= to; f += 4) {
        F ya[4], yb[4];
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            step_lanes(group[0], a, ya[j]);
            step_lanes(group[1], b, yb[j]);
        }
        emit4(group[0], f, ya);
        emit4(group[1], f, yb);
        store_vector(group[0].y, ya[3]);
        store_vector(group[1].y, yb[3]);
    }
    for (; f < to; ++f) {
        F y;
        step_lanes(group[0], a, y);
        emit1(group[0], f, y);
        store_vector(group[0].y, y);
        step_lanes(group[1], b, y);
        emit1(group[1], f, y);
        store_vector(group[1].y, y);
    }
    store_lanes(group[0], a);
    store_lanes(group[1], b);
}

// Two groups holding `filled` voices, the first filled first; returns the lane frames that ticked.
template <int W>
__attribute__((always_inline)) inline uint64_t run_groups(Lanes<W>* group, int filled, unsigned from, unsigned to,
                                                          float* scratch) {
    group[0].count = std::min(filled, W);
    group[1].count = filled - group[0].count;
    run_lanes(group, from, to, scratch);
    return static_cast<uint64_t>(filled) * (to - from);
}

// The quiet voices in groups of 2 x W lanes; returns the lane frames that ticked.
template <int W>
__attribute__((always_inline)) inline uint64_t render_lanes(const std::vector<KelvaneGenerator*>& view,
                                                            const std::vector<uint32_t>& quiet, float* outputs,
                                                            unsigned stride, unsigned from, unsigned to) {
    Lanes<W> group[2];
    float scratch[kelvane_block_frames];
    int filled = 0;
    uint64_t lane_frames = 0;
    for (uint32_t slot : quiet) {
        auto* v = static_cast<KelvaneGeneratorOscillator*>(view[slot]);
        float* out = outputs + static_cast<size_t>(slot) * stride;
        if (!takes_lanes(*v)) {
            kelvane_render_quiet_voice(*v, out, from, to);
            continue;
        }
        group[filled / W].voice[filled % W] = v;
        group[filled / W].out[filled % W] = out;
        if (++filled == 2 * W) {
            lane_frames += run_groups(group, filled, from, to, scratch);
            filled = 0;
        }
    }
    if (filled > 0) lane_frames += run_groups(group, filled, from, to, scratch);
    return lane_frames;
}

__attribute__((target("avx2"))) uint64_t render_wide(const std::vector<KelvaneGenerator*>& view,
                                                     const std::vector<uint32_t>& quiet, float* outputs,
                                                     unsigned stride, unsigned from, unsigned to) {
    return render_lanes<8>(view, quiet, outputs, stride, from, to);
}

uint64_t render_narrow(const std::vector<KelvaneGenerator*>& view, const std::vector<uint32_t>& quiet, float* outputs,
                       unsigned stride, unsigned from, unsigned to) {
    return render_lanes<4>(view, quiet, outputs, stride, from, to);
}

}  // namespace

void kelvane_render_quiet_voice(KelvaneGeneratorOscillator& voice, float* out, unsigned from, unsigned to) {
    if (voice.mute) {
        for (unsigned f = from; f < to; ++f) out[f] = 0.0f;
        if (to > from) voice.output_ = 0.0f;
        return;
    }
    const float level = voice.quiet_level();
    for (unsigned f = from; f < to; ++f) {
        voice.output_ = voice.finish_sample(level * voice.wavetable->tick_plain());
        out[f] = voice.output_;
    }
}

void kelvane_render_quiet_voices(const std::vector<KelvaneGenerator*>& view, const std::vector<uint32_t>& quiet,
                                 float* outputs, unsigned stride, unsigned from, unsigned to) {
    if (to <= from) return;
    const uint64_t lane_frames = kelvane_wide_lanes ? render_wide(view, quiet, outputs, stride, from, to)
                                                    : render_narrow(view, quiet, outputs, stride, from, to);
    // Every lane frame is one table tick: the random source steps as if each had ticked.
    ostrel::AudioUtilities::x32Seed = ostrel::AudioUtilities::x32_skip(ostrel::AudioUtilities::x32Seed, lane_frames);
}
