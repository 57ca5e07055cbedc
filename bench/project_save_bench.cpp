// What ctrl+s costs the main thread for a project whose 200 samples the project already holds whole:
// the sample step alone (listing the library and the project's copies, deciding that none needs
// copying) and the whole save in place (the snapshot, project.json written and synced, then the sample
// step). A save of whole copies compares sizes and opens none of them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/project/project_save.h"
#include "app/scene/audio_pass.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "bench/silent_wav.h"
#include "framework/console/console.h"

namespace fs = std::filesystem;

namespace {

constexpr int sample_count = 200;

// A resource folder with 200 library samples and an open project whose 200 samplers play them, saved
// once so that it holds every copy whole.
struct SavedProject {
    fs::path root, project;
    std::set<std::string> names;

    SavedProject() {
        ostrel::set_console_output_function([](const std::string&) {});
        ostrel::set_warning_output_function([](const std::string&) {});
        char pattern[] = "/tmp/kelvane-save-bench-XXXXXX";
        root = mkdtemp(pattern);
        resource_path = (root / "resources").string();
        fs::create_directories(resource_file("samples"));
        project = root / "resources" / "projects" / "many.kelvane";
        fs::create_directories(project);
        std::string generators;
        for (int i = 0; i < sample_count; ++i) {
            const std::string name = "s" + std::to_string(i);
            kelvane_bench::write_silent_wav(fs::path(resource_file("samples")) / (name + ".wav"),
                                            4410 + static_cast<uint32_t>(i));
            names.insert(name);
            generators += std::string(i ? ", " : "") + R"({"type": "generator_sampler", "id": )" +
                          std::to_string(i + 1) + R"(, "sample_name": ")" + name + "\"}";
        }
        std::ofstream(project / "project.json")
            << R"({"version": 4, "id_counter": 300, "generators": [)" + generators + "]}";
        install_sample_library_hooks();
        if (!open_project(project.string()) || !save_project(project.string())) std::abort();
    }
    ~SavedProject() {
        root_room.clear();
        free_samplers(kelvane_samplers);
        project_path.clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_SampleStepOfAResaveOfWholeCopies(benchmark::State& state) {
    SavedProject saved;
    const std::string library = resource_file("samples");
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy_project_samples(saved.project.string(), library, saved.names, kelvane_samplers));
    }
    state.counters["samples"] = sample_count;
}
BENCHMARK(BM_SampleStepOfAResaveOfWholeCopies)->Unit(benchmark::kMillisecond);

void BM_ResaveInPlaceOfWholeCopies(benchmark::State& state) {
    SavedProject saved;
    for (auto _ : state) {
        benchmark::DoNotOptimize(save_project(saved.project.string()));
        osd_console_lines.clear();
    }
    state.counters["samples"] = sample_count;
}
BENCHMARK(BM_ResaveInPlaceOfWholeCopies)->Unit(benchmark::kMillisecond);

}  // namespace
