// Fuzz entry for the project reader: the input is a project's "project.json" in a scratch project
// folder (beside a short sample the demo's sampler voices name). A project that opens is played
// for a short render, as the offline render plays it, and every sample it makes must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/reverb.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/wav_writer.h"
#include "framework/console/console.h"
#include "tests/support/fuzz_scratch.h"

namespace {

constexpr uint32_t rate = 48000;
constexpr uint32_t block_frames = 256;
constexpr int blocks = 8;

// A decaying 440 Hz tone of 2000 frames.
void write_short_sample(const std::string& path) {
    std::vector<float> frames(2000);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = 0.5f * std::exp(-0.002f * static_cast<float>(i)) *
                    std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / rate);
    }
    ostrel::WavWriter wav;
    if (!wav.open(path, 1, rate) || !wav.write(frames.data(), frames.size()) || !wav.close()) std::abort();
}

// The scratch folders, made once per process and removed at its end; quiet logs; the offline
// render's rate and reverb.
struct Scratch {
    std::filesystem::path root, project;

    Scratch() {
        root = scratch_folder("kelvane-project-fuzz-XXXXXX");
        project = root / "fuzz.kelvane";
        std::filesystem::create_directories(project / "samples");
        std::filesystem::create_directories(root / "resources" / "samples");
        write_short_sample((project / "samples" / "demo_bell.wav").string());
        resource_path = (root / "resources").string();
        auto quiet = [](const std::string&) {};
        ostrel::set_console_output_function(quiet);
        ostrel::set_warning_output_function(quiet);
        ostrel::set_error_output_function(quiet);
        benchmark.offline = true;
        audio_sample_rate = rate;
        install_sample_library_hooks();
        reverb = new Reverb();
    }
    // What a render leaves is released in the offline render's order: scene, library, reverb.
    ~Scratch() {
        root_room.clear();
        free_samplers(kelvane_samplers);
        delete reverb;
        reverb = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// Plays the open project for a few blocks; stops the run at the first sample that is not finite.
void render_checked() {
    static std::vector<float> left(block_frames), right(block_frames);
    playing = true;
    for (int b = 0; b < blocks; ++b) {
        unsigned long long timings[5] = {};
        kelvane_render_block(left.data(), right.data(), block_frames, rate, timings);
        for (uint32_t i = 0; i < block_frames; ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
                std::fprintf(stderr, "block %d frame %u: %g %g\n", b, i, left[i], right[i]);
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch& s = scratch();
    std::ofstream(s.project / "project.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (open_project(s.project.string())) render_checked();
    return 0;
}
