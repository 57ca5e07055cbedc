// The speech synthesiser: one line of English or phoneme text in, a mono float sample out.
//
// An 8-bit formant synthesiser: a letter-to-sound reciter, a phoneme parser, rewrite, stress and
// timing rules and a renderer writing unsigned 8-bit samples at 22050 Hz, resampled to the caller's
// rate. Every call works on fresh engine states built from compiled-in tables, so calls on different
// threads never interfere. It allocates and may take milliseconds: never call it on the audio thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What to say and how: the speech generator's settings (only the low 8 bits of the ints are used).
struct KelvaneSamVoice {
    std::string text;
    int speed = 72;    // larger is slower
    int pitch = 64;    // glottal period; larger is lower
    int mouth = 128;   // first-formant scale (128 leaves the tables as they are)
    int throat = 128;  // second-formant scale
    bool sing = false;
    bool phonemes = false;  // text is phoneme text: the reciter is bypassed
};

// A rendered sample: mono frames at `sample_rate` (the caller's rate truncated), faded in and out.
struct KelvaneSamSample {
    std::vector<float> frames;
    int sample_rate = 0;
};

// Renders `voice` at `sample_rate`. Returns false (and leaves `out` empty) when nothing could be
// rendered: empty or unreadable text, a rate below 1, or a buffer estimate exceeded twice. The
// generator wraps the frames into its sampler; rendering never touches shared state, so it can run
// outside the scene lock with only the swap of the finished sample done under it.
bool sam_render(const KelvaneSamVoice& voice, float sample_rate, KelvaneSamSample& out);

// The number of frames sam_render would give `voice` at `sample_rate` (0 when it would give none),
// found without synthesising or allocating a sample: what a caller checks before it pays for a
// rendering.
size_t sam_rendered_frames(const KelvaneSamVoice& voice, float sample_rate);
