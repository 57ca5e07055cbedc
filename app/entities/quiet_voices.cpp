#include "app/entities/quiet_voices.h"

#include <atomic>
#include <cstddef>

#include "app/entities/generator_oscillator.h"
#include "framework/audio/audio_utilities.h"
#include "framework/audio/wavetable.h"

namespace {

constexpr int lanes = 8;
using Lanes = float __attribute__((vector_size(lanes * sizeof(float))));
using LaneInts = int32_t __attribute__((vector_size(lanes * sizeof(int32_t))));

// Whether a voice renders through the lanes: a muted voice makes no frames (and takes no random
// steps), and the lanes read tables of the default size only.
bool takes_lanes(const KelvaneGeneratorOscillator& v) {
    return !v.mute && v.wavetable->size == ostrel::Wavetable::DEFAULT_SIZE;
}

// Frames [from, to) of `lanes` quiet voices at once. Per lane the operations are those of
// Wavetable::tick_plain and KelvaneGenerator::finish_sample, in their order.
void render_lanes(KelvaneGeneratorOscillator* const* v, float* const* out, unsigned from, unsigned to) {
    Lanes phase, increment, level, amplitude, offset, a1, a2, a3, ic1, ic2, gain, peak;
    const float* table[lanes];
    for (int k = 0; k < lanes; ++k) {
        const ostrel::Wavetable& w = *v[k]->wavetable;
        phase[k] = w.phase;
        increment[k] = w.increment;
        amplitude[k] = w.amplitude;
        offset[k] = w.offset;
        table[k] = w.table;
        level[k] = v[k]->quiet_level();
        a1[k] = v[k]->filter.a1;
        a2[k] = v[k]->filter.a2;
        a3[k] = v[k]->filter.a3;
        ic1[k] = v[k]->filter.ic1eq;
        ic2[k] = v[k]->filter.ic2eq;
        gain[k] = v[k]->gain;
        peak[k] = v[k]->peak.load(std::memory_order_relaxed);
    }
    const float n = static_cast<float>(ostrel::Wavetable::DEFAULT_SIZE);
    Lanes sample{}, y{};
    for (unsigned f = from; f < to; ++f) {
        const LaneInts index = __builtin_convertvector(phase, LaneInts);
        Lanes s;
        for (int k = 0; k < lanes; ++k) s[k] = table[k][index[k]];
        sample = amplitude * s + offset;
        // The phase step; a lane that leaves [0, N) by more than one period wraps the slow way.
        const Lanes moved = phase + increment;
        const Lanes wrapped = moved >= n ? moved - n : moved;
        const LaneInts odd = (wrapped >= n) | !(wrapped >= 0.0f);
        phase = wrapped;
        for (int k = 0; k < lanes; ++k) {
            if (odd[k]) {
                ostrel::Wavetable& w = *v[k]->wavetable;
                w.phase = moved[k];
                w.wrap_step();
                phase[k] = w.phase;
            }
        }
        const Lanes x = level * sample;
        const Lanes d = x - ic2;
        const Lanes band = a1 * ic1 + a2 * d;
        const Lanes low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        y = low * gain;
        const Lanes magnitude = y < 0.0f ? -y : y;
        peak = magnitude > peak ? magnitude : peak;
        for (int k = 0; k < lanes; ++k) out[k][f] = y[k];
    }
    for (int k = 0; k < lanes; ++k) {
        ostrel::Wavetable& w = *v[k]->wavetable;
        w.phase = phase[k];
        v[k]->filter.ic1eq = ic1[k];
        v[k]->filter.ic2eq = ic2[k];
        if (to > from) {
            w.last_output = sample[k];
            v[k]->output_ = y[k];
        }
        if (peak[k] > v[k]->peak.load(std::memory_order_relaxed)) v[k]->peak.store(peak[k], std::memory_order_relaxed);
    }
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
    KelvaneGeneratorOscillator* group[lanes];
    float* group_out[lanes];
    int filled = 0;
    uint64_t lane_frames = 0;
    for (uint32_t slot : quiet) {
        auto* v = static_cast<KelvaneGeneratorOscillator*>(view[slot]);
        float* out = outputs + static_cast<size_t>(slot) * stride;
        if (!takes_lanes(*v)) {
            kelvane_render_quiet_voice(*v, out, from, to);
            continue;
        }
        group[filled] = v;
        group_out[filled] = out;
        if (++filled == lanes) {
            render_lanes(group, group_out, from, to);
            lane_frames += static_cast<uint64_t>(lanes) * (to - from);
            filled = 0;
        }
    }
    for (int k = 0; k < filled; ++k) kelvane_render_quiet_voice(*group[k], group_out[k], from, to);
    // Every lane frame is one table tick: the random source steps as if each had ticked.
    ostrel::AudioUtilities::x32Seed = ostrel::AudioUtilities::x32_skip(ostrel::AudioUtilities::x32Seed, lane_frames);
}
