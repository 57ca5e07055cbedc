#include "framework/data/data_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "framework/api/loading.h"
#include "framework/api/save_target.h"
#include "framework/console/console.h"

namespace ostrel {

// Data files are read from the sketch's data folder and written below the sketch folder.
std::string data_path(const std::string& path) { return resolve_data_path(path); }

std::string data_save_path(const std::string& path) { return savePath(path); }

bool data_read_file(const std::string& path, std::string& out) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        out.resize(static_cast<size_t>(size));
        in.read(out.data(), size);
        out.resize(static_cast<size_t>(in.gcount()));
    }
    return !in.bad();
}

bool data_write_file(const std::string& path, const std::string& text) {
    DataFileWriter file(path, 0);
    file.write(text);
    return file.finish();
}

bool data_read_file_in_pieces(const std::string& path, size_t piece,
                              const std::function<size_t(std::string_view text, bool last)>& take, size_t& bytes) {
    bytes = 0;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string buffer(piece, '\0');
    size_t filled = 0;
    bool ok = true;
    for (bool last = false; !last;) {
        // A rest longer than a piece (one long record) reads as much again: the buffer doubles, so
        // the text before the record's end is taken again only a few times.
        const size_t want = std::max(piece, filled);
        if (buffer.size() < filled + want) buffer.resize(filled + want);
        const size_t got = std::fread(buffer.data() + filled, 1, want, file);
        filled += got;
        bytes += got;
        last = got < want;
        if (last && std::ferror(file)) ok = false;
        const size_t used = std::min(take(std::string_view(buffer.data(), filled), last), filled);
        std::memmove(buffer.data(), buffer.data() + used, filled - used);
        filled -= used;
    }
    std::fclose(file);
    return ok;
}

DataFileWriter::DataFileWriter(const std::string& path, size_t piece)
    : path_(path), piece_(piece), file_(open_saved_file(path)), ok_(file_ != nullptr) {
    buffer_.reserve(piece + piece / 4);
}

DataFileWriter::~DataFileWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

void DataFileWriter::write(std::string_view text) {
    if (ok_) ok_ = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool DataFileWriter::finish() {
    write(buffer_);
    buffer_.clear();
    if (file_ != nullptr) {
        // stdio rather than a stream, so the final flush is checked through fclose.
        ok_ = (std::fclose(file_) == 0) && ok_;
        file_ = nullptr;
    }
    if (!ok_) warning("Failed to write to file: ", path_);
    return ok_;
}

}  // namespace ostrel
