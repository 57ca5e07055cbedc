// Loading whole WAV and MP3 files as playable samples or as frame-by-frame streams.
#pragma once

#include <cstdint>
#include <string>

#include "framework/audio/audio_file_reader.h"
#include "framework/audio/sampler.h"

namespace ostrel {

// Sample files larger than this (1 GiB) are refused before they are read: decoded to floats they
// would take up to four times as much memory again.
inline constexpr uint64_t max_sample_file_bytes = uint64_t(1) << 30;

// Decodes a ".wav" or ".mp3" file into a new player of its first channel, owned by the caller,
// resampled to the main audio unit's rate when asked; null on failure, running out of memory included.
SamplerT<float>* loadSample(const std::string& path, bool resample);

// Opens a stream reader over an in-memory copy of the file, owned by the caller; null on failure.
AudioFileReader* loadAudioStream(const std::string& path);

}  // namespace ostrel
