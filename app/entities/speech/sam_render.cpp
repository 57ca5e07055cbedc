// The synthesiser's entry: estimate, render, and convert the 8-bit output to float frames, and the
// measure of a rendering's length without it.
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

// Output buffer size expected for the voice: about 4.8 bytes per frame step, plus slack.
size_t estimate_size(const KelvaneSamVoice& voice) {
    sam::SamEngine e = make_engine(voice);
    if (!sam::prepare(e, voice.text, voice.phonemes)) return 1024;
    unsigned frames = 0;
    for (int i = 0; i < 256 && e.phoneme[i] != sam::kEnd; ++i) frames += e.length[i];
    return static_cast<size_t>(static_cast<float>(e.speed) * static_cast<float>(frames) * 4.8f) + 1024;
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
    // No output buffer: the run only moves the output position, so it costs a fraction of the
    // synthesis and allocates nothing, and it ends where a rendering would.
    e.output = {};
    if (!sam::prepare(e, voice.text, voice.phonemes)) return 0;
    sam::render_phrases(e);
    const size_t n = frames_at(static_cast<size_t>(e.output_position / 50), sample_rate);
    return n < 2 ? 0 : n;
}

bool sam_render(const KelvaneSamVoice& voice, float sample_rate, KelvaneSamSample& out) {
    out.frames.clear();
    out.sample_rate = 0;
    // A rate below 1 (or not a number) renders nothing; the rate bounds the output length.
    if (!usable_rate(sample_rate)) return false;
    const double F = sample_rate;
    const unsigned R = static_cast<unsigned>(sample_rate);

    size_t size = estimate_size(voice);
    std::vector<uint8_t> bytes;
    size_t N = 0;
    for (int attempt = 0;; ++attempt) {
        sam::SamEngine e = make_engine(voice);
        e.output.assign(size, 128);  // the midpoint: positions the renderer never reaches stay silent
        if (sam::prepare(e, voice.text, voice.phonemes)) sam::render_phrases(e);
        N = static_cast<size_t>(e.output_position / 50);
        if (N + 1 < size) {
            bytes = std::move(e.output);
            break;
        }
        if (attempt == 1) return false;
        size = N + 1024;
    }

    const size_t n = frames_at(N, F);
    if (n < 2) return false;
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
