#include "framework/audio/sample_loading.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "framework/api/bounded_read.h"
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

// A player over the decoded frames as they are, without copying them.
SamplerT<float>* player_over(std::vector<float>&& frames, float rate) {
    // A count that was only a bound may have reserved far more than the file held.
    if (frames.capacity() - frames.size() > frames.size() / 8) frames.shrink_to_fit();
    const auto length = static_cast<int32_t>(frames.size());
    auto owner = std::make_shared<std::vector<float>>(std::move(frames));
    return new SamplerT<float>(std::shared_ptr<const float[]>(owner, owner->data()), length, rate);
}

// Working memory larger than this is let go after its sample: one long sample does not pin its size for the
// rest of a run.
constexpr size_t kept_scratch_bytes = size_t(64) << 20;

void trim(SampleScratch& scratch) {
    if (scratch.bytes.capacity() > kept_scratch_bytes) std::vector<uint8_t>().swap(scratch.bytes);
    if (scratch.frames.capacity() * sizeof(float) > kept_scratch_bytes) std::vector<float>().swap(scratch.frames);
}

SamplerT<float>* load_sample(const std::string& path, const SampleLoadOptions& options, SampleScratch& scratch,
                             SampleRefusal& refusal) {
    refusal = SampleRefusal::failed;
    std::vector<uint8_t>& bytes = scratch.bytes;
    const std::string problem = read_file_bounded(resolve_data_path(path), max_sample_file_bytes, bytes);
    if (!problem.empty()) warning("loadSample(): could not read '", path, "': ", problem);
    if (bytes.empty()) {
        error("loadSample() failed: '", path, "'");
        return nullptr;
    }
    const std::string extension = file_extension(path);
    if (extension != "wav" && extension != "mp3") {
        error("loadSample(): unsupported format '", extension, "': '", path, "'");
        return nullptr;
    }
    // Only the header is read here: rate and length are judged before anything is decoded.
    miniaudio::FirstChannelDecoder decoder;
    if (!decoder.open(extension == "mp3", bytes.data(), bytes.size())) {
        error("loadSample(): decode failed: '", path, "'");
        return nullptr;
    }
    const uint32_t file_rate = decoder.sample_rate();
    if (file_rate < min_sample_file_rate || file_rate > max_sample_file_rate) {
        warning("loadSample(): refused '", path, "': a sample rate of ", file_rate, " Hz is outside the ",
                min_sample_file_rate, " to ", max_sample_file_rate, " Hz audio files use");
        refusal = SampleRefusal::rate;
        return nullptr;
    }
    if (decoder.channels() >= 2) warning("only mono samples are supported for sampler. using first channel only.");

    uint32_t target_rate = file_rate;
    if (options.resample && options.target_rate > 0) {
        target_rate = options.target_rate;
    } else if (options.resample && audio_device != nullptr) {
        target_rate = audio_device->sample_rate;
    } else if (options.resample) {
        // Only a caller that asked for the device's rate misses the device.
        warning("'", "loadSample", "' :: ", "no audio device available. using sample rate of the sample: ", file_rate,
                " Hz.");
    }

    // A player counts frames in 32 bits; the limit holds for the buffer as decoded and as resampled.
    const uint64_t most = std::min<uint64_t>(options.max_bytes / sizeof(float),
                                             static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    // Upsampled, fewer frames may be decoded than kept; a resampling that overshoots is caught after it.
    uint64_t decoded_most = most;
    if (target_rate > file_rate) decoded_most = (most * file_rate + target_rate - 1) / target_rate;
    auto too_large = [&] {
        error("loadSample(): '", path, "' would take more than ", most * sizeof(float), " bytes");
        refusal = SampleRefusal::too_large;
        return nullptr;
    };
    if (decoder.frame_count_exact() && decoder.frame_count() > decoded_most) return too_large();
    std::vector<float>& frames = scratch.frames;
    bool more = false;
    decoder.read(decoded_most, frames, more);
    if (more) return too_large();
    if (frames.empty()) {
        error("loadSample(): decode failed: '", path, "'");
        return nullptr;
    }

    std::unique_ptr<SamplerT<float>> sampler;
    if (target_rate == file_rate) {
        sampler.reset(player_over(std::move(frames), static_cast<float>(file_rate)));
    } else {
        console("'", "loadSample", "' :: ", "resampling sample from ", file_rate, " Hz to ", target_rate, " Hz.");
        // The player reads the working frames while it resamples them into a buffer of its own; the frames
        // stay for the next sample.
        const auto length = static_cast<int32_t>(frames.size());
        sampler = std::make_unique<SamplerT<float>>(
            std::shared_ptr<const float[]>(std::shared_ptr<const float[]>(), frames.data()), length,
            static_cast<float>(file_rate));
        // A resampling that failed keeps the file's rate, as it always did: the player then takes the frames.
        if (!sampler->resample(file_rate, target_rate))
            sampler.reset(player_over(std::move(frames), static_cast<float>(file_rate)));
        if (static_cast<uint64_t>(sampler->length) > most) return too_large();
    }
    refusal = SampleRefusal::none;
    return sampler.release();
}

}  // namespace

SamplerT<float>* loadSample(const std::string& path, bool resample) {
    SampleLoadOptions options;
    options.resample = resample;
    return loadSample(path, options);
}

SamplerT<float>* loadSample(const std::string& path, const SampleLoadOptions& options, SampleRefusal* refusal) {
    SampleRefusal why = SampleRefusal::failed;
    SamplerT<float>* sampler = nullptr;
    SampleScratch own;
    SampleScratch& scratch = options.scratch ? *options.scratch : own;
    try {
        sampler = load_sample(path, options, scratch, why);
    } catch (const std::bad_alloc&) {
        error("loadSample(): out of memory: '", path, "'");
        why = SampleRefusal::failed;
    }
    trim(scratch);
    if (refusal) *refusal = why;
    return sampler;
}

AudioFileReader* loadAudioStream(const std::string& path) {
    std::vector<uint8_t> bytes;
    const std::string problem = read_file_bounded(resolve_data_path(path), max_sample_file_bytes, bytes);
    if (!problem.empty()) warning("loadAudioStream(): could not read '", path, "': ", problem);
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
