// Writes interleaved 32-bit float WAV files frame by frame, with the header sox and libsndfile write for float
// (the fmt chunk with its extension size, a fact chunk with the frame count). Every write and the final header are
// checked, so a full disk is reported; the file is then cut to the whole frames it holds and its header made to
// say so, so what was written stays a valid WAV file. The header goes out when the file is opened: a file that
// cannot take it is not left behind. While a regular file grows, its header is rewritten about every half
// second of frames that reached it, so a process killed mid-file leaves a file that reads as what it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class WavWriter {
public:
    // Largest data chunk a RIFF header can describe; a writer that would pass it switches to RF64
    // when it was told the length up front, and otherwise refuses further frames.
    static constexpr uint64_t riff_data_limit = 0xFFFFFFFFull - 1024;

    WavWriter();
    ~WavWriter();  // closes an open file
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or replaces) the file and writes its header. `expected_frames` (0: unknown) picks RF64 for files
    // that will not fit a RIFF header. `data_limit` is the most data bytes accepted in RIFF form. A file made
    // here has the permissions `mode` under the umask from its first moment. False when the
    // header cannot be written: a file made here is removed again, and a regular file that was there is cut to
    // the new header only once that is in, so a disk with no room leaves it as it was.
    bool open(const std::string& path, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames = 0,
              uint64_t data_limit = riff_data_limit, unsigned mode = 0666);
    // As open, but only ever makes a new file: false, with error() EEXIST, when anything is at the path (a
    // dangling link too), which is then left alone.
    bool create(const std::string& path, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames = 0,
                uint64_t data_limit = riff_data_limit, unsigned mode = 0666);
    // As open, into a descriptor the process holds (standard output, a pipe, a file the shell opened to append):
    // written as into a pipe, the header (with `expected_frames`) where the stream stands and the frames after it,
    // and nothing in the stream is rewritten or cut. The descriptor stays open; the writer closes a copy of its own.
    bool open_descriptor(int fd, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames = 0,
                         uint64_t data_limit = riff_data_limit);
    // Appends whole frames; false when the file is not open, the size limit would be passed or
    // the system wrote less than asked, the header's update included (the writer is then failed and writes
    // nothing more).
    bool write(const float* interleaved, uint64_t frames);
    // Completes the header, flushes and closes; false when anything on the way failed,
    // including an earlier write (the file then holds the whole frames that reached it).
    bool close();

    bool is_open() const;
    bool failed() const;
    bool limit_reached() const;
    bool rf64() const;
    // Frames handed to the file; after a failed close, the frames the file holds.
    uint64_t frames_written() const;
    const std::string& path() const;
    // The errno of the last failure of open, create, write or close; 0 while none failed.
    int error() const;

private:
    bool begin(const std::string& path, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames,
               uint64_t data_limit, bool exclusive, unsigned mode);
    // Closes what is open and forgets it; false, with EINVAL, for a format the header cannot hold.
    bool reset(uint32_t channels, uint32_t sample_rate);
    // Takes over `fd` (made: created by this open; stream: a copy of a descriptor the process was given).
    bool start(int fd, bool made, bool stream, const std::string& path, uint32_t channels, uint32_t sample_rate,
               uint64_t expected_frames, uint64_t data_limit);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ostrel
