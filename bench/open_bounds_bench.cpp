// What a hostile project costs to open: time and peak memory of `open_project` on
//   - a project whose 4454-byte sample declares 1 Hz, at a device rate of 48 kHz and of 44.1 kHz (what an
//     offline render resamples to by default);
//   - a project of 1000 speech voices with 1000-character texts (a 1 MB project.json), slow and at the
//     default speed, and one of 200 such voices, which a real project could be;
//   - a project.json at its 64 MiB bound of empty objects, and of nested empty arrays: refused, at the peak its tree
//     budget allows (about ten bytes for each byte of text), not the fifty times its text the whole tree would take.
// Every open runs in a child process of its own, so that its peak resident size (getrusage's ru_maxrss,
// read by wait4) belongs to that open alone. Counters: "peak_MiB" the child's peak resident size,
// "growth_MiB" that less what it held before the open, "opened" 1 when the open succeeded.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/scene/audio_pass.h"
#include "app/shell/resource_paths.h"
#include "bench/open_in_child.h"
#include "bench/silent_wav.h"
#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace fs = std::filesystem;

namespace {

// A text of `length` characters of plain English words.
std::string english(size_t length) {
    const char* words[] = {"the",   "quick", "brown",   "fox",     "jumps", "over",  "a",      "lazy",   "dog",
                           "while", "seven", "wizards", "quietly", "hex",   "every", "jovial", "kingdom"};
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) text += std::string(words[(i * 7) % 17]) + " ";
    text.resize(length);
    return text;
}

// The resource folder and the projects, made once.
struct Projects {
    fs::path root, one_hertz;

    Projects() {
        ostrel::set_console_output_function([](const std::string&) {});
        ostrel::set_warning_output_function([](const std::string&) {});
        ostrel::set_error_output_function([](const std::string&) {});
        char pattern[] = "/tmp/kelvane-open-bench-XXXXXX";
        root = mkdtemp(pattern);
        resource_path = (root / "resources").string();
        fs::create_directories(resource_file("samples"));
        one_hertz = root / "hum.kelvane";
        kelvane_bench::write_silent_wav(one_hertz / "samples" / "hum.wav", 2205, 1);  // 4454 bytes
        std::ofstream(one_hertz / "project.json")
            << R"({"version": 4, "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "hum"}]})";
        install_sample_library_hooks();
    }
    ~Projects() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // project.json at its bound, of `value` listed over and over.
    fs::path tiny_values(const std::string& name, const std::string& value) {
        const fs::path folder = root / (name + ".kelvane");
        if (fs::exists(folder)) return folder;
        fs::create_directories(folder);
        std::string block;
        for (int i = 0; i < 4096; ++i) block += value + ",";
        std::string text = R"({"version": 4, "generators": [)";
        while (text.size() + block.size() + 2 <= max_state_file_bytes) text += block;
        text.back() = ']';
        std::ofstream(folder / "project.json") << text + "}";
        return folder;
    }

    fs::path voices(int count, int speed) {
        const fs::path folder = root / ("voices-" + std::to_string(count) + "-" + std::to_string(speed) + ".kelvane");
        if (fs::exists(folder)) return folder;
        fs::create_directories(folder);
        std::string generators;
        for (int i = 0; i < count; ++i) {
            generators += std::string(i ? ", " : "") + R"({"type": "generator_sam", "id": )" + std::to_string(i + 1) +
                          R"(, "voice_speed": )" + std::to_string(speed) + R"(, "text": ")" + english(1000) + "\"}";
        }
        std::ofstream(folder / "project.json") << R"({"version": 4, "generators": [)" + generators + "]}";
        return folder;
    }
};

Projects& projects() {
    static Projects p;
    return p;
}

// Argument: the device's rate.
void BM_open_one_hertz_sample(benchmark::State& state) {
    kelvane_bench::open_in_child(state, projects().one_hertz, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_open_one_hertz_sample)
    ->Arg(48000)
    ->Arg(44100)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: voices, voice speed.
void BM_open_speech_voices(benchmark::State& state) {
    kelvane_bench::open_in_child(
        state, projects().voices(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), 48000);
}
BENCHMARK(BM_open_speech_voices)
    ->Args({1000, 72})
    ->Args({1000, 255})
    ->Args({200, 72})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Argument: 0 empty objects, 1 nested empty arrays.
void BM_open_tiny_values_at_the_bound(benchmark::State& state) {
    const fs::path folder =
        state.range(0) == 0 ? projects().tiny_values("objects", "{}") : projects().tiny_values("arrays", "[[[]],[]]");
    kelvane_bench::open_in_child(state, folder, 48000);
}
BENCHMARK(BM_open_tiny_values_at_the_bound)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
