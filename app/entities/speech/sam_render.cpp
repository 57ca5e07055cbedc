// The synthesiser's entry: measure, render, and convert the 8-bit output to float frames.
#include <algorithm>
#include <cmath>

#include "app/entities/speech/sam.h"
#include "app/entities/speech/sam_engine.h"
#include "app/entities/speech/sam_tables.h"

namespace {

constexpr double kEngineRate = 22050.0;

// A fresh engine state with the voice settings applied.
sam::SamEngine make_engine(const KelvaneSamVoice& voice) {
    sam::SamEngine e;
    e.speed = static_cast<uint8_t>(voice.speed);
    e.pitch = static_cast<uint8_t>(voice.pitch);
    e.mouth = static_cast<uint8_t>(voice.mouth);
    e.throat = static_cast<uint8_t>(voice.throat);
    e.sing = voice.sing;
    return e;
}

// Samples at the engine's rate that the prepared engine will write, found by running it on a copy
// with no output buffer: the run only moves the output position, so it costs a fraction of the
// synthesis and allocates nothing.
size_t engine_samples(const sam::SamEngine& prepared) {
    sam::SamEngine dry = prepared;
    dry.output = {};
    sam::render_phrases(dry);
    return static_cast<size_t>(dry.output_position / 50);
}

// Frames at the caller's rate for N engine samples.
size_t frames_at(size_t N, double F) {
    return static_cast<size_t>(std::ceil(static_cast<double>(N) * F / kEngineRate));
}

bool usable_rate(float sample_rate) { return sample_rate >= 1.0f && std::isfinite(sample_rate); }

// 8-bit sample as float around the midpoint: an untouched byte (128) is silence.
float sample_value(uint8_t b) { return (static_cast<int>(b) - 128) / 128.0f; }

}  // namespace

size_t sam_rendered_frames(const KelvaneSamVoice& voice, float sample_rate) {
    if (!usable_rate(sample_rate)) return 0;
    sam::SamEngine e = make_engine(voice);
    e.output = {};
    if (!sam::prepare(e, voice.text, voice.phonemes)) return 0;
    const size_t n = frames_at(engine_samples(e), sample_rate);
    return n < 2 ? 0 : n;
}

bool sam_render(const KelvaneSamVoice& voice, float sample_rate, KelvaneSamSample& out) {
    out.frames.clear();
    out.sample_rate = 0;
    // A rate below 1 (or not a number) renders nothing; the rate bounds the output length.
    if (!usable_rate(sample_rate)) return false;
    const double F = sample_rate;
    const unsigned R = static_cast<unsigned>(sample_rate);

    sam::SamEngine e = make_engine(voice);
    if (!sam::prepare(e, voice.text, voice.phonemes)) return false;
    // The buffer is sized exactly: everything the conversion reads lies below N.
    const size_t N = engine_samples(e);
    const size_t n = frames_at(N, F);
    if (n < 2) return false;
    e.output.assign(N + 1, 128);  // the midpoint: positions the renderer never reaches stay silent
    sam::render_phrases(e);
    const std::vector<uint8_t>& bytes = e.output;
    out.frames.assign(n, 0.0f);
    out.sample_rate = static_cast<int>(R);

    const double step = kEngineRate / R;
    double p = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(p);
        const float a = sample_value(bytes[i]);
        const float b = i + 1 < N ? sample_value(bytes[i + 1]) : a;
        out.frames[k] = a + (b - a) * static_cast<float>(p - static_cast<double>(i));
        p += step;
        if (static_cast<size_t>(p) >= N) break;  // the remaining frames stay 0
    }

    const size_t m = std::min(static_cast<size_t>(F * 0.005), n / 2);
    for (size_t i = 0; i < m; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(m);
        out.frames[i] *= g;
        out.frames[n - 1 - i] *= g;
    }
    return true;
}
