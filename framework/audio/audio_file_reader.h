// Frame-by-frame decoding of a WAV or MP3 file held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class AudioFileReader {
public:
    // One decoder; frame counts and positions are 64-bit.
    class Reader {
    public:
        // Frees the object only; the handle closes the decoder first.
        virtual ~Reader() = default;
        virtual bool open(const std::string& path) = 0;
        // The memory is not copied and must outlive the reader.
        virtual bool open_memory(const void* data, size_t size) = 0;
        virtual void close() = 0;
        // Reads up to `frames` interleaved frames into `output`; returns the frames read.
        virtual uint64_t read(int64_t frames, float* output) = 0;
        virtual bool rewind() = 0;
        virtual bool seek(int64_t frame) = 0;
        virtual int get_channels() = 0;
        virtual int64_t get_frame_count() = 0;
        virtual int64_t get_current_frame() = 0;
        virtual bool is_end() = 0;
        virtual int get_sample_rate() = 0;
    };
    class WAVReader;
    class MP3Reader;

    enum Type { NONE = 0, WAV = 1, MP3 = 2 };

    AudioFileReader() = default;
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Detects the format from the first bytes, keeps a copy of the data and opens a decoder on it.
    bool open_memory(const uint8_t* data, size_t size);

    bool opened = false;
    std::unique_ptr<Reader> reader;
    int type = NONE;
    std::vector<uint8_t> bytes;
};

}  // namespace ostrel
