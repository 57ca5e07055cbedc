// Loading whole WAV and MP3 files as playable samples or as frame-by-frame streams.
#pragma once

#include <string>

#include "framework/audio/audio_file_reader.h"
#include "framework/audio/sampler.h"

namespace ostrel {

// Decodes a ".wav" or ".mp3" file into a new player of its first channel, owned by the caller,
// resampled to the main audio unit's rate when asked; null on failure.
SamplerT<float>* loadSample(const std::string& path, bool resample);

// Opens a stream reader over an in-memory copy of the file, owned by the caller; null on failure.
AudioFileReader* loadAudioStream(const std::string& path);

}  // namespace ostrel
