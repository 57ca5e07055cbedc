// Per-sample cost of the audio building blocks, and how many voices of each one core can run at
// 48 kHz. Run from a release build: build/<folder>/bench/audio_blocks_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/audio/adsr.h"
#include "framework/audio/sampler.h"
#include "framework/audio/wavetable.h"

namespace {

constexpr int BLOCK = 64;  // the audio pass renders chunks of at most 64 frames

// ns per sample and, for one voice per tick, the voices one core sustains at 48 kHz.
void report(benchmark::State& state, int64_t samples_per_iteration) {
    const auto samples = static_cast<double>(state.iterations() * samples_per_iteration);
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    // The rate divides by the elapsed time and the inversion turns that into time per sample: 1e9
    // samples in 2 s give 1 / 2, inverted to 2 ns.
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Samples over 48000 are seconds of sound, and as a rate they become seconds of sound per
    // second of work: 480 million samples in 2 s are 10000 / 2 = 5000 voices.
    state.counters["voices_at_48k"] = benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
}

// Builds a sampler that is already playing, over a buffer of its own holding a sine with a period
// of about 628 frames. The settings aim at the costly path: looping, with a crossfade of 480
// frames, a tenth of the loop's length.
ostrel::SamplerT<float> make_sampler(int interpolation) {
    const int frames = 48000;
    std::shared_ptr<float[]> buffer(new float[frames]);
    for (int i = 0; i < frames; ++i) buffer[i] = std::sin(0.01f * static_cast<float>(i));
    ostrel::SamplerT<float> s(std::move(buffer), frames, 48000.0f);
    s.interpolation = interpolation;
    s.looping = true;
    s.loop_in = 4800;
    s.loop_out = 9599;  // a short loop, so the crossfaded seam comes round often
    s.crossfade_length = 480;
    // A speed that is no whole number puts the read position between frames, which gives the
    // interpolation modes work to do.
    s.set_speed(1.37f);
    s.start();
    return s;
}

void BM_ADSR_tick(benchmark::State& state) {
    ostrel::ADSR env(48000.0f);
    env.set_attack(0.002f);
    env.set_decay(0.005f);
    env.set_release(0.005f);
    int n = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < BLOCK; ++i) {
            env.tick();
            // The level feeds a sum that is handed to DoNotOptimize after the loop; without that
            // use the compiler could drop the ticks being measured.
            sum += env.level;
        }
        // Cycle through every stage: note-on, and a note-off half a second later.
        if (++n == 375) env.stop();
        // At 64 samples a block, 375 blocks are 24000 samples and 750 are 48000, one second. The
        // counter goes back to 0 with the restart, so the next stop is again 375 blocks away.
        if (n == 750) {
            env.start();
            n = 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    report(state, BLOCK);
}
BENCHMARK(BM_ADSR_tick);

void BM_Wavetable_tick(benchmark::State& state) {
    ostrel::Wavetable osc(48000.0f);
    osc.set_waveform(ostrel::Wavetable::SAWTOOTH_HARMONICS);
    osc.set_frequency(261.63f);
    // The benchmark's argument picks the interpolation mode. The oscillator is set up outside the
    // timed loop and keeps its phase from block to block, so only the ticks are timed.
    osc.interpolation = static_cast<uint8_t>(state.range(0));
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < BLOCK; ++i) sum += osc.tick();
    }
    benchmark::DoNotOptimize(sum);
    report(state, BLOCK);
}
BENCHMARK(BM_Wavetable_tick)->ArgName("interpolation")->Arg(0)->Arg(1)->Arg(2);

void BM_Sampler_tick_loop_crossfade(benchmark::State& state) {
    auto s = make_sampler(static_cast<int>(state.range(0)));
    s.equal_power = state.range(1) != 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < BLOCK; ++i) sum += s.tick();
    }
    benchmark::DoNotOptimize(sum);
    report(state, BLOCK);
}
// Three rows vary the interpolation with equal power on; the last repeats mode 2 with it off, so
// the two rows of mode 2 show what the crossfade's law costs.
BENCHMARK(BM_Sampler_tick_loop_crossfade)
    ->ArgNames({"interpolation", "equal_power"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0});

// 64 voices of one kind, each rendered a block at a time into one mix.
template <typename Voice>
void run_voices(benchmark::State& state, std::vector<Voice>& voices) {
    // Allocated once, outside the timed loop. Clearing and adding into the mix are timed along
    // with the voices, so the figures include the mixing. A Voice needs only a call operator that
    // returns its next sample.
    std::vector<float> mix(BLOCK);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        // A voice renders its whole block before the next one starts, so its state is fetched once
        // per block and not once per sample.
        for (auto& voice : voices) {
            for (int i = 0; i < BLOCK; ++i) mix[i] += voice();
        }
        // Passing the buffer's address out makes the compiler keep the writes to the mix, which
        // nothing else reads.
        benchmark::DoNotOptimize(mix.data());
    }
    // 64 voices of 64 samples make 4096 samples a pass. Counting them all keeps ns_per_sample and
    // voices_at_48k per voice, comparable with the single-voice benchmarks.
    report(state, BLOCK * static_cast<int64_t>(voices.size()));
    state.counters["Msamples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BLOCK * voices.size() * 1e-6, benchmark::Counter::kIsRate);
}

void BM_64_wavetable_voices(benchmark::State& state) {
    std::vector<std::unique_ptr<ostrel::Wavetable>> oscillators;
    std::vector<ostrel::Wavetable*> raw;
    for (int v = 0; v < 64; ++v) {
        oscillators.push_back(std::make_unique<ostrel::Wavetable>(48000.0f));
        // The frequencies run from 110 to 551 Hz in steps of 7, so the voices do not move through
        // the table in step.
        oscillators.back()->set_frequency(110.0f + 7.0f * v);
        oscillators.back()->interpolation = static_cast<uint8_t>(state.range(0));
        raw.push_back(oscillators.back().get());
    }
    struct Voice {
        ostrel::Wavetable* osc;
        float operator()() { return osc->tick(); }
    };
    // The voices only borrow the oscillators; the vector of unique_ptr owns them and must outlive
    // run_voices.
    std::vector<Voice> voices;
    for (auto* o : raw) voices.push_back({o});
    run_voices(state, voices);
}
BENCHMARK(BM_64_wavetable_voices)->ArgName("interpolation")->Arg(0)->Arg(2);

void BM_64_sampler_voices(benchmark::State& state) {
    std::vector<ostrel::SamplerT<float>> players;
    // Each player has its own buffer of 48000 floats, about 12 MB for the 64, so the voices do not
    // share sample data in the cache. They all start alike and reach their loop seams together.
    for (int v = 0; v < 64; ++v) players.push_back(make_sampler(static_cast<int>(state.range(0))));
    struct Voice {
        ostrel::SamplerT<float>* player;
        float operator()() { return player->tick(); }
    };
    std::vector<Voice> voices;
    // Addresses are taken only once all players are in: a later push_back could move the vector's
    // elements and leave these pointers dangling.
    for (auto& p : players) voices.push_back({&p});
    run_voices(state, voices);
}
BENCHMARK(BM_64_sampler_voices)->ArgName("interpolation")->Arg(0)->Arg(2);

// An enveloped oscillator, as the application's oscillator generator runs it.
void BM_64_enveloped_oscillators(benchmark::State& state) {
    // Owns both parts through unique_ptr, so a Voice can be moved but not copied. The envelope
    // advances one step per sample, before its level scales the oscillator.
    struct Voice {
        std::unique_ptr<ostrel::Wavetable> osc;
        std::unique_ptr<ostrel::ADSR> env;
        float operator()() {
            env->tick();
            return env->level * osc->tick();
        }
    };
    std::vector<Voice> voices;
    for (int v = 0; v < 64; ++v) {
        Voice voice{std::make_unique<ostrel::Wavetable>(48000.0f), std::make_unique<ostrel::ADSR>(48000.0f)};
        voice.osc->set_waveform(ostrel::Wavetable::SAWTOOTH_HARMONICS);
        // Eight pitches from 55 to 440 Hz, each used by eight of the voices.
        voice.osc->set_frequency(55.0f * (1 + v % 8));
        // Started and never stopped, so the release stage is not part of this figure.
        voice.env->start();
        voices.push_back(std::move(voice));
    }
    run_voices(state, voices);
}
BENCHMARK(BM_64_enveloped_oscillators);

}  // namespace
