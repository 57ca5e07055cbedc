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

// The first channel of a whole WAV or MP3 file held in memory (the memory must outlive it). Opening
// reads only the header, so that a caller can refuse a file by its rate or its length before a
// single sample is decoded; reading then decodes no more than it is allowed to.
class FirstChannelDecoder {
public:
    FirstChannelDecoder();
    ~FirstChannelDecoder();
    FirstChannelDecoder(const FirstChannelDecoder&) = delete;
    FirstChannelDecoder& operator=(const FirstChannelDecoder&) = delete;

    // False when the decoder refuses the data, or it declares no channel or a rate of 0.
    bool open(bool mp3, const void* data, size_t size);
    uint32_t channels() const;
    uint32_t sample_rate() const;
    // The frames the file holds: exact for an MP3 (its frame headers counted) and for uncompressed
    // WAV data (the header's count, limited to the bytes present); for compressed WAV data an upper
    // bound, since a cut or forged header may claim more than the bytes hold.
    uint64_t frame_count() const;
    bool frame_count_exact() const;
    // Decodes at most `max_frames` frames of the first channel into `first` (its earlier contents replaced,
    // its memory reused), the other channels dropped as they are read. `more` tells that the file holds
    // frames beyond them. Empty when nothing decodes.
    void read(uint64_t max_frames, std::vector<float>& first, bool& more);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Stream decoders behind the file reader's interface.
std::unique_ptr<AudioFileReader::Reader> make_wav_reader();
std::unique_ptr<AudioFileReader::Reader> make_mp3_reader();

// How far a linear resampling got.
enum class ResampleResult { ok, init_failed, estimate_failed, process_failed };

// Resamples interleaved float frames in one call; `out` holds the frames produced.
ResampleResult resample_linear_f32(const float* input, uint64_t frames, uint32_t input_rate, uint32_t output_rate,
                                   uint32_t channels, std::vector<float>& out);

}  // namespace ostrel::miniaudio
