// Loading whole WAV and MP3 files as playable samples or as frame-by-frame streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/audio/audio_file_reader.h"
#include "framework/audio/sampler.h"

namespace ostrel {

// Sample files larger than this (1 GiB) are refused before they are read: decoded to floats they
// would take up to four times as much memory again.
inline constexpr uint64_t max_sample_file_bytes = uint64_t(1) << 30;

// The sample rates audio files use, from the 4000 Hz of old voice recordings (below telephony's
// 8000 Hz and the 5512 Hz of early multimedia) to the 384000 Hz of high-resolution recording, which
// is also the most the WAV decoder reads. A file declaring a rate outside is refused: resampled to
// the device's rate, a 1 Hz file of a few kilobytes would ask for gigabytes.
inline constexpr uint32_t min_sample_file_rate = 4000;
inline constexpr uint32_t max_sample_file_rate = 384000;

// What a sample's load may hold by default, its player's buffer and its working memory together: 2 GiB, some
// three hours of mono sound at 48 kHz.
inline constexpr uint64_t max_sample_bytes = uint64_t(2) << 30;

// What a load holds beyond the frames it keeps, at most: its piece of a WAV file, the frames on their way to the
// resampler, the decoder. An MP3 is decoded from memory, so its load holds the file as well.
inline constexpr uint64_t sample_load_working_bytes = uint64_t(1) << 20;

// Memory that a run of loads passes from one to the next: the piece of the file being read (or an MP3 whole) and
// the decoded frames before they are resampled. Reused, it spares each sample the allocator's fresh pages for
// them; what an MP3 took is let go after it.
struct SampleScratch {
    std::vector<uint8_t> bytes;
    std::vector<float> frames;
};

// How much of its file a load got (see SampleLoadOptions::report).
struct SampleLoadReport {
    // The player holds fewer frames than the file, as it stands when the load ends, holds: a WAV gave fewer
    // frames than its header declares (cut at rest, or while it loaded), or the reads of the file, whatever its
    // format, ended before its end (a file system answering short). A file whose header declares no length (a
    // streaming writer's "length unknown") holds what its bytes hold; one cut while it loaded holds what is left;
    // a read that came up short and was made good by the next is no cut. An MP3 that decodes fewer frames than
    // the scan of its frame headers claims is not cut short by that alone: the scan's count is a claim.
    bool cut_short = false;
    // The frames the header declares (for an MP3, what the scan claims; 0 where a WAV's header declares none) and
    // the frames decoded, both at the file's rate, before any resampling.
    uint64_t frames_declared = 0;
    uint64_t frames_decoded = 0;
    // The file's size when it was opened, where its reads found it ending (that size when none did), and its size
    // when the load ended.
    uint64_t file_bytes = 0;
    uint64_t file_end = 0;
    uint64_t file_now = 0;
    // With SampleLoadOptions::digest: whether every byte of the file was read, and the digest (ContentDigest) of
    // them as they were read.
    bool digested = false;
    uint64_t digest = 0;
};

// How a sample is to be loaded.
struct SampleLoadOptions {
    // Converts the sample to `target_rate`, or, when that is 0, to the main audio unit's rate.
    bool resample = true;
    uint32_t target_rate = 0;
    // The most the load may hold at its peak: the player's buffer as kept (resampled, when it is) and the working
    // memory the load needs besides (see sample_load_working_bytes). A file that would need more is refused
    // before more than that is decoded.
    uint64_t max_bytes = max_sample_bytes;
    // Working memory to reuse (not owned); null: the load makes its own.
    SampleScratch* scratch = nullptr;
    // Filled in, when given, by every load: all zero unless a player comes back.
    SampleLoadReport* report = nullptr;
    // Keeps in the report a digest of the file's bytes as the load read them, so that whether the file still
    // holds them can be told later where its times cannot tell (see sample_file_digest).
    bool digest = false;
};

// Why loadSample gave no player.
enum class SampleRefusal {
    none,
    failed,     // unreadable, of another format, undecodable, or out of memory
    rate,       // a sample rate outside min_sample_file_rate .. max_sample_file_rate
    too_large,  // more than SampleLoadOptions::max_bytes at its peak
};

// Decodes a ".wav" or ".mp3" file into a new player of its first channel, owned by the caller,
// resampled to the main audio unit's rate when asked; null on failure, running out of memory included. A WAV
// file is read in pieces, and the frames are resampled as they are decoded, so that a load holds the frames it
// keeps and little more. The frame count a header gives is taken as a claim, not a size to fill: the player's
// buffer takes memory only as frames are written to it.
SamplerT<float>* loadSample(const std::string& path, bool resample);
// The same with every choice spelled out; `refusal` (when given) tells why no player came back.
SamplerT<float>* loadSample(const std::string& path, const SampleLoadOptions& options,
                            SampleRefusal* refusal = nullptr);

// Called, when set, with the path a sample's file was opened by (a data path resolved) as soon as it is open and
// its size taken, before any of it is read: tests cut or rewrite the file there, as another program may while a
// sample loads.
extern void (*sample_file_opened_hook)(const std::string& path);

// What a sample file's header and size tell, without decoding a frame, of whether loadSample gives all of it.
struct SampleFileCheck {
    // Why a load would not give the whole file ("its header declares no frames", "it holds 1200 of the 48000
    // frames its header declares", the system's error text); "" when it would. An MP3 declares no length: it is
    // only opened.
    std::string problem;
    // Whether that is that the file holds less than its header declares.
    bool cut_short = false;
    // Whether a WAV's header could be read at all.
    bool header_read = true;
};
SampleFileCheck check_sample_file(const std::string& path);

// The digest of the whole file at `path` as SampleLoadOptions::digest keeps it; "" when every byte was read,
// otherwise why not.
std::string sample_file_digest(const std::string& path, uint64_t& digest);

// Opens a stream reader over an in-memory copy of the file, owned by the caller; null on failure.
AudioFileReader* loadAudioStream(const std::string& path);

}  // namespace ostrel
