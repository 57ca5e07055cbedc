#include "framework/data/data_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "framework/api/loading.h"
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
    // stdio rather than a stream, so the final flush is checked through fclose.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        ok = (std::fclose(file) == 0) && ok;
    }
    if (!ok) warning("Failed to write to file: ", path);
    return ok;
}

std::string data_load_string(const std::string& path) {
    std::string text;
    if (!data_read_file(data_path(path), text) || text.empty()) {
        warning("Failed to read string from: ", path);
        text.clear();
    }
    return text;
}

}  // namespace ostrel
