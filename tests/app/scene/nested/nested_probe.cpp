// Loads a room document whose samplers all play one sample, renders it through the audio
// callback and writes the room back:
//   nested_probe SCENE.json SAMPLE.f32 SECONDS OUT.json
// The sample is raw mono 32-bit floats at 48 kHz (the script converts its WAV with sox).
// 48 kHz, buffers of 100 frames, transport stopped (so the written phases stay those read). Standard output gets
// "allocations N", "frames N", "peak X" and "finite 0|1" (over both channels of the whole render).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/scene/audio_pass.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/sampler.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"
#include "tests/support/allocation_counter.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: nested_probe SCENE.json SAMPLE.wav SECONDS OUT.json\n");
        return 2;
    }
    constexpr uint32_t rate = 48000;
    constexpr uint32_t frames = 100;
    std::unique_ptr<ostrel::JSONObject> scene(ostrel::loadJSONObject(argv[1]));
    std::vector<float> raw;
    if (FILE* f = std::fopen(argv[2], "rb")) {
        float v;
        while (std::fread(&v, sizeof v, 1, f) == 1) raw.push_back(v);
        std::fclose(f);
    }
    if (!scene || raw.empty()) return 1;
    std::shared_ptr<float[]> frames_of_sample(new float[raw.size()]);
    std::copy(raw.begin(), raw.end(), frames_of_sample.get());
    auto sample =
        std::make_unique<ostrel::SamplerT<float>>(frames_of_sample, static_cast<int32_t>(raw.size()), float(rate));
    KelvaneStateContext context{rate, [&](const std::string& name) {
                                    auto* player = new ostrel::SamplerT<float>(sample->share());
                                    player->name = name;
                                    return player;
                                }};
    {
        std::lock_guard<std::mutex> lock(kelvane_mutex);
        if (!root_room.deserialize(*scene, context)) return 1;
        root_room.update_capacity();
        playing = false;
    }
    kelvane_prepare_audio(frames);

    ostrel::AudioUnitInfo info;
    info.sample_rate = rate;
    info.buffer_size = frames;
    info.input_channels = 0;
    info.output_channels = 2;
    ostrel::PAudio audio(&info);
    audio.allocate_buffers();

    const auto buffers = static_cast<size_t>(std::atof(argv[3]) * rate / frames);
    int allocations = 0;
    float peak = 0;
    bool finite = true;
    for (size_t b = 0; b < buffers; ++b) {
        {
            const kelvane_test::AllocationScope scope;
            audioEvent(audio);
            allocations += scope.count();
        }
        for (uint32_t i = 0; i < frames * 2; ++i) {
            const float v = audio.output_buffer[i];
            finite = finite && std::isfinite(v);
            peak = std::max(peak, std::fabs(v));
        }
    }
    ostrel::JSONObject out;
    {
        std::lock_guard<std::mutex> lock(kelvane_mutex);
        root_room.serialize(out);
    }
    if (!ostrel::saveJSONObject(&out, argv[4], 2)) return 1;
    std::printf("allocations %d\nframes %zu\npeak %g\nfinite %d\n", allocations, buffers * frames,
                static_cast<double>(peak), finite ? 1 : 0);
    return 0;
}
