// Cost of the undo step against the audio's budget of one 64-frame chunk at 48 kHz (1.33 ms):
// undo_capture, which serialises the whole world under the scene lock, and the part of undo_restore
// that holds the lock (read by a second thread that keeps taking the lock and reports its longest
// wait), for worlds of 100, 1,000 and 5,000 entities; then the audio thread's longest wait for the
// lock while a script drags an entity and undoes, again and again, through the key callbacks and
// the locked half of the frame road, and while cmd+z is pressed thousands of times in a row (a key
// storm swapping two worlds back and forth). Also the time under the lock of one change in parameter
// mode: the first of a run, which captures the snapshot, and one that joins the run's step.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/key_dispatch.h"
#include "app/editing/parameter_mode.h"
#include "app/editing/undo.h"
#include "app/editing/undo_action.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_hold.h"
#include "app/shell/frame_update.h"
#include "app/shell/key_interactions.h"
#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace {

constexpr double chunk_us = 1e6 * 64 / 48000;

// root_room with n entities on a grid: oscillators, one listener in twenty, manipulators, circle
// and AB transporters (each AB end point an entity of its own), some carrying oscillators.
void build_world(int n) {
    root_room.clear();
    current_room = &root_room;
    KelvaneEntity::id_counter = 1;
    int made = 0;
    for (int i = 0; made < n; ++i) {
        const ostrel::PVector p(static_cast<float>(i % 70) * 60.0f, static_cast<float>(i / 70) * 60.0f);
        KelvaneEntity* e = nullptr;
        switch (i % 20) {
            case 0:
                e = new KelvaneListenerStereo();
                root_room.listeners.push_back(e);
                break;
            case 1:
            case 2:
                e = new KelvaneManipulatorPitch();
                root_room.manipulators.push_back(e);
                break;
            case 3: {
                auto* t = new KelvaneTransporterCircle(48000);
                if (!root_room.generators.empty()) t->add_passenger(root_room.generators.back());
                e = t;
                root_room.transporters.push_back(e);
                break;
            }
            case 4: {
                auto* t = new KelvaneTransporterAB(48000);
                t->handle_a.set_position(p);
                t->handle_b.set_position(p + ostrel::PVector(40, 0));
                root_room.transporters.push_back(t);
                made += 3;
                continue;
            }
            default:
                e = new KelvaneGeneratorOscillator(48000);
                root_room.generators.push_back(e);
                break;
        }
        e->set_position(p);
        ++made;
    }
    root_room.update_capacity();
}

void quiet_console() {
    ostrel::set_console_output_function([](const std::string&) {});
    ostrel::set_warning_output_function([](const std::string&) {});
}

void BM_UndoCapture(benchmark::State& state) {
    quiet_console();
    build_world(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        UndoSnapshot s;
        undo_capture(s);
        benchmark::DoNotOptimize(s.project.get());
        // Freeing the document is no part of the capture (the step that replaces it frees it).
        state.PauseTiming();
        s = UndoSnapshot{};
        state.ResumeTiming();
    }
    state.counters["chunk_us"] = chunk_us;
    root_room.clear();
}
BENCHMARK(BM_UndoCapture)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The first oscillator's FREQUENCY as parameter mode's target, the world of state.range(0) entities.
TweakParameter frequency_of_first_oscillator(benchmark::State& state) {
    quiet_console();
    build_world(static_cast<int>(state.range(0)));
    clear_undo_state();
    parameter_tweak_entity = root_room.generators.front();
    for (TweakParameter& p : get_tweak_parameters()) {
        if (p.name == "FREQUENCY") return p;
    }
    state.SkipWithError("no FREQUENCY row");
    return {};
}

void leave_parameter_bench() {
    parameter_tweak_entity = nullptr;
    clear_undo_state();
    root_room.clear();
}

// The first change of a run: it commits, captures the world and records the step.
void BM_TweakFirstChange(benchmark::State& state) {
    const TweakParameter frequency = frequency_of_first_oscillator(state);
    int direction = 1;
    for (auto _ : state) {
        // A new run each time, as after stepping another parameter.
        state.PauseTiming();
        // The replaced step is freed after the unlock, as the frame does.
        undo_release_replaced();
        undo_end_run();
        direction = -direction;
        state.ResumeTiming();
        apply_parameter_change(frequency, [&] { tweak_step(frequency, direction, false); });
    }
    state.counters["chunk_us"] = chunk_us;
    leave_parameter_bench();
}
BENCHMARK(BM_TweakFirstChange)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A change that joins the run's step: the setter only.
void BM_TweakJoinedChange(benchmark::State& state) {
    const TweakParameter frequency = frequency_of_first_oscillator(state);
    apply_parameter_change(frequency, [&] { tweak_step(frequency, 1, false); });
    int direction = 1;
    for (auto _ : state) {
        direction = -direction;
        apply_parameter_change(frequency, [&] { tweak_step(frequency, direction, false); });
    }
    state.counters["chunk_us"] = chunk_us;
    leave_parameter_bench();
}
BENCHMARK(BM_TweakJoinedChange)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The longest time a thread that keeps taking the scene lock had to wait for it.
class LockContender {
public:
    LockContender()
        : thread_([this] {
              while (running_.load()) {
                  const auto t0 = std::chrono::steady_clock::now();
                  kelvane_mutex.lock();
                  const auto waited = std::chrono::steady_clock::now() - t0;
                  kelvane_mutex.unlock();
                  const auto ns = static_cast<unsigned long long>(
                      std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count());
                  if (ns > longest_.load()) longest_.store(ns);
                  std::this_thread::yield();
              }
          }) {}
    ~LockContender() {
        running_.store(false);
        thread_.join();
    }
    unsigned long long take_longest() { return longest_.exchange(0); }

private:
    std::atomic<bool> running_{true};
    std::atomic<unsigned long long> longest_{0};
    std::thread thread_;
};

void BM_UndoRestoreLocked(benchmark::State& state) {
    quiet_console();
    build_world(static_cast<int>(state.range(0)));
    UndoSnapshot s;
    undo_capture(s);
    s.label = "BENCH";
    double locked_sum = 0;
    unsigned long long locked_max = 0;
    {
        LockContender contender;
        for (auto _ : state) {
            contender.take_longest();
            undo_restore(s);
            const unsigned long long locked = contender.take_longest();
            locked_sum += static_cast<double>(locked);
            locked_max = std::max(locked_max, locked);
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["locked_mean_us"] = locked_sum / n / 1e3;
    state.counters["locked_max_us"] = static_cast<double>(locked_max) / 1e3;
    state.counters["chunk_us"] = chunk_us;
    root_room.clear();
}
BENCHMARK(BM_UndoRestoreLocked)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The audio callback's longest wait for the lock, per buffer.
class WaitProbe : public KelvaneBenchmarkFeed {
public:
    std::atomic<unsigned long long> longest{0};
    std::vector<unsigned long long> waits;  // reserved up front: filled on the audio thread
    WaitProbe() { waits.reserve(1 << 18); }
    bool enabled() const override { return true; }
    void audio_block(unsigned long long, unsigned long long lock_wait_ns, unsigned long long, const unsigned long long*,
                     unsigned) override {
        if (lock_wait_ns > longest.load()) longest.store(lock_wait_ns);
        if (waits.size() < waits.capacity()) waits.push_back(lock_wait_ns);
    }
};

// One key event as the framework delivers it.
void key_event(int key, int scancode, bool down, SDL_Keymod modifiers) {
    ostrel::keyModifiers = modifiers;
    ostrel::key = key;
    ostrel::keyCode = scancode;
    ostrel::isKeyPressed = down;
    if (down) {
        editing_key_pressed();
    } else {
        editing_key_released();
    }
}

// A headless editing session over a world of n entities at zoom 1 in a 1920 x 1080 window, without a
// step, the transport playing and the audio prepared for buffers of `frames`.
void start_editing_world(int n, uint32_t frames) {
    quiet_console();
    build_key_interactions();
    ostrel::width = 1920;
    ostrel::height = 1080;
    global_settings.snap = false;
    view_pan = {};
    view_scale = 1;
    build_world(n);
    clear_undo_state();
    playing = true;
    kelvane_prepare_audio(frames);
}

// The output unit the audio callback fills: stereo at 48 kHz, `frames` per buffer.
struct StereoOut {
    ostrel::AudioUnitInfo info;
    std::unique_ptr<ostrel::PAudio> audio;
    explicit StereoOut(uint32_t frames) {
        info.sample_rate = 48000;
        info.buffer_size = frames;
        info.input_channels = 0;
        info.output_channels = 2;
        audio = std::make_unique<ostrel::PAudio>(&info);
        audio->allocate_buffers();
    }
};

// The script: the cursor over the first oscillator, DRAG held over a few frames while it moves,
// released, then cmd+z. What a person does, as fast as the frame road takes it.
void drag_and_undo(std::vector<KelvaneEntity*>& frame_entities, const ostrel::PVector& at) {
    ostrel::mouseX = 960 + at.x;
    ostrel::mouseY = 540 + at.y;
    frame_locked_update(frame_entities, nullptr);
    key_event('d', SDL_SCANCODE_D, true, SDL_KMOD_NONE);
    for (int step = 0; step < 4; ++step) {
        ostrel::mouseX += 10;
        frame_locked_update(frame_entities, nullptr);
    }
    key_event('d', SDL_SCANCODE_D, false, SDL_KMOD_NONE);
    frame_locked_update(frame_entities, nullptr);
    key_event(SDLK_LGUI, SDL_SCANCODE_LGUI, true, SDL_KMOD_LGUI);
    key_event('z', SDL_SCANCODE_Z, true, SDL_KMOD_LGUI);
    key_event('z', SDL_SCANCODE_Z, false, SDL_KMOD_LGUI);
    key_event(SDLK_LGUI, SDL_SCANCODE_LGUI, false, SDL_KMOD_NONE);
}

void BM_AudioWaitWhileDraggingAndUndoing(benchmark::State& state) {
    start_editing_world(static_cast<int>(state.range(0)), 512);
    WaitProbe probe;
    benchmark_feed = &probe;
    StereoOut out(512);
    ostrel::PAudio& audio = *out.audio;
    std::atomic<bool> running{true};
    std::atomic<int> rounds{0};
    std::thread script([&] {
        std::vector<KelvaneEntity*> frame_entities;
        const ostrel::PVector first = root_room.generators.front()->position();
        while (running.load()) {
            drag_and_undo(frame_entities, first);
            rounds.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (auto _ : state) audioEvent(audio);
    running.store(false);
    script.join();
    benchmark_feed = nullptr;
    std::sort(probe.waits.begin(), probe.waits.end());
    state.counters["max_wait_us"] = static_cast<double>(probe.longest.load()) / 1e3;
    if (!probe.waits.empty()) {
        state.counters["p99_wait_us"] = static_cast<double>(probe.waits[probe.waits.size() * 99 / 100]) / 1e3;
        state.counters["buffers_over_chunk"] =
            static_cast<double>(probe.waits.end() - std::upper_bound(probe.waits.begin(), probe.waits.end(),
                                                                     static_cast<unsigned long long>(chunk_us * 1e3)));
    }
    state.counters["undo_rounds"] = rounds.load();
    state.counters["chunk_us"] = chunk_us;
    clear_undo_state();
    root_room.clear();
}
BENCHMARK(BM_AudioWaitWhileDraggingAndUndoing)->Arg(100)->Arg(1000)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

// A drag of the first oscillator, recorded as the undo step the storm swaps.
void drag_first_oscillator(std::vector<KelvaneEntity*>& frame_entities) {
    const ostrel::PVector at = root_room.generators.front()->position();
    ostrel::mouseX = 960 + at.x;
    ostrel::mouseY = 540 + at.y;
    frame_locked_update(frame_entities, nullptr);
    key_event('d', SDL_SCANCODE_D, true, SDL_KMOD_NONE);
    ostrel::mouseX += 40;
    frame_locked_update(frame_entities, nullptr);
    key_event('d', SDL_SCANCODE_D, false, SDL_KMOD_NONE);
    frame_locked_update(frame_entities, nullptr);
}

// The audio's longest wait for the scene lock while cmd+z is pressed state.range(1) times in a row, with the
// frame's locked update after every 16 presses (a batch of events per frame): undo and redo swap a world of
// state.range(0) entities back and forth. The audio is paced as a device calls it (state.range(2) frames at
// 48 kHz), so its waits are the ones a listener would hear; the wait of one buffer is the sum of its chunks'
// waits, so a buffer of 64 frames shows the wait of one chunk.
void BM_AudioWaitDuringUndoStorm(benchmark::State& state) {
    const auto buffer = static_cast<uint32_t>(state.range(2));
    start_editing_world(static_cast<int>(state.range(0)), buffer);
    WaitProbe probe;
    benchmark_feed = &probe;
    StereoOut out(buffer);
    ostrel::PAudio& audio = *out.audio;
    std::vector<KelvaneEntity*> frame_entities;
    drag_first_oscillator(frame_entities);
    const long presses = state.range(1);
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * buffer / 48000);
    double seconds = 0;
    uint64_t longest_frame_ns = 0;
    kelvane_take_longest_scene_hold();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread storm([&] {
            key_event(SDLK_LGUI, SDL_SCANCODE_LGUI, true, SDL_KMOD_LGUI);
            for (long i = 0; i < presses; ++i) {
                key_event('z', SDL_SCANCODE_Z, true, SDL_KMOD_LGUI);
                key_event('z', SDL_SCANCODE_Z, false, SDL_KMOD_LGUI);
                if (i % 16 != 15) continue;
                const auto t0 = std::chrono::steady_clock::now();
                frame_locked_update(frame_entities, nullptr);
                const auto took = std::chrono::steady_clock::now() - t0;
                longest_frame_ns = std::max(longest_frame_ns, static_cast<uint64_t>(took.count()));
            }
            key_event(SDLK_LGUI, SDL_SCANCODE_LGUI, false, SDL_KMOD_NONE);
            done.store(true);
        });
        auto next = std::chrono::steady_clock::now();
        while (!done.load()) {
            audioEvent(audio);
            next += period;
            std::this_thread::sleep_until(next);
        }
        storm.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark_feed = nullptr;
    std::sort(probe.waits.begin(), probe.waits.end());
    state.counters["max_wait_us"] = static_cast<double>(probe.longest.load()) / 1e3;
    if (!probe.waits.empty()) {
        state.counters["p99_wait_us"] = static_cast<double>(probe.waits[probe.waits.size() * 99 / 100]) / 1e3;
        state.counters["buffers_over_two_chunks"] = static_cast<double>(
            probe.waits.end() - std::upper_bound(probe.waits.begin(), probe.waits.end(),
                                                 static_cast<unsigned long long>(2 * chunk_us * 1e3)));
    }
    // The main thread's longest hold of the lock, and the longest locked frame update among them.
    state.counters["longest_hold_us"] = static_cast<double>(kelvane_take_longest_scene_hold()) / 1e3;
    state.counters["longest_frame_us"] = static_cast<double>(longest_frame_ns) / 1e3;
    state.counters["presses_per_s"] = static_cast<double>(presses * state.iterations()) / seconds;
    state.counters["two_chunks_us"] = 2 * chunk_us;
    clear_undo_state();
    root_room.clear();
}
BENCHMARK(BM_AudioWaitDuringUndoStorm)
    ->Args({1000, 1000, 64})
    ->Args({1000, 10000, 64})
    ->Args({1000, 10000, 512})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
