#include "framework/audio/sample_loading.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "framework/api/loading.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/miniaudio_wrappers.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

// The lower-cased text after the last '.' of the file name (not of the folders above it).
std::string file_extension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

SamplerT<float>* load_sample(const std::string& path, bool resample) {
    const std::vector<uint8_t> bytes = loadBytesFromFile(resolve_data_path(path), max_sample_file_bytes);
    if (bytes.empty()) {
        error("loadSample() failed: '", path, "'");
        return nullptr;
    }
    const std::string extension = file_extension(path);
    miniaudio::DecodedAudio decoded;
    if (extension == "wav") {
        decoded = miniaudio::decode_wav_memory(bytes.data(), bytes.size());
    } else if (extension == "mp3") {
        decoded = miniaudio::decode_mp3_memory(bytes.data(), bytes.size());
    } else {
        error("loadSample(): unsupported format '", extension, "': '", path, "'");
        return nullptr;
    }
    if (!decoded.samples || decoded.channels == 0 || decoded.sample_rate == 0) {
        error("loadSample(): decode failed: '", path, "'");
        return nullptr;
    }
    // A player counts frames in 32 bits.
    if (decoded.frames > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        error("loadSample(): sample too long (", decoded.frames, " frames): '", path, "'");
        return nullptr;
    }
    const size_t frames = static_cast<size_t>(decoded.frames);
    const size_t channels = decoded.channels;
    if (channels >= 2) warning("only mono samples are supported for sampler. using first channel only.");

    std::shared_ptr<float[]> first(new float[frames]);
    const float* source = decoded.samples.get();
    if (channels == 1) {
        std::copy_n(source, frames, first.get());
    } else {
        for (size_t i = 0; i < frames; ++i) first[i] = source[i * channels];
    }
    decoded.samples.reset();

    const uint32_t file_rate = decoded.sample_rate;
    uint32_t target_rate = file_rate;
    if (audio_device != nullptr) {
        target_rate = audio_device->sample_rate;
    } else if (resample) {
        // Only a caller that asked for the device's rate misses the device.
        warning("'", "loadSample", "' :: ", "no audio device available. using sample rate of the sample: ", file_rate,
                " Hz.");
    }
    auto* sampler = new SamplerT<float>(std::move(first), static_cast<int32_t>(frames), static_cast<float>(file_rate));
    if (resample && target_rate != file_rate) {
        console("'", "loadSample", "' :: ", "resampling sample from ", file_rate, " Hz to ", target_rate, " Hz.");
        sampler->resample(file_rate, target_rate);
    }
    return sampler;
}

}  // namespace

SamplerT<float>* loadSample(const std::string& path, bool resample) {
    try {
        return load_sample(path, resample);
    } catch (const std::bad_alloc&) {
        error("loadSample(): out of memory: '", path, "'");
        return nullptr;
    }
}

AudioFileReader* loadAudioStream(const std::string& path) {
    std::vector<uint8_t> bytes = loadBytesFromFile(resolve_data_path(path), max_sample_file_bytes);
    if (bytes.empty()) {
        error("loadAudioStream() failed: '", path, "'");
        return nullptr;
    }
    auto* handle = new AudioFileReader();
    bool opened = false;
    try {
        opened = handle->open_memory(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {  // the handle's own copy
    }
    if (!opened) {
        error("loadAudioStream(): open failed: '", path, "'");
        delete handle;
        return nullptr;
    }
    return handle;
}

}  // namespace ostrel
