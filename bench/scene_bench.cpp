// Cost of the per-frame scene pass: render_chunk of 64 frames for scenes of 10, 100 and 500
// oscillators heard by 1 or 4 stereo listeners, with 10 manipulators and 5 transporters, with the
// master reverb; and the reverb alone for comparison. Reports ns per frame and the real-time factor
// at 48 kHz (seconds of audio rendered per second of work).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/audio_pass.h"
#include "app/scene/reverb.h"
#include "framework/audio/audio_unit.h"

namespace {

constexpr unsigned rate = 48000;

// Fills root_room: oscillators on a grid, listeners among them, 10 manipulators of the five kinds,
// 5 circle transporters each carrying one oscillator.
void build_scene(int oscillators, int listeners) {
    root_room.clear();
    for (int i = 0; i < oscillators; ++i) {
        auto* g = new KelvaneGeneratorOscillator(static_cast<float>(rate));
        g->set_position({static_cast<float>(i % 25) * 40.0f, static_cast<float>(i / 25) * 40.0f});
        g->set_frequency(110.0f + static_cast<float>(i));
        g->set_radius(300);
        root_room.generators.push_back(g);
    }
    for (int i = 0; i < listeners; ++i) {
        auto* l = new KelvaneListenerStereo();
        l->set_position({static_cast<float>(i) * 200.0f, 100});
        root_room.listeners.push_back(l);
    }
    for (int i = 0; i < 10; ++i) {
        KelvaneManipulator* m = nullptr;
        switch (i % 5) {
            case 0:
                m = new KelvaneManipulatorPitch();
                break;
            case 1:
                m = new KelvaneManipulatorRadius();
                break;
            case 2:
                m = new KelvaneManipulatorCutoff();
                break;
            case 3:
                m = new KelvaneManipulatorVolume();
                break;
            default:
                m = new KelvaneManipulatorQ();
                break;
        }
        m->set_position({static_cast<float>(i) * 100.0f, 80});
        m->set_radius(150);
        root_room.manipulators.push_back(m);
    }
    for (int i = 0; i < 5; ++i) {
        auto* t = new KelvaneTransporterCircle(static_cast<float>(rate));
        t->set_position({static_cast<float>(i) * 150.0f, 150});
        t->add_passenger(root_room.generators[static_cast<size_t>(i)]);
        root_room.transporters.push_back(t);
    }
    root_room.update_capacity();
    playing = true;
}

void BM_RenderChunk(benchmark::State& state) {
    build_scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Reverb master_reverb;
    reverb = &master_reverb;
    std::array<float, 64> left{}, right{};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        render_chunk(left.data(), right.data(), 64, rate, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left);
    }
    const double frames = static_cast<double>(state.iterations()) * 64;
    state.counters["ns_per_frame"] = seconds * 1e9 / frames;
    state.counters["realtime_factor"] = frames / rate / seconds;
    reverb = nullptr;
    root_room.clear();
}
BENCHMARK(BM_RenderChunk)->ArgsProduct({{10, 100, 500}, {1, 4}})->ArgNames({"oscillators", "listeners"});

// Keeps the largest lock wait of the audio callback and its work per chunk.
class WaitRecorder : public KelvaneBenchmarkFeed {
public:
    unsigned long long max_wait = 0;
    unsigned long long total_wait = 0;
    unsigned long long work = 0;
    unsigned long long buffers = 0;
    std::vector<unsigned long long> waits;  // reserved up front: this runs on the audio thread
    WaitRecorder() { waits.reserve(1 << 16); }
    bool enabled() const override { return true; }
    void audio_block(unsigned long long, unsigned long long lock_wait_ns, unsigned long long work_ns,
                     const unsigned long long*, unsigned) override {
        max_wait = std::max(max_wait, lock_wait_ns);
        if (waits.size() < waits.capacity()) waits.push_back(lock_wait_ns);
        total_wait += lock_wait_ns;
        work += work_ns;
        ++buffers;
    }
};

// The audio callback (512-frame buffers, 8 chunks) while a drawing thread takes the lock every
// 16 ms and copies every entity's display state, as the drawing road does. Reports the longest
// wait of the callback for the lock against the mean work of one chunk.
void BM_AudioEventWithDrawing(benchmark::State& state) {
    build_scene(100, 1);
    Reverb master_reverb;
    reverb = &master_reverb;
    WaitRecorder recorder;
    benchmark_feed = &recorder;
    kelvane_prepare_audio(512);
    ostrel::AudioUnitInfo info;
    info.sample_rate = rate;
    info.buffer_size = 512;
    info.input_channels = 0;
    info.output_channels = 2;
    ostrel::PAudio audio(&info);
    audio.allocate_buffers();
    std::atomic<bool> running{true};
    std::thread drawing([&] {
        std::vector<KelvaneEntity*> entities;
        while (running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            auto lock = kelvane_lock_for_draw();
            entities.clear();
            root_room.collect_entities(entities);
            for (KelvaneEntity* e : entities) e->update_display_state();
        }
    });
    for (auto _ : state) audioEvent(audio);
    running = false;
    drawing.join();
    state.counters["max_lock_wait_us"] = static_cast<double>(recorder.max_wait) / 1e3;
    state.counters["mean_lock_wait_us"] =
        recorder.buffers ? static_cast<double>(recorder.total_wait) / static_cast<double>(recorder.buffers) / 1e3 : 0;
    const double chunk_work =
        recorder.buffers ? static_cast<double>(recorder.work) / static_cast<double>(recorder.buffers * 8) : 0;
    state.counters["chunk_work_us"] = chunk_work / 1e3;
    std::sort(recorder.waits.begin(), recorder.waits.end());
    if (!recorder.waits.empty()) {
        state.counters["p99_lock_wait_us"] =
            static_cast<double>(recorder.waits[recorder.waits.size() * 99 / 100]) / 1e3;
        // Buffers that waited longer than one chunk's work (a loaded machine preempting the draw
        // thread while it holds the lock shows up here).
        state.counters["buffers_over_chunk"] =
            static_cast<double>(recorder.waits.end() - std::upper_bound(recorder.waits.begin(), recorder.waits.end(),
                                                                        static_cast<unsigned long long>(chunk_work)));
        state.counters["buffers"] = static_cast<double>(recorder.waits.size());
    }
    benchmark_feed = nullptr;
    reverb = nullptr;
    root_room.clear();
}
BENCHMARK(BM_AudioEventWithDrawing)->MinTime(2.0);

void BM_ReverbOnly(benchmark::State& state) {
    Reverb master_reverb;
    std::array<float, 128> chunk{};
    for (auto _ : state) {
        for (size_t i = 0; i < 64; ++i) master_reverb.process(&chunk[2 * i]);
        benchmark::DoNotOptimize(chunk);
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReverbOnly);

}  // namespace
