// A frame's on-screen display after opening a project whose sampler names a sample no folder holds:
// its name a million characters long against a short one, in the default window of a 1366x768
// display, drawn with the interface fonts into a recording graphics. The notice row naming the
// sample is laid out every frame, so its length must not set the frame's cost.
//
//   build/release/bench/graphics_osd_notice_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/shell/display_text.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/key_interactions.h"
#include "app/shell/osd_drawing.h"
#include "app/shell/resource_paths.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/pfont.h"
#include "tests/support/recording_graphics.h"

namespace fs = std::filesystem;

namespace {

constexpr float window_width = 1365;
constexpr float window_height = 768;

// A project in a fresh resource folder whose one sampler plays `name`, opened with the console quiet.
struct OpenedProject {
    fs::path root = fs::temp_directory_path() / ("kelvane_osd_notice_bench_" + std::to_string(::getpid()));

    explicit OpenedProject(const std::string& name) {
        fs::remove_all(root);
        resource_path = (root / "resources").string();
        fs::create_directories(resource_file("samples"));
        const fs::path project = root / "names.kelvane";
        fs::create_directories(project);
        std::ofstream(project / "project.json")
            << R"({"version": 4, "generators": [{"type": "generator_sampler", "sample_name": ")" << name << "\"}]}";
        ostrel::set_console_output_function([](const std::string&) {});
        ostrel::set_warning_output_function([](const std::string&) {});
        opened = open_project(project.string());
    }
    ~OpenedProject() {
        root_room.clear();
        free_samplers(kelvane_samplers);
        osd_console_lines.clear();
        project_path.clear();
        global_settings = KelvaneGlobalSettings{};
        ostrel::set_console_output_function({});
        ostrel::set_warning_output_function({});
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    bool opened = false;
};

// Both passes of the display, once per iteration: range(0) is the sample name's length.
void osd_with_missing_sample(benchmark::State& state) {
    const std::string fonts = "/usr/share/fonts/truetype/jetbrains-mono/";
    if (!fs::exists(fonts + kelvane_font_regular_file)) {
        state.SkipWithError("JetBrains Mono is not installed");
        return;
    }
    std::unique_ptr<ostrel::PFont> regular(ostrel::loadFont(
        fonts + kelvane_font_regular_file, kelvane_interface_font_size, kelvane_interface_characters()));
    std::unique_ptr<ostrel::PFont> italic(ostrel::loadFont(
        fonts + kelvane_font_italic_file, kelvane_interface_font_size, kelvane_interface_characters()));
    font = regular.get();
    font_italic = italic.get();
    build_key_interactions();
    const auto length = static_cast<size_t>(state.range(0));
    const OpenedProject project("s" + std::string(length - 1, 'o'));
    if (!project.opened || osd_console_lines.empty()) {
        state.SkipWithError("the project did not open");
        return;
    }
    kelvane_test::RecordingGraphics g(window_width, window_height);
    draw_osd(&g, window_width);
    for (auto _ : state) {
        g.renderer.clear();
        draw_osd(&g, window_width);
        benchmark::DoNotOptimize(g.shapes().data());
    }
    state.counters["row_bytes"] = static_cast<double>(osd_console_lines.back().size());
    font = nullptr;
    font_italic = nullptr;
}

BENCHMARK(osd_with_missing_sample)->Arg(12)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
