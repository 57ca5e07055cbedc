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

// Writes 32-bit float WAV files frame by frame.
class WavWriter {
public:
    WavWriter();
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file (replacing one of the same name); false when it cannot be written.
    bool open(const std::string& path, uint32_t channels, uint32_t sample_rate);
    // Appends interleaved frames; returns the frames written.
    uint64_t write(const float* frames, uint64_t count);
    // Finishes the header and closes the file.
    void close();
    bool is_open() const { return open_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    bool open_ = false;
};

}  // namespace ostrel::miniaudio
