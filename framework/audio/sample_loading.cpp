#include "framework/audio/sample_loading.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "framework/api/bounded_read.h"
#include "framework/api/loading.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/content_digest.h"
#include "framework/audio/miniaudio_wrappers.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace ostrel {

void (*sample_file_opened_hook)(const std::string& path) = nullptr;

namespace {

// The lower-cased text after the last '.' of the file name (not of the folders above it).
std::string file_extension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The player's frames. A count the file's bytes prove (uncompressed WAV data) is touched once when taken, so that
// its pages do not fault one by one inside the decoding and resampling; a count that is only a claim is taken
// without being touched: only the pages the decoder writes become resident, so a claim of more frames than the
// file gives costs address space, not memory.
class PlayerFrames {
public:
    PlayerFrames(uint64_t capacity, bool proven)
        : data_(static_cast<float*>(::operator new(static_cast<size_t>(capacity) * sizeof(float)))),
          capacity_(capacity) {
        if (proven) std::memset(data_, 0, static_cast<size_t>(capacity) * sizeof(float));
    }
    ~PlayerFrames() { ::operator delete(data_); }
    PlayerFrames(const PlayerFrames&) = delete;
    PlayerFrames& operator=(const PlayerFrames&) = delete;

    float* data() { return data_; }

    // A player that owns the first `length` frames.
    SamplerT<float>* player(uint64_t length, float rate) {
        // A count of twice the frames or more does not keep its room for the player's life: the frames move to
        // a block of their own, which with them takes no more than the room did.
        if (length <= capacity_ / 2) {
            auto* own = static_cast<float*>(::operator new(static_cast<size_t>(length) * sizeof(float)));
            std::memcpy(own, data_, static_cast<size_t>(length) * sizeof(float));
            ::operator delete(std::exchange(data_, own));
        }
        std::shared_ptr<const float[]> frames(std::exchange(data_, nullptr),
                                              [](const float* p) { ::operator delete(const_cast<float*>(p)); });
        return new SamplerT<float>(std::move(frames), static_cast<int32_t>(length), rate);
    }

private:
    float* data_;
    uint64_t capacity_;
};

// Frames decoded at a time on their way to the resampler.
constexpr uint64_t piece_frames = 16384;
static_assert(miniaudio::wav_read_piece_bytes + 2 * piece_frames * sizeof(float) + (uint64_t(256) << 10) <
                  sample_load_working_bytes,
              "the piece of the file, the pieces of frames (the decoder's block of up to 65535 channels among them) "
              "and the decoder fit the working memory a load counts");

// Working memory past its fixed size is let go after its sample: an MP3 does not pin its size for the rest of a
// run.
void trim(SampleScratch& scratch) {
    if (scratch.bytes.capacity() > miniaudio::wav_read_piece_bytes) std::vector<uint8_t>().swap(scratch.bytes);
    if (scratch.frames.capacity() > piece_frames) std::vector<float>().swap(scratch.frames);
}

SamplerT<float>* load_sample(const std::string& path, const SampleLoadOptions& options, SampleScratch& scratch,
                             SampleRefusal& refusal, SampleLoadReport& report) {
    refusal = SampleRefusal::failed;
    auto unreadable = [&](const std::string& why) -> SamplerT<float>* {
        if (!why.empty()) warning("loadSample(): could not read '", path, "': ", why);
        error("loadSample() failed: '", path, "'");
        return nullptr;
    };
    BoundedFile file;
    const std::string resolved = resolve_data_path(path);
    std::string problem = file.open(resolved, max_sample_file_bytes);
    if (!problem.empty()) return unreadable(problem);
    if (sample_file_opened_hook) sample_file_opened_hook(resolved);
    if (file.size() == 0) return unreadable(file.check_end());
    const std::string extension = file_extension(path);
    if (extension != "wav" && extension != "mp3") {
        error("loadSample(): unsupported format '", extension, "': '", path, "'");
        return nullptr;
    }
    const bool mp3 = extension == "mp3";
    auto too_large = [&]() -> SamplerT<float>* {
        error("loadSample(): '", path, "' would take more than ", options.max_bytes, " bytes");
        refusal = SampleRefusal::too_large;
        return nullptr;
    };
    // What the load holds besides the frames it keeps.
    const uint64_t working = sample_load_working_bytes + (mp3 ? file.size() : 0);
    if (working > options.max_bytes) return too_large();

    // Only the header is read here: rate and length are judged before anything is decoded. A WAV file is read
    // in pieces; an MP3, a tenth of its decoded size, is decoded from memory.
    miniaudio::FirstChannelDecoder decoder;
    ContentDigest digest;
    if (mp3) {
        problem = read_file_bounded(file, scratch.bytes);
        if (!problem.empty() || scratch.bytes.empty()) return unreadable(problem);
        if (options.digest) digest.update(scratch.bytes.data(), scratch.bytes.size());
    }
    if (!(mp3 ? decoder.open(true, scratch.bytes.data(), scratch.bytes.size())
              : decoder.open_wav(file, scratch.bytes, options.digest ? &digest : nullptr))) {
        if (decoder.read_error() != 0) return unreadable(std::strerror(decoder.read_error()));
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

    // A player counts frames in 32 bits; the frames kept and the working memory fit the limit together.
    const uint64_t most = std::min<uint64_t>((options.max_bytes - working) / sizeof(float),
                                             static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    // Resampled, more than this many frames decoded give more than `most`.
    const uint64_t decoded_most =
        target_rate == file_rate ? most : ((most + 1) * file_rate + target_rate - 1) / target_rate;
    const uint64_t count = decoder.count_frames(decoded_most);
    if (decoder.read_error() != 0) return unreadable(std::strerror(decoder.read_error()));
    if (count > decoded_most) return too_large();
    if (count == 0) {
        error("loadSample(): decode failed: '", path, "'");
        return nullptr;
    }

    uint64_t kept = count;
    miniaudio::MonoResampler resampler;
    bool resampling = target_rate != file_rate;
    if (resampling) {
        console("'", "loadSample", "' :: ", "resampling sample from ", file_rate, " Hz to ", target_rate, " Hz.");
        // A resampling that fails keeps the file's rate, as it always did.
        if (!resampler.init(file_rate, target_rate) ||
            !miniaudio::expected_resampled_frames(count, file_rate, target_rate, kept) || kept == 0) {
            error("loadSample(): could not resample '", path, "' to ", target_rate, " Hz. it keeps its rate of ",
                  file_rate, " Hz.");
            resampling = false;
            kept = count;
        }
    }
    if (kept > most) return too_large();

    // The player's buffer is taken once, at the size the header declares; the frames go straight into it, or
    // through a piece into the resampler.
    PlayerFrames frames(kept, decoder.frame_count_exact());
    uint64_t decoded = 0;
    uint64_t made = 0;
    std::vector<float>& piece = scratch.frames;
    if (resampling) piece.resize(piece_frames);
    while (decoded < count) {
        const uint64_t wanted = std::min(piece_frames, count - decoded);
        float* to = resampling ? piece.data() : frames.data() + decoded;
        const uint64_t got = decoder.read(to, wanted);
        decoded += got;
        if (resampling) made += resampler.process(piece.data(), got, frames.data() + made, kept - made);
        if (got < wanted) break;
    }
    if (decoder.read_error() != 0) return unreadable(std::strerror(decoder.read_error()));
    if (!mp3) {
        problem = file.check_end();
        if (!problem.empty()) return unreadable(problem);
    }
    uint64_t length = decoded;
    if (resampling) {
        // No more than one resampling of the whole decoded input gives.
        uint64_t expected = 0;
        miniaudio::expected_resampled_frames(decoded, file_rate, target_rate, expected);
        length = std::min(made, expected);
    }
    if (length == 0) {
        error("loadSample(): decode failed: '", path, "'");
        return nullptr;
    }
    SamplerT<float>* player = frames.player(length, static_cast<float>(resampling ? target_rate : file_rate));
    refusal = SampleRefusal::none;
    report.frames_declared = decoder.frames_declared();
    report.frames_decoded = decoded;
    report.file_bytes = file.size();
    report.file_end = mp3 ? scratch.bytes.size() : std::min(decoder.reads_ended(), file.size());
    report.file_now = file.size_now();
    // Measured against the file as it now stands: a read that came up short and was made good by the next one
    // took nothing from the player, and a header's "length unknown" is no count to fall short of.
    report.cut_short =
        report.file_end < report.file_now || (!mp3 && decoder.declares_frames() && decoded < report.frames_declared);
    if (options.digest) {
        report.digested = mp3 ? scratch.bytes.size() == file.size() : decoder.finish_digest();
        report.digest = digest.value();
    }
    return player;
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
    SampleLoadReport report;
    try {
        sampler = load_sample(path, options, scratch, why, report);
    } catch (const std::bad_alloc&) {
        error("loadSample(): out of memory: '", path, "'");
        why = SampleRefusal::failed;
    }
    trim(scratch);
    if (refusal) *refusal = why;
    if (options.report) *options.report = sampler ? report : SampleLoadReport{};
    return sampler;
}

SampleFileCheck check_sample_file(const std::string& path) {
    SampleFileCheck check;
    BoundedFile file;
    check.problem = file.open(resolve_data_path(path), max_sample_file_bytes);
    if (!check.problem.empty()) return check;
    if (file.size() == 0) {
        check.problem = "it is empty";
        return check;
    }
    if (file_extension(path) != "wav") return check;
    std::vector<uint8_t> buffer;
    miniaudio::FirstChannelDecoder decoder;
    if (!decoder.open_wav(file, buffer)) {
        check.header_read = false;
        check.problem = decoder.read_error() != 0 ? std::strerror(decoder.read_error()) : "its header cannot be read";
        return check;
    }
    const uint32_t rate = decoder.sample_rate();
    if (rate < min_sample_file_rate || rate > max_sample_file_rate) {
        check.problem = "a sample rate of " + std::to_string(rate) + " Hz is outside the " +
                        std::to_string(min_sample_file_rate) + " to " + std::to_string(max_sample_file_rate) +
                        " Hz audio files use";
    } else if (decoder.frame_count() == 0) {
        check.problem = decoder.declares_frames() ? "its header declares no frames" : "it holds no frames";
    } else if (decoder.holds_less_than_declared()) {
        check.cut_short = true;
        check.problem = decoder.frame_count_exact()
                            ? "it holds " + std::to_string(decoder.frame_count()) + " of the " +
                                  std::to_string(decoder.frames_declared()) + " frames its header declares"
                            : "it holds less data than its header declares";
    } else {
        check.problem = file.check_end();
    }
    return check;
}

std::string sample_file_digest(const std::string& path, uint64_t& digest) {
    digest = 0;
    BoundedFile file;
    std::string problem = file.open(resolve_data_path(path), max_sample_file_bytes);
    if (!problem.empty()) return problem;
    std::vector<uint8_t> piece(miniaudio::wav_read_piece_bytes);
    ContentDigest content;
    for (uint64_t at = 0; at < file.size();) {
        const int64_t got = file.read_at(at, piece.data(), piece.size());
        if (got < 0) return std::strerror(errno);
        if (got == 0) return "its reads ended at byte " + std::to_string(at) + " of " + std::to_string(file.size());
        content.update(piece.data(), static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    problem = file.check_end();
    if (problem.empty()) digest = content.value();
    return problem;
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
