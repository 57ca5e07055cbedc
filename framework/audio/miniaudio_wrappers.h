// The few miniaudio calls the framework makes, behind plain C++ signatures. miniaudio declares its
// WAV and MP3 codecs only in its implementation section, so they are reached through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/audio/audio_file_reader.h"

namespace ostrel::miniaudio {

// Interleaved float frames of a whole file decoded from memory; empty `samples` on failure and
// when the file holds no frames. A WAV header claiming more frames than the bytes hold gives the
// frames that are there.
struct DecodedAudio {
    std::unique_ptr<float, void (*)(float*)> samples{nullptr, [](float*) {}};
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint64_t frames = 0;
};

DecodedAudio decode_wav_memory(const void* data, size_t size);
DecodedAudio decode_mp3_memory(const void* data, size_t size);

// Stream decoders behind the file reader's interface.
std::unique_ptr<AudioFileReader::Reader> make_wav_reader();
std::unique_ptr<AudioFileReader::Reader> make_mp3_reader();

// How far a linear resampling got.
enum class ResampleResult { ok, init_failed, estimate_failed, process_failed };

// Resamples interleaved float frames in one call; `out` holds the frames produced.
ResampleResult resample_linear_f32(const float* input, uint64_t frames, uint32_t input_rate, uint32_t output_rate,
                                   uint32_t channels, std::vector<float>& out);

}  // namespace ostrel::miniaudio
