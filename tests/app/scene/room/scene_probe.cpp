// Renders a scene document through the audio callback for the reference script:
//   scene_probe SCENE.json SECONDS [playing]
// 48 kHz, device buffers of 100 frames (chunks of 64 + 36), no reverb. Writes interleaved stereo
// 32-bit floats to standard output and "allocations N" (made inside the callback) to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/scene/audio_pass.h"
#include "framework/audio/audio_unit.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"
#include "tests/support/allocation_counter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scene_probe SCENE.json SECONDS [playing]\n");
        return 2;
    }
    constexpr uint32_t rate = 48000;
    constexpr uint32_t frames = 100;
    std::unique_ptr<ostrel::JSONObject> scene(ostrel::loadJSONObject(argv[1]));
    if (!scene) return 1;
    {
        std::lock_guard<std::mutex> lock(kelvane_mutex);
        if (!root_room.deserialize(*scene, KelvaneStateContext{rate, {}})) return 1;
        root_room.update_capacity();
        playing = argc > 3 && std::strcmp(argv[3], "playing") == 0;
    }
    kelvane_prepare_audio(frames);

    ostrel::AudioUnitInfo info;
    info.sample_rate = rate;
    info.buffer_size = frames;
    info.input_channels = 0;
    info.output_channels = 2;
    ostrel::PAudio audio(&info);
    audio.allocate_buffers();

    const auto buffers = static_cast<size_t>(std::atof(argv[2]) * rate / frames);
    std::vector<float> out;
    out.reserve(buffers * frames * 2);
    int allocations = 0;
    for (size_t b = 0; b < buffers; ++b) {
        {
            const kelvane_test::AllocationScope scope;
            audioEvent(audio);
            allocations += scope.count();
        }
        out.insert(out.end(), audio.output_buffer, audio.output_buffer + frames * 2);
    }
    std::fwrite(out.data(), sizeof(float), out.size(), stdout);
    std::fprintf(stderr, "allocations %d\n", allocations);
    return 0;
}
