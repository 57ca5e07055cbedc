// A device unit as the framework hands it to the audio callback, for tests that call it themselves.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/audio/audio_unit.h"

namespace kelvane_test {

struct AudioUnit {
    ostrel::AudioUnitInfo info;
    std::unique_ptr<ostrel::PAudio> audio;

    AudioUnit(uint32_t frames, int channels, uint32_t rate = 48000) {
        info.sample_rate = rate;
        info.buffer_size = frames;
        info.input_channels = 0;
        info.output_channels = static_cast<int8_t>(channels);
        audio = std::make_unique<ostrel::PAudio>(&info);
        audio->allocate_buffers();
    }
    // One output sample of the last callback.
    float at(uint32_t frame, int channel) const {
        return audio
            ->output_buffer[frame * static_cast<uint32_t>(audio->output_channels) + static_cast<uint32_t>(channel)];
    }
};

}  // namespace kelvane_test
