#include "app/shell/offline_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/reverb.h"
#include "app/shell/allocation_counting.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/wav_writer.h"
#include "framework/console/console.h"

namespace {

// ceil(seconds × rate / frames) in single precision; nothing for a length that is not a
// positive finite number.
uint64_t block_count(float seconds, uint32_t rate, uint32_t frames) {
    const float blocks = std::ceil(seconds * static_cast<float>(rate) / static_cast<float>(frames));
    if (!std::isfinite(blocks) || blocks <= 0) return 0;
    return static_cast<uint64_t>(std::min(blocks, 1e15f));
}

// Releases what the render loaded, in shutdown's order (the process ends without shutdown): the
// scene, then the sample library its generators share, then the reverb.
struct RenderState {
    RenderState() {
        delete reverb;
        reverb = new Reverb();
    }
    ~RenderState() {
        root_room.clear();
        free_samplers(kelvane_samplers);
        delete reverb;
        reverb = nullptr;
    }
};

}  // namespace

int run_offline_render() {
    if (audio_sample_rate <= 0) audio_sample_rate = 44100;
    if (audio_buffer_size <= 0) audio_buffer_size = 1024;
    const auto rate = static_cast<uint32_t>(audio_sample_rate);
    const auto frames = static_cast<uint32_t>(audio_buffer_size);
    benchmark.enabled = true;
    benchmark.offline = true;
    benchmark.set_audio_config(frames, rate);
    benchmark.prepare();
    RenderState state;

    if (!open_project(benchmark.project)) {
        ostrel::error("cannot open '", benchmark.project, "' for the offline render");
        return 1;
    }
    root_room.update_capacity();

    const uint64_t blocks = block_count(benchmark.seconds, rate, frames);
    const std::string& out_path = benchmark.out_path;
    ostrel::WavWriter wav;
    if (!out_path.empty() && !wav.open(out_path, 2, rate, blocks * frames)) {
        ostrel::error("cannot write '", out_path, "'");
        return 1;
    }

    std::vector<float> left(frames, 0.0f), right(frames, 0.0f), interleaved(2 * static_cast<size_t>(frames), 0.0f);
    const uint64_t start = kelvane_now_ns();
    for (uint64_t b = 0; b < blocks; ++b) {
        unsigned long long splits[5] = {};
        const uint64_t block_start = kelvane_now_ns();
        kelvane_count_allocations = true;
        kelvane_render_block(left.data(), right.data(), frames, rate, splits);
        uint64_t stages[5];
        for (int i = 0; i < 5; ++i) stages[i] = splits[i] * 16;  // sampled on every 16th frame
        kelvane_count_allocations = false;
        benchmark.audio_block(block_start, 0, kelvane_now_ns() - block_start, stages, 0);
        if (wav.is_open()) {
            ostrel::merge_interleaved_stereo(left.data(), right.data(), interleaved.data(), frames);
            if (!wav.write(interleaved.data(), frames)) break;
        }
    }
    const double elapsed = static_cast<double>(kelvane_now_ns() - start) * 1e-9;

    if (!out_path.empty()) {
        // A failed write or header leaves a file that holds less than it should: that is no result.
        if (!wav.close()) {
            ostrel::error("cannot write '", out_path, "'");
            return 1;
        }
        ostrel::console("wrote '", out_path, "'");
    }
    const double seconds = benchmark.seconds;
    ostrel::console("rendered ", benchmark.seconds, " s in ", elapsed, " s ( ", elapsed > 0 ? seconds / elapsed : 0.0,
                    "x realtime )");
    benchmark.write_report();
    return 0;
}

void render_offline() { std::exit(run_offline_render()); }
