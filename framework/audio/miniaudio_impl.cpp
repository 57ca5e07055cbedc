// The one translation unit that compiles miniaudio: its resampler and its WAV and MP3 codecs.
// SDL is the audio back end, so miniaudio's own device, engine and graph code stays out.
// It is compiled with -fwrapv (see CMakeLists.txt): dr_wav's ADPCM decoders overflow signed
// integers on forged headers, and wrapping makes that defined (the samples are garbage, as the
// file is).
#define MA_NO_DEVICE_IO
#define MA_NO_ENGINE
#define MA_NO_RESOURCE_MANAGER
#define MA_NO_NODE_GRAPH
#define MA_NO_GENERATION
#define MA_NO_FLAC
#define MA_NO_THREADING
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "framework/audio/content_digest.h"
#include "framework/audio/miniaudio_wrappers.h"

namespace ostrel {

// Widens a frame count the caller gave as a signed number; negative asks for nothing.
static ma_uint64 frame_count(int64_t frames) { return frames > 0 ? static_cast<ma_uint64>(frames) : 0; }

// Reads float frames. dr_wav keeps its ADPCM state after it stopped on a broken block header, and
// a further decode would index its tables with that header's values; its own float conversion
// decodes on after a short read. So ADPCM is read here in chunks of 16-bit frames, and a short
// read stops everything (`broken`, when frames were left).
static ma_uint64 read_f32(ma_dr_wav& wav, ma_uint64 frames, float* out, bool& broken) {
    if (wav.translatedFormatTag != MA_DR_WAVE_FORMAT_ADPCM && wav.translatedFormatTag != MA_DR_WAVE_FORMAT_DVI_ADPCM) {
        const ma_uint64 got = ma_dr_wav_read_pcm_frames_f32(&wav, frames, out);
        broken = got < frames && wav.readCursorInPCMFrames < wav.totalPCMFrameCount;
        return got;
    }
    ma_int16 chunk[2048];
    if (wav.channels == 0 || wav.channels > 2048) return 0;
    const ma_uint64 per_chunk = 2048 / wav.channels;
    ma_uint64 total = 0;
    while (total < frames) {
        const ma_uint64 wanted = std::min(per_chunk, frames - total);
        const ma_uint64 got = ma_dr_wav_read_pcm_frames_s16(&wav, wanted, chunk);
        for (ma_uint64 i = 0; i < got * wav.channels; ++i) out[total * wav.channels + i] = chunk[i] / 32768.0f;
        total += got;
        if (got < wanted) {
            broken = wav.readCursorInPCMFrames < wav.totalPCMFrameCount;
            break;
        }
    }
    return total;
}

// How one container dr_wav accepts lays out its chunks.
struct ContainerLayout {
    size_t first_chunk;   // offset of the first chunk header
    size_t header_bytes;  // id and size field
    size_t id_bytes;
    bool big_endian;
    bool size_counts_header;  // W64 sizes include the chunk's own header
    size_t alignment;
    const uint8_t* data_id;
};

static const uint8_t riff_data_id[4] = {'d', 'a', 't', 'a'};
static const uint8_t aiff_data_id[4] = {'S', 'S', 'N', 'D'};
static const uint8_t w64_riff_guid[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                          0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
static const uint8_t w64_data_guid[16] = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11,
                                          0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// The layout of the container the first bytes announce; false for anything dr_wav does not read.
static bool container_layout(const uint8_t* bytes, size_t size, ContainerLayout& layout) {
    if (size < 12) return false;
    if (std::memcmp(bytes, "RIFF", 4) == 0 || std::memcmp(bytes, "RF64", 4) == 0) {
        layout = {12, 8, 4, false, false, 2, riff_data_id};
    } else if (std::memcmp(bytes, "RIFX", 4) == 0) {
        layout = {12, 8, 4, true, false, 2, riff_data_id};
    } else if (std::memcmp(bytes, "FORM", 4) == 0) {
        layout = {12, 8, 4, true, false, 2, aiff_data_id};
    } else if (size >= 16 && std::memcmp(bytes, w64_riff_guid, 16) == 0) {
        layout = {40, 24, 16, false, true, 8, w64_data_guid};
    } else {
        return false;
    }
    return true;
}

static uint64_t read_size(const uint8_t* h, size_t bytes, bool big_endian) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t(h[big_endian ? bytes - 1 - i : i]) << (8 * i);
    return value;
}

// Where a WAV decoder reads its file: bytes in memory, or a file read in pieces through a buffer, so that a
// long file is never held whole beside its frames. It reads and seeks as dr_wav's own memory stream does, so
// both decode alike.
struct ByteSource {
    const uint8_t* memory = nullptr;
    BoundedFile* file = nullptr;
    std::vector<uint8_t>* buffer = nullptr;
    uint64_t size = 0;
    uint64_t cursor = 0;  // dr_wav's position
    uint64_t buffered_at = 0;
    size_t buffered = 0;
    int error = 0;  // errno of a read that failed; nothing is read after it
    // Where the first read that gave the decoder fewer bytes than it asked for ended (at the end of the file too);
    // none while every read gave all.
    uint64_t ended_at = UINT64_MAX;
    // The file's bytes [0, digested) as they were read, in order; null when no digest is kept. Bytes the decoder
    // skips (chunks before its data) are read for it on the way.
    ContentDigest* digest = nullptr;
    uint64_t digested = 0;

    // Up to `count` bytes at `offset`; fewer at the end of the file or after a failed read.
    size_t read_at(uint64_t offset, void* to, size_t count) {
        const size_t asked = count;
        const size_t done = read_within(offset, to, count);
        if (done < asked) ended_at = std::min(ended_at, offset + done);
        return done;
    }

    size_t read_within(uint64_t offset, void* to, size_t count) {
        if (offset >= size) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
        if (memory != nullptr) {
            std::memcpy(to, memory + offset, count);
            return count;
        }
        auto* out = static_cast<uint8_t*>(to);
        size_t done = 0;
        while (done < count && error == 0) {
            const uint64_t at = offset + done;
            if (at >= buffered_at && at - buffered_at < buffered) {
                const size_t n = std::min(count - done, static_cast<size_t>(buffered_at + buffered - at));
                std::memcpy(out + done, buffer->data() + (at - buffered_at), n);
                done += n;
                continue;
            }
            digest_up_to(at);
            // A read as large as the buffer goes straight to its place.
            const bool direct = count - done >= buffer->size();
            uint8_t* into = direct ? out + done : buffer->data();
            const int64_t got =
                direct ? file->read_at(at, into, count - done) : file->read_at(at, into, buffer->size());
            if (got < 0) error = errno != 0 ? errno : EIO;
            if (got <= 0) break;
            take(at, into, static_cast<size_t>(got));
            if (direct) {
                done += static_cast<size_t>(got);
                break;
            }
            buffered_at = at;
            buffered = static_cast<size_t>(got);
        }
        return done;
    }

    // Adds what a read put at `bytes`, from the file's byte `at`, where it goes on from what the digest holds.
    void take(uint64_t at, const uint8_t* bytes, size_t n) {
        if (digest == nullptr || at > digested || at + n <= digested) return;
        const size_t skip = static_cast<size_t>(digested - at);
        digest->update(bytes + skip, n - skip);
        digested = at + n;
    }

    // Reads into the digest the bytes up to `to` that it lacks, through the buffer; a read that fails or ends
    // there ends the digest, not the decoding.
    void digest_up_to(uint64_t to) {
        if (digest == nullptr || digested >= to) return;
        buffered = 0;
        while (digested < to) {
            const int64_t got =
                file->read_at(digested, buffer->data(), std::min<uint64_t>(buffer->size(), to - digested));
            if (got <= 0) {
                digest = nullptr;
                return;
            }
            take(digested, buffer->data(), static_cast<size_t>(got));
        }
    }
};

static size_t source_read(void* user, void* out, size_t bytes) {
    auto& source = *static_cast<ByteSource*>(user);
    const size_t got = source.read_at(source.cursor, out, bytes);
    source.cursor += got;
    return got;
}

static ma_bool32 source_seek(void* user, int offset, ma_dr_wav_seek_origin origin) {
    auto& source = *static_cast<ByteSource*>(user);
    const int64_t from = origin == ma_dr_wav_seek_origin_current ? static_cast<int64_t>(source.cursor) : 0;
    const int64_t to = from + offset;
    if (to < 0 || static_cast<uint64_t>(to) > source.size) return MA_FALSE;
    source.cursor = static_cast<uint64_t>(to);
    return MA_TRUE;
}

// Whether every chunk of a RIFF, RIFX, RF64, W64 or AIFF file up to its data fits in the bytes.
// dr_wav seeks past chunks with a signed 32-bit offset, and its W64 size arithmetic wraps below the
// header size, so a forged size can send it back over the same chunk forever. The data chunk may
// run past the end: a cut file keeps the frames it has.
static bool wav_chunks_fit(ByteSource& source) {
    uint8_t head[16];
    ContainerLayout layout{};
    if (!container_layout(head, source.read_at(0, head, sizeof head), layout)) return true;  // dr_wav refuses these
    const uint64_t size = source.size;
    for (uint64_t offset = layout.first_chunk; offset <= size && size - offset >= layout.header_bytes;) {
        uint8_t header[24];
        if (source.read_at(offset, header, layout.header_bytes) != layout.header_bytes) return false;
        if (std::memcmp(header, layout.data_id, layout.id_bytes) == 0) return true;
        uint64_t chunk = read_size(header + layout.id_bytes, layout.header_bytes - layout.id_bytes, layout.big_endian);
        if (layout.size_counts_header) {
            if (chunk < layout.header_bytes) return false;
            chunk -= layout.header_bytes;
        }
        if (chunk > size - offset - layout.header_bytes) return false;
        offset += layout.header_bytes + chunk;
        if (chunk % layout.alignment != 0) offset += layout.alignment - chunk % layout.alignment;
    }
    return true;
}

// Whether dr_wav can turn the opened file's samples into floats. Big-endian containers (RIFX,
// AIFF) byte-swap every sample, which dr_wav can do only for 1, 2, 3, 4 and 8 bytes; other sizes
// stop on an assertion, or decode garbage without one.
static bool sample_size_supported(const ma_dr_wav& wav) {
    if (wav.translatedFormatTag == MA_DR_WAVE_FORMAT_ADPCM || wav.translatedFormatTag == MA_DR_WAVE_FORMAT_DVI_ADPCM) {
        return true;
    }
    if (wav.channels == 0) return false;
    const uint32_t frame_bytes = ma_dr_wav_get_bytes_per_pcm_frame(const_cast<ma_dr_wav*>(&wav));
    if (frame_bytes == 0 || frame_bytes % wav.channels != 0) return false;
    const uint32_t sample_bytes = frame_bytes / wav.channels;
    if (wav.container != ma_dr_wav_container_rifx && wav.container != ma_dr_wav_container_aiff) return true;
    return sample_bytes == 1 || sample_bytes == 2 || sample_bytes == 3 || sample_bytes == 4 || sample_bytes == 8;
}

static bool is_adpcm(const ma_dr_wav& wav) {
    return wav.translatedFormatTag == MA_DR_WAVE_FORMAT_ADPCM || wav.translatedFormatTag == MA_DR_WAVE_FORMAT_DVI_ADPCM;
}

// Whether the data size is one a streaming writer puts in a RIFF header while it cannot know the length, writing
// into a pipe, and never mends: sox's (the most whole blocks below 0x7FFFF000) or arecord's (0x80000000). No
// sample file of at most 1 GiB holds that much: the file holds what it holds.
static bool length_unknown(const ma_dr_wav& wav) {
    if (wav.container != ma_dr_wav_container_riff) return false;
    const uint64_t size = wav.dataChunkDataSize;
    const uint64_t align = wav.fmt.blockAlign;
    return size == 0x80000000u || (align > 0 && size == 0x7FFFF000u / align * align);
}

// The frames the header declares, counted as dr_wav counts them but without its wrap below zero; false when it
// declares none: a length unknown, or ADPCM blocks too small to hold their own headers.
static bool declared_frames(const ma_dr_wav& wav, uint64_t& frames) {
    frames = 0;
    if (length_unknown(wav)) return false;
    if (!is_adpcm(wav)) {
        frames = wav.totalPCMFrameCount;
        return true;
    }
    const bool dvi = wav.translatedFormatTag == MA_DR_WAVE_FORMAT_DVI_ADPCM;
    const uint64_t size = wav.dataChunkDataSize;
    const uint64_t align = wav.fmt.blockAlign;
    const uint64_t channels = wav.channels;
    if (align == 0 || channels == 0) return false;
    const uint64_t blocks = size / align + (size % align != 0);
    const uint64_t header = (dvi ? 4 : 6) * channels;
    // dr_wav's own arithmetic; a count that differs from it came from a fact chunk, and is declared as it stands.
    const uint64_t counted = (size - blocks * header) * 2 / channels + (dvi ? blocks : 0);
    if (wav.totalPCMFrameCount != counted) {
        frames = wav.totalPCMFrameCount;
        return true;
    }
    if (blocks > size / header) return false;
    frames = counted;
    return true;
}

// The frames of uncompressed data that `file_size` bytes of the file hold, whatever the header declares.
static uint64_t frames_present(const ma_dr_wav& wav, uint64_t file_size) {
    const uint64_t frame_bytes = ma_dr_wav_get_bytes_per_pcm_frame(const_cast<ma_dr_wav*>(&wav));
    const uint64_t data = file_size > wav.dataChunkDataPos ? file_size - wav.dataChunkDataPos : 0;
    return frame_bytes == 0 ? 0 : data / frame_bytes;
}

// The frames a stream reader counts: what the header declares; where it declares none, what uncompressed data
// holds, and 0 for compressed data, which only decoding tells.
static uint64_t stream_frames(const ma_dr_wav& wav, uint64_t file_size) {
    uint64_t frames = 0;
    if (declared_frames(wav, frames)) return frames;
    return is_adpcm(wav) ? 0 : frames_present(wav, file_size);
}

// Opens dr_wav over the source, from its first byte, when the file's layout and sample size are safe to decode.
static bool open_wav_source(ma_dr_wav& wav, ByteSource& source) {
    source.cursor = 0;
    if (!wav_chunks_fit(source) || !ma_dr_wav_init(&wav, source_read, source_seek, &source, nullptr)) return false;
    if (sample_size_supported(wav)) return true;
    ma_dr_wav_uninit(&wav);
    return false;
}

// The same over memory.
static bool open_wav_memory(ma_dr_wav& wav, const void* data, size_t size) {
    if (data == nullptr || size == 0) return false;
    ByteSource source;
    source.memory = static_cast<const uint8_t*>(data);
    source.size = size;
    if (!wav_chunks_fit(source) || !ma_dr_wav_init_memory(&wav, data, size, nullptr)) return false;
    if (sample_size_supported(wav)) return true;
    ma_dr_wav_uninit(&wav);
    return false;
}

// A read that stops short of the end ends the stream; seeking or rewinding after that starts from
// a fresh decoder.
class AudioFileReader::WAVReader : public AudioFileReader::Reader {
public:
    bool open(const std::string& path) override {
        path_ = path;
        data_ = nullptr;
        return init();
    }
    bool open_memory(const void* data, size_t size) override {
        data_ = data;
        size_ = size;
        return init();
    }
    void close() override {
        if (open_) ma_dr_wav_uninit(&decoder_);
        open_ = false;
    }
    uint64_t read(int64_t frames, float* output) override {
        if (output == nullptr || broken_ || !open_) return 0;
        return read_f32(decoder_, frame_count(frames), output, broken_);
    }
    bool rewind() override { return seek(0); }
    bool seek(int64_t frame) override {
        if (frame < 0 || !open_) return false;
        if (broken_) {
            close();
            if (!init()) return false;
        }
        if (ma_dr_wav_seek_to_pcm_frame(&decoder_, static_cast<ma_uint64>(frame))) return true;
        broken_ = true;
        return false;
    }
    int get_channels() override { return decoder_.channels; }
    int64_t get_frame_count() override {
        if (!open_) return 0;
        uint64_t file_size = size_;
        if (data_ == nullptr) {
            std::error_code ec;
            file_size = std::filesystem::file_size(path_, ec);
            if (ec) file_size = 0;
        }
        return static_cast<int64_t>(std::min<uint64_t>(stream_frames(decoder_, file_size), INT64_MAX));
    }
    int64_t get_current_frame() override { return static_cast<int64_t>(decoder_.readCursorInPCMFrames); }
    bool is_end() override { return broken_ || decoder_.readCursorInPCMFrames >= decoder_.totalPCMFrameCount; }
    int get_sample_rate() override { return static_cast<int>(decoder_.sampleRate); }

private:
    bool init() {
        broken_ = false;
        if (data_ != nullptr) {
            open_ = open_wav_memory(decoder_, data_, size_);
        } else {
            open_ = ma_dr_wav_init_file(&decoder_, path_.c_str(), nullptr);
            if (open_ && !sample_size_supported(decoder_)) close();
        }
        return open_;
    }

    ma_dr_wav decoder_{};
    const void* data_ = nullptr;
    size_t size_ = 0;
    std::string path_;
    bool open_ = false;
    bool broken_ = false;
};

class AudioFileReader::MP3Reader : public AudioFileReader::Reader {
public:
    bool open(const std::string& path) override {
        if (!ma_dr_mp3_init_file(&decoder_, path.c_str(), nullptr)) return false;
        total_frames = static_cast<int64_t>(ma_dr_mp3_get_pcm_frame_count(&decoder_));
        return true;
    }
    bool open_memory(const void* data, size_t size) override {
        if (!ma_dr_mp3_init_memory(&decoder_, data, size, nullptr)) return false;
        total_frames = static_cast<int64_t>(ma_dr_mp3_get_pcm_frame_count(&decoder_));
        return true;
    }
    void close() override { ma_dr_mp3_uninit(&decoder_); }
    uint64_t read(int64_t frames, float* output) override {
        if (output == nullptr) return 0;
        return ma_dr_mp3_read_pcm_frames_f32(&decoder_, frame_count(frames), output);
    }
    bool rewind() override { return ma_dr_mp3_seek_to_pcm_frame(&decoder_, 0); }
    bool seek(int64_t frame) override { return frame >= 0 && ma_dr_mp3_seek_to_pcm_frame(&decoder_, frame); }
    int get_channels() override { return static_cast<int>(decoder_.channels); }
    int64_t get_frame_count() override { return total_frames; }
    int64_t get_current_frame() override { return static_cast<int64_t>(decoder_.currentPCMFrame); }
    bool is_end() override { return decoder_.atEnd; }
    int get_sample_rate() override { return static_cast<int>(decoder_.sampleRate); }

    int64_t total_frames = 0;

private:
    ma_dr_mp3 decoder_{};
};

namespace miniaudio {

// What a scan of an MP3's frame headers claims, counted as ma_dr_mp3_get_pcm_frame_count counts it but by a
// decoder of its own, so that the one that reads is not sent back to the start: the frames of every frame found,
// and of the layer III ones alone. The scan checks a layer III frame's side information and bit reservoir as the
// decoder does; a layer I or II frame it credits unread, however little data it holds.
static void scan_mp3_frames(const uint8_t* data, size_t size, uint64_t& frames, uint64_t& layer3_frames) {
    ma_dr_mp3dec scanner{};
    ma_dr_mp3dec_init(&scanner);
    frames = 0;
    layer3_frames = 0;
    for (size_t at = 0; at < size;) {
        ma_dr_mp3dec_frame_info info{};
        const int left = static_cast<int>(std::min<size_t>(size - at, std::numeric_limits<int>::max()));
        const int got = ma_dr_mp3dec_decode_frame(&scanner, data + at, left, nullptr, &info);
        if (got <= 0 && info.frame_bytes <= 0) break;
        if (got > 0) frames += static_cast<uint64_t>(got);
        if (got > 0 && info.layer == 3) layer3_frames += static_cast<uint64_t>(got);
        at += static_cast<size_t>(info.frame_bytes);
    }
}

struct FirstChannelDecoder::State {
    bool mp3 = false;
    bool open = false;
    ma_dr_wav wav{};
    ma_dr_mp3 mp3_decoder{};
    // The MP3 decoder as it opened, at its first frame. Over memory it holds nothing but itself, so copying it
    // back starts the decoding again without a second walk over frames that do not decode before that one.
    ma_dr_mp3 mp3_first{};
    ByteSource source;
    uint64_t mp3_frames = 0;         // what the scan claims
    uint64_t mp3_layer3_frames = 0;  // of which its layer III frames, as they decode
    bool broken = false;             // a WAV read stopped at a broken block: nothing follows
    std::vector<float> block;        // whole frames of a file of several channels
};

FirstChannelDecoder::FirstChannelDecoder() : state_(std::make_unique<State>()) {}

FirstChannelDecoder::~FirstChannelDecoder() {
    if (!state_->open) return;
    if (state_->mp3) {
        ma_dr_mp3_uninit(&state_->mp3_decoder);
    } else {
        ma_dr_wav_uninit(&state_->wav);
    }
}

bool FirstChannelDecoder::open(bool mp3, const void* data, size_t size) {
    State& s = *state_;
    if (s.open || data == nullptr || size == 0) return false;
    s.mp3 = mp3;
    s.source.memory = static_cast<const uint8_t*>(data);
    s.source.size = size;
    if (mp3) {
        if (!ma_dr_mp3_init_memory(&s.mp3_decoder, data, size, nullptr)) return false;
        s.open = true;
        // Only the frame headers are read: no sample is decoded. The decoder stays at its first frame: reading
        // from there gives what reading from the start does, and spares a second walk over frames that do not
        // decode.
        scan_mp3_frames(s.source.memory, size, s.mp3_frames, s.mp3_layer3_frames);
        s.mp3_first = s.mp3_decoder;
    } else {
        if (!open_wav_source(s.wav, s.source)) return false;
        s.open = true;
    }
    return channels() > 0 && sample_rate() > 0;
}

bool FirstChannelDecoder::open_wav(BoundedFile& file, std::vector<uint8_t>& buffer, ContentDigest* digest) {
    State& s = *state_;
    if (s.open) return false;
    buffer.resize(wav_read_piece_bytes);
    s.source.file = &file;
    s.source.buffer = &buffer;
    s.source.size = file.size();
    s.source.digest = digest;
    if (!open_wav_source(s.wav, s.source)) return false;
    s.open = true;
    return channels() > 0 && sample_rate() > 0;
}

uint32_t FirstChannelDecoder::channels() const {
    return state_->mp3 ? state_->mp3_decoder.channels : state_->wav.channels;
}

uint32_t FirstChannelDecoder::sample_rate() const {
    return state_->mp3 ? state_->mp3_decoder.sampleRate : state_->wav.sampleRate;
}

bool FirstChannelDecoder::frame_count_exact() const { return !state_->mp3 && !is_adpcm(state_->wav); }

bool FirstChannelDecoder::declares_frames() const {
    uint64_t frames = 0;
    return state_->open && !state_->mp3 && declared_frames(state_->wav, frames);
}

uint64_t FirstChannelDecoder::frames_declared() const {
    const State& s = *state_;
    if (!s.open) return 0;
    if (s.mp3) return s.mp3_frames;
    uint64_t frames = 0;
    declared_frames(s.wav, frames);
    return frames;
}

uint64_t FirstChannelDecoder::frame_count() const {
    const State& s = *state_;
    if (!s.open) return 0;
    if (s.mp3) return s.mp3_frames;
    const uint64_t channels = s.wav.channels;
    if (channels == 0) return 0;
    uint64_t declared = 0;
    const bool declares = declared_frames(s.wav, declared);
    // No compressed format packs more than two samples into a byte.
    const uint64_t held =
        frame_count_exact() ? frames_present(s.wav, s.source.size) : (4 * s.source.size) / channels + 16;
    return declares ? std::min(declared, held) : held;
}

bool FirstChannelDecoder::holds_less_than_declared() const {
    const State& s = *state_;
    uint64_t declared = 0;
    if (!s.open || s.mp3 || !declared_frames(s.wav, declared)) return false;
    if (frame_count_exact()) return frames_present(s.wav, s.source.size) < declared;
    const uint64_t data = s.source.size > s.wav.dataChunkDataPos ? s.source.size - s.wav.dataChunkDataPos : 0;
    return data < s.wav.dataChunkDataSize;
}

uint64_t FirstChannelDecoder::reads_ended() const { return state_->source.ended_at; }

bool FirstChannelDecoder::finish_digest() {
    ByteSource& source = state_->source;
    if (source.file == nullptr || source.error != 0) return false;
    source.digest_up_to(source.size);
    return source.digest != nullptr && source.digested == source.size;
}

uint64_t FirstChannelDecoder::count_frames(uint64_t limit) {
    State& s = *state_;
    if (!s.open) return 0;
    const uint64_t bound = frame_count();
    if (bound <= limit || frame_count_exact()) return bound;
    if (s.mp3 && s.mp3_layer3_frames > limit) return limit + 1;
    std::vector<float> piece(16384);
    uint64_t total = 0;
    while (total <= limit) {
        const uint64_t wanted = std::min<uint64_t>(piece.size(), limit + 1 - total);
        const uint64_t got = read(piece.data(), wanted);
        total += got;
        if (got < wanted) break;
    }
    // Decoding again starts from a fresh decoder, as the first time.
    if (s.mp3) {
        s.mp3_decoder = s.mp3_first;
        return total;
    }
    ma_dr_wav_uninit(&s.wav);
    s.open = false;
    s.broken = false;
    if (s.source.error != 0 || !open_wav_source(s.wav, s.source)) return 0;
    s.open = true;
    return total;
}

uint64_t FirstChannelDecoder::read(float* out, uint64_t frames) {
    State& s = *state_;
    if (!s.open || out == nullptr) return 0;
    const uint64_t width = channels();
    if (width == 0) return 0;
    auto decode = [&](float* to, uint64_t count) -> uint64_t {
        if (s.mp3) return ma_dr_mp3_read_pcm_frames_f32(&s.mp3_decoder, count, to);
        if (s.broken) return 0;
        return read_f32(s.wav, count, to, s.broken);
    };
    if (width == 1) return decode(out, frames);
    // Whole frames through a block of at most 16384 values, however many channels there are.
    const uint64_t per_block = std::max<uint64_t>(1, 16384 / width);
    s.block.resize(static_cast<size_t>(per_block * width));
    uint64_t total = 0;
    while (total < frames) {
        const uint64_t wanted = std::min(per_block, frames - total);
        const uint64_t got = decode(s.block.data(), wanted);
        for (uint64_t i = 0; i < got; ++i) out[total + i] = s.block[static_cast<size_t>(i * width)];
        total += got;
        if (got < wanted) break;
    }
    return total;
}

int FirstChannelDecoder::read_error() const { return state_->source.error; }

std::unique_ptr<AudioFileReader::Reader> make_wav_reader() { return std::make_unique<AudioFileReader::WAVReader>(); }
std::unique_ptr<AudioFileReader::Reader> make_mp3_reader() { return std::make_unique<AudioFileReader::MP3Reader>(); }

ResampleResult resample_linear_f32(const float* input, uint64_t frames, uint32_t input_rate, uint32_t output_rate,
                                   uint32_t channels, std::vector<float>& out) {
    ma_resampler_config config =
        ma_resampler_config_init(ma_format_f32, channels, input_rate, output_rate, ma_resample_algorithm_linear);
    ma_resampler resampler;
    if (ma_resampler_init(&config, nullptr, &resampler) != MA_SUCCESS) return ResampleResult::init_failed;
    ma_uint64 expected = 0;
    if (ma_resampler_get_expected_output_frame_count(&resampler, frames, &expected) != MA_SUCCESS) {
        ma_resampler_uninit(&resampler, nullptr);
        out.clear();
        return ResampleResult::estimate_failed;
    }
    try {
        out.assign(static_cast<size_t>(expected) * channels, 0.0f);
    } catch (const std::exception&) {  // more than memory holds
        ma_resampler_uninit(&resampler, nullptr);
        out.clear();
        return ResampleResult::estimate_failed;
    }
    ma_uint64 in_count = frames;
    ma_uint64 out_count = expected;
    const ma_result processed = ma_resampler_process_pcm_frames(&resampler, input, &in_count, out.data(), &out_count);
    ma_resampler_uninit(&resampler, nullptr);
    if (processed != MA_SUCCESS) {
        out.clear();
        return ResampleResult::process_failed;
    }
    out.resize(static_cast<size_t>(out_count) * channels);
    return ResampleResult::ok;
}

struct MonoResampler::State {
    ma_resampler resampler{};
    bool ready = false;
};

MonoResampler::MonoResampler() : state_(std::make_unique<State>()) {}

MonoResampler::~MonoResampler() {
    if (state_->ready) ma_resampler_uninit(&state_->resampler, nullptr);
}

bool MonoResampler::init(uint32_t input_rate, uint32_t output_rate) {
    State& s = *state_;
    if (s.ready) return false;
    ma_resampler_config config =
        ma_resampler_config_init(ma_format_f32, 1, input_rate, output_rate, ma_resample_algorithm_linear);
    s.ready = ma_resampler_init(&config, nullptr, &s.resampler) == MA_SUCCESS;
    return s.ready;
}

uint64_t MonoResampler::process(const float* in, uint64_t frames, float* out, uint64_t capacity) {
    State& s = *state_;
    uint64_t written = 0;
    // The resampler takes input until the output is full; one frame of input may give none.
    while (s.ready && frames > 0 && written < capacity) {
        ma_uint64 in_count = frames;
        ma_uint64 out_count = capacity - written;
        if (ma_resampler_process_pcm_frames(&s.resampler, in, &in_count, out + written, &out_count) != MA_SUCCESS)
            break;
        if (in_count == 0 && out_count == 0) break;
        in += in_count;
        frames -= in_count;
        written += out_count;
    }
    return written;
}

bool expected_resampled_frames(uint64_t frames, uint32_t input_rate, uint32_t output_rate, uint64_t& out) {
    out = 0;
    ma_resampler_config config =
        ma_resampler_config_init(ma_format_f32, 1, input_rate, output_rate, ma_resample_algorithm_linear);
    ma_resampler resampler;
    if (ma_resampler_init(&config, nullptr, &resampler) != MA_SUCCESS) return false;
    ma_uint64 expected = 0;
    const bool told = ma_resampler_get_expected_output_frame_count(&resampler, frames, &expected) == MA_SUCCESS;
    ma_resampler_uninit(&resampler, nullptr);
    out = expected;
    return told;
}

}  // namespace miniaudio
}  // namespace ostrel
