#include "app/entities/quiet_voices.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "app/entities/generator_oscillator.h"
#include "framework/audio/audio_utilities.h"
#include "framework/audio/wavetable.h"

namespace {

constexpr int lanes = 4;
constexpr unsigned kelvane_block_frames = 64;  // most frames one call renders

// Whether a voice renders through the lanes: a muted voice makes no frames (and takes no random
// steps), and the lanes read tables of the default size only.
bool takes_lanes(const KelvaneGeneratorOscillator& v) {
    return !v.mute && v.wavetable->size == ostrel::Wavetable::DEFAULT_SIZE;
}

// Four quiet voices side by side. Per lane the operations are those of Wavetable::tick_plain and
// KelvaneGenerator::finish_sample, in their order.
// A group may be partly filled: the lanes from `count` on run silent on a table of zeros and
// write to a scratch row.
struct VoiceLanes {
    KelvaneGeneratorOscillator* voice[lanes];
    float* out[lanes];
    const float* table[lanes];
    int count = lanes;
    __m128 phase, increment, level, amplitude, offset, a1, a2, a3, ic1, ic2, gain, peak, sample, y;
    float scratch[kelvane_block_frames];

    void load() {
        alignas(16) float f[14][lanes] = {};
        static constexpr float silence[ostrel::Wavetable::DEFAULT_SIZE] = {};
        for (int k = count; k < lanes; ++k) {
            table[k] = silence;
            out[k] = scratch;
        }
        for (int k = 0; k < count; ++k) {
            const ostrel::Wavetable& w = *voice[k]->wavetable;
            const KelvaneGeneratorOscillator& v = *voice[k];
            table[k] = w.table;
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
            f[12][k] = w.last_output;
            f[13][k] = v.output_;
        }
        __m128* r[] = {&phase, &increment, &level, &amplitude, &offset, &a1,     &a2,
                       &a3,    &ic1,       &ic2,   &gain,      &peak,   &sample, &y};
        for (int i = 0; i < 14; ++i) *r[i] = _mm_load_ps(f[i]);
    }

    __attribute__((always_inline)) void step() {
        alignas(16) int32_t i[lanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_cvttps_epi32(phase));
        const __m128 s = _mm_set_ps(table[3][i[3]], table[2][i[2]], table[1][i[1]], table[0][i[0]]);
        sample = _mm_add_ps(_mm_mul_ps(amplitude, s), offset);
        // The phase step; a lane that leaves [0, N) by more than one period wraps the slow way.
        const __m128 n = _mm_set1_ps(static_cast<float>(ostrel::Wavetable::DEFAULT_SIZE));
        const __m128 moved = _mm_add_ps(phase, increment);
        const __m128 over = _mm_cmpge_ps(moved, n);
        phase = _mm_or_ps(_mm_and_ps(over, _mm_sub_ps(moved, n)), _mm_andnot_ps(over, moved));
        const int odd = _mm_movemask_ps(_mm_or_ps(_mm_cmpge_ps(phase, n), _mm_cmpnge_ps(phase, _mm_setzero_ps())));
        if (odd != 0) wrap(odd, moved);
        const __m128 x = _mm_mul_ps(level, sample);
        const __m128 d = _mm_sub_ps(x, ic2);
        const __m128 band = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, d));
        const __m128 low = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, d));
        const __m128 two = _mm_set1_ps(2.0f);
        ic1 = _mm_sub_ps(_mm_mul_ps(two, band), ic1);
        ic2 = _mm_sub_ps(_mm_mul_ps(two, low), ic2);
        y = _mm_mul_ps(low, gain);
        // The level without its sign; max keeps the peak unless the level is greater (a NaN never
        // is), as finish_sample does. The peak is never below +0, so a level of -0 or +0 alike
        // leaves it.
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), y);
        peak = _mm_max_ps(magnitude, peak);
    }

    // One frame's outputs, lane by lane.
    void emit(unsigned frame) {
        alignas(16) float o[lanes];
        _mm_store_ps(o, y);
        for (int k = 0; k < lanes; ++k) out[k][frame] = o[k];
    }

    // Four frames' outputs from `frame` on, one store per lane.
    void emit4(unsigned frame, __m128 y0, __m128 y1, __m128 y2, __m128 y3) {
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
        _mm_storeu_ps(out[0] + frame, y0);
        _mm_storeu_ps(out[1] + frame, y1);
        _mm_storeu_ps(out[2] + frame, y2);
        _mm_storeu_ps(out[3] + frame, y3);
    }

    // Frames [from, to): four at a time, the rest one by one.
    __attribute__((always_inline)) void run(unsigned from, unsigned to) {
        unsigned f = from;
        for (; f + 4 <= to; f += 4) {
            step();
            const __m128 y0 = y;
            step();
            const __m128 y1 = y;
            step();
            const __m128 y2 = y;
            step();
            emit4(f, y0, y1, y2, y);
        }
        for (; f < to; ++f) {
            step();
            emit(f);
        }
    }

    // The lanes in `odd` take the table's own wrap of the moved phase.
    void wrap(int odd, __m128 moved) {
        alignas(16) float m[lanes], p[lanes];
        _mm_store_ps(m, moved);
        _mm_store_ps(p, phase);
        for (int k = 0; k < lanes; ++k) {
            if (!(odd & (1 << k))) continue;
            ostrel::Wavetable& w = *voice[k]->wavetable;
            w.phase = m[k];
            w.wrap_step();
            p[k] = w.phase;
        }
        phase = _mm_load_ps(p);
    }

    void store() {
        alignas(16) float p[lanes], c1[lanes], c2[lanes], s[lanes], o[lanes], pk[lanes];
        _mm_store_ps(p, phase);
        _mm_store_ps(c1, ic1);
        _mm_store_ps(c2, ic2);
        _mm_store_ps(s, sample);
        _mm_store_ps(o, y);
        _mm_store_ps(pk, peak);
        for (int k = 0; k < count; ++k) {
            KelvaneGeneratorOscillator& v = *voice[k];
            v.wavetable->phase = p[k];
            v.wavetable->last_output = s[k];
            v.filter.ic1eq = c1[k];
            v.filter.ic2eq = c2[k];
            v.output_ = o[k];
            if (pk[k] > v.peak.load(std::memory_order_relaxed)) v.peak.store(pk[k], std::memory_order_relaxed);
        }
    }
};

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
    // Two groups at a time, so one group's filter works while the other's waits on its last step.
    VoiceLanes group[2];
    int filled = 0;
    uint64_t lane_frames = 0;
    auto run = [&](int groups) {
        for (int g = 0; g < groups; ++g) group[g].load();
        if (groups == 2) {
            unsigned f = from;
            for (; f + 4 <= to; f += 4) {
                __m128 a[4], b[4];
                for (unsigned j = 0; j < 4; ++j) {
                    group[0].step();
                    a[j] = group[0].y;
                    group[1].step();
                    b[j] = group[1].y;
                }
                group[0].emit4(f, a[0], a[1], a[2], a[3]);
                group[1].emit4(f, b[0], b[1], b[2], b[3]);
            }
            for (; f < to; ++f) {
                group[0].step();
                group[0].emit(f);
                group[1].step();
                group[1].emit(f);
            }
        } else {
            group[0].run(from, to);
        }
        for (int g = 0; g < groups; ++g) {
            group[g].store();
            lane_frames += static_cast<uint64_t>(group[g].count) * (to - from);
        }
    };
    for (uint32_t slot : quiet) {
        auto* v = static_cast<KelvaneGeneratorOscillator*>(view[slot]);
        float* out = outputs + static_cast<size_t>(slot) * stride;
        if (!takes_lanes(*v)) {
            kelvane_render_quiet_voice(*v, out, from, to);
            continue;
        }
        group[filled / lanes].voice[filled % lanes] = v;
        group[filled / lanes].out[filled % lanes] = out;
        if (++filled == 2 * lanes) {
            run(2);
            filled = 0;
        }
    }
    if (filled > 0) {
        group[0].count = std::min(filled, lanes);
        group[1].count = filled - group[0].count;
        run(group[1].count > 0 ? 2 : 1);
    }
    // Every lane frame is one table tick: the random source steps as if each had ticked.
    ostrel::AudioUtilities::x32Seed = ostrel::AudioUtilities::x32_skip(ostrel::AudioUtilities::x32Seed, lane_frames);
}
