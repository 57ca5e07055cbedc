// Speech synthesiser speed: rendering time against the length of the speech it renders.
// The "rtf" counter is the real-time factor: seconds of speech rendered per second of wall time.
#include <benchmark/benchmark.h>

#include "app/entities/speech/sam.h"

namespace {

void render(benchmark::State& state, const char* text, bool phonemes) {
    KelvaneSamVoice voice;
    voice.text = text;
    voice.phonemes = phonemes;
    double seconds = 0.0;
    for (auto _ : state) {
        KelvaneSamSample sample;
        sam_render(voice, 48000.0f, sample);
        seconds += sample.frames.size() / 48000.0;
        benchmark::DoNotOptimize(sample.frames.data());
    }
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_sam_render_hello_world(benchmark::State& state) { render(state, "hello world", false); }
BENCHMARK(BM_sam_render_hello_world);

void BM_sam_render_sentence(benchmark::State& state) {
    render(state, "The quick brown fox jumps over the lazy dog, and then it runs away into the forest.", false);
}
BENCHMARK(BM_sam_render_sentence);

void BM_sam_render_phonemes(benchmark::State& state) { render(state, "/HEH4LOW WER4LD", true); }
BENCHMARK(BM_sam_render_phonemes);

}  // namespace
