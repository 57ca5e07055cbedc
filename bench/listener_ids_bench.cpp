// What a generator's id costs: scenes whose generators' ids reach 1,000,000 against the same with small ids.
//   - BM_chunk_by_id: one chunk of 64 frames of the audio pass (the block road) for one oscillator of id 3 or
//     1,000,000 heard by 1 or 17 stereo listeners; "realtime_factor" is seconds of audio rendered per second of
//     work at 48 kHz.
//   - BM_open_by_id: opening a project in a child process of its own, so that its peak resident size
//     (getrusage's ru_maxrss, read by wait4) belongs to that open alone: 17 stereo listeners and one oscillator
//     of the given id (rooms:0), or 400 rooms of one oscillator each whose ids fall from the given one (rooms:1).
//     Counters: "peak_MiB" the child's peak resident size, "growth_MiB" that less what it held before the open,
//     "opened" 1 when the open succeeded.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener_stereo.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/shell/resource_paths.h"
#include "bench/open_in_child.h"
#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned rate = 48000;

// Arguments: stereo listeners, the oscillator's id.
void BM_chunk_by_id(benchmark::State& state) {
    root_room.clear();
    auto* g = new KelvaneGeneratorOscillator(static_cast<float>(rate));
    g->id = static_cast<int32_t>(state.range(1));
    g->set_radius(300);
    root_room.generators.push_back(g);
    for (int i = 0; i < state.range(0); ++i) {
        auto* l = new KelvaneListenerStereo();
        l->set_position({static_cast<float>(i) * 10.0f, 50});
        root_room.listeners.push_back(l);
    }
    root_room.update_capacity();
    playing = true;
    std::array<float, 64> left{}, right{};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        render_chunk(left.data(), right.data(), 64, rate, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left);
    }
    state.counters["realtime_factor"] = static_cast<double>(state.iterations()) * 64 / rate / seconds;
    playing = false;
    root_room.clear();
}
BENCHMARK(BM_chunk_by_id)->ArgsProduct({{1, 17}, {3, 1000000}})->ArgNames({"listeners", "id"});

// The resource folder and the projects, made once.
struct Projects {
    fs::path root;

    Projects() {
        ostrel::set_console_output_function([](const std::string&) {});
        ostrel::set_warning_output_function([](const std::string&) {});
        ostrel::set_error_output_function([](const std::string&) {});
        char pattern[] = "/tmp/kelvane-ids-bench-XXXXXX";
        root = mkdtemp(pattern);
        resource_path = (root / "resources").string();
        fs::create_directories(resource_file("samples"));
        install_sample_library_hooks();
    }
    ~Projects() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path write(const std::string& name, const std::string& document) {
        const fs::path folder = root / name;
        if (fs::exists(folder)) return folder;
        fs::create_directories(folder);
        std::ofstream(folder / "project.json") << document;
        return folder;
    }

    // 17 stereo listeners and one oscillator of id `id`.
    fs::path listeners(int64_t id) {
        std::string listeners;
        for (int i = 0; i < 17; ++i) {
            listeners +=
                std::string(i ? ", " : "") + R"({"type": "listener_stereo", "id": )" + std::to_string(1000 + i) + "}";
        }
        return write("listeners-" + std::to_string(id) + ".kelvane",
                     R"({"version": 4, "generators": [{"type": "generator_oscillator", "id": )" + std::to_string(id) +
                         R"(}], "listeners": [)" + listeners + "]}");
    }

    // 400 rooms of one oscillator each, their ids just below `id` (and the rooms' own small).
    fs::path rooms(int64_t id) {
        std::string rooms;
        for (int i = 0; i < 400; ++i) {
            rooms += std::string(i ? ", " : "") + R"({"type": "generator_room", "id": )" + std::to_string(2000 + i) +
                     R"(, "room": {"generators": [{"type": "generator_oscillator", "id": )" + std::to_string(id - i) +
                     "}]}}";
        }
        return write("rooms-" + std::to_string(id) + ".kelvane", R"({"version": 4, "generators": [)" + rooms + "]}");
    }
};

Projects& projects() {
    static Projects p;
    return p;
}

// Arguments: 0 for 17 listeners and one oscillator, 1 for 400 rooms; the largest id.
void BM_open_by_id(benchmark::State& state) {
    const int64_t id = state.range(1);
    kelvane_bench::open_in_child(state, state.range(0) == 0 ? projects().listeners(id) : projects().rooms(id), rate);
}
BENCHMARK(BM_open_by_id)
    ->ArgsProduct({{0, 1}, {400, 1000000}})
    ->ArgNames({"rooms", "id"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
