// File access for tables and XML: where a data file name points and how its bytes are read and
// written (with every write checked).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// The path a data file name refers to when it is read.
std::string data_path(const std::string& path);

// The path a data file name refers to when it is written; missing parent folders are created.
std::string data_save_path(const std::string& path);

// Reads the whole file at `path` (already resolved) into `out`; false when it cannot be read.
bool data_read_file(const std::string& path, std::string& out);

// Replaces the content of the file at `path` (already resolved) with `text`; a path that names a stream of the
// process (/dev/stdout) takes it where the stream stands (save_target.h). Logs
// "Failed to write to file: " + path and returns false when the bytes did not all reach the file.
bool data_write_file(const std::string& path, const std::string& text);

// Reads the file at `path` (already resolved) through one buffer of about `piece` bytes, so that
// a large file never sits in memory as one string: `take` gets the text not yet used and whether
// the file has ended, and returns how many bytes it used; the rest comes again with the next piece
// after it. False when the file cannot be read; `bytes` is the file's size as read.
bool data_read_file_in_pieces(const std::string& path, size_t piece,
                              const std::function<size_t(std::string_view text, bool last)>& take, size_t& bytes);

// A file (or a stream of the process, as data_write_file) written through one buffer of bounded size: text appended
// to `buffer()` goes to the file whenever `pass_on()` finds the buffer above `piece` bytes, and the rest at
// `finish()`.
class DataFileWriter {
public:
    DataFileWriter(const std::string& path, size_t piece);
    ~DataFileWriter();
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    std::string& buffer() { return buffer_; }
    void pass_on() {
        if (buffer_.size() < piece_) return;
        write(buffer_);
        buffer_.clear();
    }
    // Writes text straight to the file, after what `pass_on` has passed on.
    void write(std::string_view text);
    // Writes the rest of the buffer and closes the file; logs "Failed to write to file: " + path
    // and returns false when any byte did not reach it.
    bool finish();

private:
    std::string path_;
    size_t piece_;
    std::string buffer_;
    std::FILE* file_ = nullptr;
    bool ok_ = false;
};

}  // namespace ostrel
