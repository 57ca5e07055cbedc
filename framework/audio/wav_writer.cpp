#include "framework/audio/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <vector>

namespace ostrel {

static_assert(std::endian::native == std::endian::little, "samples are written as they lie in memory");

namespace {

// RIFF, then fmt (18 bytes: the 16 of PCM and the extension size, 0), fact (the frame count) and the data
// chunk's header; RF64 puts a ds64 chunk with the 64-bit sizes before fmt and marks the 32-bit ones unused.
constexpr uint64_t riff_header_bytes = 12 + 26 + 12 + 8;
constexpr uint64_t rf64_header_bytes = riff_header_bytes + 36;
constexpr uint32_t unused_size = 0xFFFFFFFF;
// Frames collect here between writes to the file.
constexpr size_t buffer_bytes = 64 * 1024;
// While a file grows, its header is rewritten whenever another 1 / header_updates_per_second of a second (in
// frames at its rate) has reached the file, so a writer that dies without close leaves a file that says what it
// holds.
constexpr uint32_t header_updates_per_second = 2;

// Appends little-endian fields to a header.
struct HeaderBytes {
    std::vector<unsigned char> bytes;
    HeaderBytes& tag(const char* four) {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    HeaderBytes& u16(uint32_t v) { return field(v, 2); }
    HeaderBytes& u32(uint64_t v) { return field(v, 4); }
    HeaderBytes& u64(uint64_t v) { return field(v, 8); }
    HeaderBytes& field(uint64_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
};

// The header of a file of `frames` frames of `channels` 32-bit floats.
std::vector<unsigned char> wav_header(bool rf64, uint32_t channels, uint32_t rate, uint64_t frames) {
    const uint64_t data_bytes = frames * channels * 4;
    const uint64_t header_bytes = rf64 ? rf64_header_bytes : riff_header_bytes;
    HeaderBytes h;
    h.tag(rf64 ? "RF64" : "RIFF").u32(rf64 ? unused_size : header_bytes - 8 + data_bytes).tag("WAVE");
    if (rf64) h.tag("ds64").u32(28).u64(header_bytes - 8 + data_bytes).u64(data_bytes).u64(frames).u32(0);
    h.tag("fmt ").u32(18).u16(3).u16(channels).u32(rate).u32(uint64_t{rate} * channels * 4).u16(channels * 4);
    h.u16(32).u16(0);
    h.tag("fact").u32(4).u32(rf64 ? unused_size : frames);
    h.tag("data").u32(rf64 ? unused_size : data_bytes);
    return h.bytes;
}

// Writes all bytes at the file's position, retrying short writes; false, with errno saying why, once the system
// refuses.
bool write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes all bytes at offset 0 without moving the file's position.
bool write_at_start(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opens path for writing; `made` tells whether this call created the file, so that only such a file is ever
// removed again. Exclusive: nothing that is there is opened.
int open_file(const std::string& path, bool exclusive, bool& made, mode_t mode) {
    constexpr int flags = O_WRONLY | O_CLOEXEC;
    made = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            made = true;
            return fd;
        }
        if (errno != EEXIST || exclusive) return -1;
        const int existing = ::open(path.c_str(), flags);
        if (existing >= 0 || errno != ENOENT) return existing;
        // Removed in between, or a dangling link: look again.
    }
    // A dangling link: its target is made, as ever; whether just now is not known, so it is never removed.
    return ::open(path.c_str(), flags | O_CREAT, mode);
}

// Puts the header at the start of the file. A regular file that was there keeps its bytes until the header is
// in and is then cut to it; devices, pipes and streams take the header where they stand.
bool put_header(int fd, const std::vector<unsigned char>& header, bool made, bool rewritable) {
    if (made || !rewritable) return write_all(fd, header.data(), header.size());
    const auto size = static_cast<off_t>(header.size());
    return write_at_start(fd, header) && ::ftruncate(fd, size) == 0 && ::lseek(fd, size, SEEK_SET) == size;
}

// Whether path still names the open file: another may have been put there since.
bool names_file(const std::string& path, int fd) {
    struct stat at_path {};
    struct stat opened {};
    if (::lstat(path.c_str(), &at_path) != 0 || ::fstat(fd, &opened) != 0) return false;
    return at_path.st_dev == opened.st_dev && at_path.st_ino == opened.st_ino;
}

}  // namespace

struct WavWriter::State {
    int fd = -1;
    bool open = false;
    bool failed = false;
    bool limit_reached = false;
    bool rf64 = false;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint64_t frames = 0;
    uint64_t data_limit = 0;
    // A regular file opened by its name takes its header again in place; devices, pipes and streams only ever get
    // the first one.
    bool rewritable = false;
    // Data bytes that reached the file, and the frames the header there says it holds.
    uint64_t data_in_file = 0;
    uint64_t header_frames = 0;
    uint64_t header_interval = 0;
    int error = 0;
    std::string path;
    std::vector<unsigned char> buffer;

    uint64_t header_bytes() const { return rf64 ? rf64_header_bytes : riff_header_bytes; }
    uint64_t frame_bytes() const { return uint64_t{channels} * 4; }

    // Hands the buffer to the file; false, and failed, when the system took less.
    bool flush() {
        if (!failed && !write_all(fd, buffer.data(), buffer.size())) {
            failed = true;
            error = errno;
        }
        if (!failed) data_in_file += buffer.size();
        buffer.clear();
        if (!failed && open) keep_header_current();
        return !failed;
    }

    // The data goes first and the header after it, so the header never claims bytes the file lacks; it counts
    // only whole frames. No fsync: the page cache keeps both when the process is killed.
    void keep_header_current() {
        const uint64_t whole = data_in_file / frame_bytes();
        if (!rewritable || whole - header_frames < header_interval) return;
        if (!write_at_start(fd, wav_header(rf64, channels, rate, whole))) {
            failed = true;
            error = errno;
            return;
        }
        header_frames = whole;
    }

    // After a failed write: cuts a regular file to the whole frames that reached it and writes the header
    // for them, so the file holds what was recorded and says so. Others (devices, pipes, streams) stay as they are.
    void keep_whole_frames() {
        struct stat status {};
        if (!rewritable || ::fstat(fd, &status) != 0) return;
        const auto length = static_cast<uint64_t>(status.st_size);
        frames = length > header_bytes() ? (length - header_bytes()) / frame_bytes() : 0;
        const uint64_t whole = header_bytes() + frames * frame_bytes();
        // Never padded out to a header: should that header fail too, the file would be zeros.
        if (whole < length && ::ftruncate(fd, static_cast<off_t>(whole)) != 0) return;
        write_at_start(fd, wav_header(rf64, channels, rate, frames));
    }
};

WavWriter::WavWriter() : state_(std::make_unique<State>()) {}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames,
                     uint64_t data_limit, unsigned mode) {
    return begin(path, channels, sample_rate, expected_frames, data_limit, false, mode);
}

bool WavWriter::create(const std::string& path, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames,
                       uint64_t data_limit, unsigned mode) {
    return begin(path, channels, sample_rate, expected_frames, data_limit, true, mode);
}

bool WavWriter::begin(const std::string& path, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames,
                      uint64_t data_limit, bool exclusive, unsigned mode) {
    if (!reset(channels, sample_rate)) return false;
    bool made = false;
    const int fd = open_file(path, exclusive, made, static_cast<mode_t>(mode & 07777));
    if (fd < 0) {
        state_->error = errno;
        return false;
    }
    return start(fd, made, false, path, channels, sample_rate, expected_frames, data_limit);
}

bool WavWriter::open_descriptor(int fd, uint32_t channels, uint32_t sample_rate, uint64_t expected_frames,
                                uint64_t data_limit) {
    if (!reset(channels, sample_rate)) return false;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        state_->error = errno;
        return false;
    }
    return start(copy, false, true, "/proc/self/fd/" + std::to_string(fd), channels, sample_rate, expected_frames,
                 data_limit);
}

bool WavWriter::reset(uint32_t channels, uint32_t sample_rate) {
    close();
    State& s = *state_;
    s = State{};
    // The fmt chunk holds the channel count in 16 bits and a frame's bytes in 16 bits.
    if (channels == 0 || channels > 16383 || sample_rate == 0) {
        s.error = EINVAL;
        return false;
    }
    return true;
}

bool WavWriter::start(int fd, bool made, bool stream, const std::string& path, uint32_t channels, uint32_t sample_rate,
                      uint64_t expected_frames, uint64_t data_limit) {
    State& s = *state_;
    s.fd = fd;
    s.path = path;
    s.channels = channels;
    s.rate = sample_rate;
    s.data_limit = data_limit;
    s.rf64 = expected_frames > data_limit / s.frame_bytes();
    s.header_interval = std::max<uint32_t>(1, sample_rate / header_updates_per_second);
    struct stat status {};
    s.rewritable = !stream && ::fstat(s.fd, &status) == 0 && S_ISREG(status.st_mode);
    // Written now, so a disk that cannot take even this fails the open, not a recording later. A file says 0
    // frames until the first of the frames reach it; what takes one header only is told the frames to come.
    const uint64_t declared = s.rewritable ? 0 : expected_frames;
    if (!put_header(s.fd, wav_header(s.rf64, channels, sample_rate, declared), made, s.rewritable)) {
        s.error = errno;
        if (made && names_file(path, s.fd)) ::unlink(path.c_str());
        ::close(s.fd);
        s.fd = -1;
        return false;
    }
    s.buffer.reserve(buffer_bytes);
    s.open = true;
    return true;
}

bool WavWriter::write(const float* interleaved, uint64_t frames) {
    State& s = *state_;
    if (!s.open || s.failed || s.limit_reached || (interleaved == nullptr && frames > 0)) return false;
    if (frames == 0) return true;
    if (!s.rf64 && (s.frames + frames) > s.data_limit / s.frame_bytes()) {
        // A RIFF header cannot describe more; stop here so the header stays true.
        s.limit_reached = true;
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(interleaved);
    uint64_t left = frames * s.frame_bytes();
    while (left > 0) {
        if (s.buffer.size() >= buffer_bytes && !s.flush()) return false;
        const auto n = static_cast<size_t>(std::min<uint64_t>(left, buffer_bytes - s.buffer.size()));
        s.buffer.insert(s.buffer.end(), bytes, bytes + n);
        bytes += n;
        left -= n;
    }
    s.frames += frames;
    return true;
}

bool WavWriter::close() {
    State& s = *state_;
    if (!s.open) return false;
    s.open = false;
    if (s.flush() && s.rewritable && !write_at_start(s.fd, wav_header(s.rf64, s.channels, s.rate, s.frames))) {
        s.failed = true;
        s.error = errno;
    }
    if (s.failed) s.keep_whole_frames();
    bool ok = !s.failed;
    if (::fsync(s.fd) != 0 && errno != EINVAL && errno != EROFS) {
        ok = false;
        if (s.error == 0) s.error = errno;
    }
    if (::close(s.fd) != 0) {
        ok = false;
        if (s.error == 0) s.error = errno;
    }
    s.fd = -1;
    s.buffer = {};
    if (!ok) s.failed = true;
    return ok;
}

bool WavWriter::is_open() const { return state_->open; }
bool WavWriter::failed() const { return state_->failed; }
bool WavWriter::limit_reached() const { return state_->limit_reached; }
bool WavWriter::rf64() const { return state_->rf64; }
uint64_t WavWriter::frames_written() const { return state_->frames; }
const std::string& WavWriter::path() const { return state_->path; }
int WavWriter::error() const { return state_->error; }

}  // namespace ostrel
