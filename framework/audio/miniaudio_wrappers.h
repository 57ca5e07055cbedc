// The few miniaudio calls the framework makes, behind plain C++ signatures. miniaudio declares its
// WAV and MP3 codecs only in its implementation section, so they are reached through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/api/bounded_read.h"
#include "framework/audio/audio_file_reader.h"
#include "framework/audio/content_digest.h"

namespace ostrel::miniaudio {

// The piece of a WAV file read at a time when it is read in pieces.
inline constexpr size_t wav_read_piece_bytes = size_t(256) << 10;

// The first channel of a whole WAV or MP3 file, held in memory or read in pieces. Opening reads only the
// header, so that a caller can refuse a file by its rate or its length before a single sample is decoded;
// reading then decodes no more than it is asked to.
class FirstChannelDecoder {
public:
    FirstChannelDecoder();
    ~FirstChannelDecoder();
    FirstChannelDecoder(const FirstChannelDecoder&) = delete;
    FirstChannelDecoder& operator=(const FirstChannelDecoder&) = delete;

    // Over a file held in memory (the memory must outlive the decoder). False when the decoder refuses the
    // data, or it declares no channel or a rate of 0.
    bool open(bool mp3, const void* data, size_t size);
    // Over a WAV file read in pieces through `buffer` (its memory reused; both must outlive the decoder), no
    // further than the size the file declared. With `digest` (which must outlive the decoder too), every byte of
    // the file read goes into it in order (see finish_digest). False as above.
    bool open_wav(BoundedFile& file, std::vector<uint8_t>& buffer, ContentDigest* digest = nullptr);
    uint32_t channels() const;
    uint32_t sample_rate() const;
    // The frames the file holds, at most: for uncompressed WAV data the header's count, limited to the bytes
    // present (exact; all of them where the header declares no count); for compressed WAV data a bound, since a
    // cut or forged header may claim more than the bytes hold; for an MP3 what a scan of its frame headers claims.
    // The scan checks a layer III frame as the decoder does but credits a layer I or II frame unread, so a file of
    // bare layer I or II headers claims hundreds of frames a byte and decodes none of them.
    uint64_t frame_count() const;
    bool frame_count_exact() const;
    // Whether a WAV's header declares how many frames it holds: not where a streaming writer left its "length
    // unknown" (sox's or arecord's data size written into a pipe), nor where ADPCM blocks are too small to hold
    // their own headers. An MP3 declares none.
    bool declares_frames() const;
    // The frames the header declares: a WAV's own count, whatever bytes are present (0 where it declares none);
    // an MP3's claim as above.
    uint64_t frames_declared() const;
    // Whether a WAV's header declares more than the file, at the size it had when opened, holds: fewer frames of
    // uncompressed data, fewer bytes of compressed data.
    bool holds_less_than_declared() const;
    // Where the first read of a WAV file that gave the decoder fewer bytes than it asked for ended (at the end of
    // the file too); UINT64_MAX while every read gave all.
    uint64_t reads_ended() const;
    // Reads into the digest given to open_wav the bytes of the file the decoder did not read (chunks after its
    // data); whether the digest then holds the whole file as it was read.
    bool finish_digest();
    // The frames the file holds, counted up to `limit` (limit + 1 when there are more): frame_count() when that
    // is at most `limit` (a bound the decoding ends within) or exact; limit + 1 for an MP3 whose layer III frames
    // alone pass the limit; otherwise found by decoding the file once, the decoder then starting again from its
    // first frame.
    uint64_t count_frames(uint64_t limit);
    // Decodes up to `frames` frames of the first channel into `out`, the other channels dropped as they are
    // read; fewer only at the end of what decodes. Returns the frames decoded.
    uint64_t read(float* out, uint64_t frames);
    // The system's error number of a read of the file that failed (0: none); decoding ends there.
    int read_error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// miniaudio's linear resampler over mono float frames fed in pieces: the frames it gives are those one
// resample_linear_f32 over the whole input gives, once cut to what that call expects.
class MonoResampler {
public:
    MonoResampler();
    ~MonoResampler();
    MonoResampler(const MonoResampler&) = delete;
    MonoResampler& operator=(const MonoResampler&) = delete;

    // False when miniaudio refuses the rates.
    bool init(uint32_t input_rate, uint32_t output_rate);
    // Takes all `frames` input frames and writes what they give to `out`, at most `capacity` frames (the rest
    // is dropped). Returns the frames written.
    uint64_t process(const float* in, uint64_t frames, float* out, uint64_t capacity);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The frames one resampling of `frames` mono frames gives (what resample_linear_f32 expects); false when
// miniaudio cannot tell.
bool expected_resampled_frames(uint64_t frames, uint32_t input_rate, uint32_t output_rate, uint64_t& out);

// Stream decoders behind the file reader's interface.
std::unique_ptr<AudioFileReader::Reader> make_wav_reader();
std::unique_ptr<AudioFileReader::Reader> make_mp3_reader();

// How far a linear resampling got.
enum class ResampleResult { ok, init_failed, estimate_failed, process_failed };

// Resamples interleaved float frames in one call; `out` holds the frames produced.
ResampleResult resample_linear_f32(const float* input, uint64_t frames, uint32_t input_rate, uint32_t output_rate,
                                   uint32_t channels, std::vector<float>& out);

}  // namespace ostrel::miniaudio
