/*
 * Turns sketch names into paths and moves whole files between disk and memory. Loading by bytes,
 * text or lines runs through load_bytes_checked, which decodes inline data, reads a file URL
 * directly or searches the candidate folders; fonts and images take a shorter route that looks
 * only in the data folder. Saving runs through write_file, which resolves the path, creates
 * folders, and opens, writes and closes the file in one place. Inside, std::nullopt marks a failed
 * read so that an empty file can still count as success.
 */
#include "framework/api/loading.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/api/files.h"
#include "framework/api/save_target.h"
#include "framework/console/console.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pimage.h"
#include "framework/platform/backend.h"

namespace fs = std::filesystem;

namespace ostrel {

namespace {

bool is_absolute(const std::string& name) { return !name.empty() && name.front() == '/'; }

// The sketch folder with a separator at its end, so names never run into the folder's last component.
std::string sketch_folder() {
    // An empty folder stays empty: adding a slash to it would turn a relative name into one at the
    // filesystem root.
    std::string folder = ostrel::sketchPath();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The 6-bit value of a character in the standard base64 alphabet, or -1 for one outside it, '='
// included.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Padding ends the data; anything else outside the alphabet (line breaks of wrapped payloads, blanks) is
// skipped.
std::vector<uint8_t> decode_base64(const std::string& payload) {
    std::vector<uint8_t> out;
    // Four characters carry three bytes, so this is an upper bound and the loop does not
    // reallocate.
    out.reserve(payload.size() * 3 / 4);
    uint32_t bits = 0;
    int pending = 0;
    for (char c : payload) {
        if (c == '=') break;
        const int v = base64_value(c);
        if (v < 0) continue;
        // New bits enter at the bottom and a byte leaves from the top as soon as eight are
        // waiting. For "QQ==" both values are 16: after two characters bits is 16 * 64 + 16 = 1040
        // and pending 12, so 1040 >> 4 gives 65, 'A', and the four leftover bits are dropped. Old
        // bits shifted out of the 32 do no harm, as fewer than eight are still needed.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<uint8_t>((bits >> pending) & 0xFF));
        }
    }
    return out;
}

// "%XY" with two hex digits is one byte, "+" a blank; everything else, a "%" without two hex digits
// included, is copied as it is.
std::vector<uint8_t> decode_percent(const std::string& payload) {
    std::vector<uint8_t> out;
    out.reserve(payload.size());
    for (size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        // Both digits must lie inside the text, so the '%' ending "100%" is copied as it is. "%4a"
        // becomes 4 * 16 + 10 = 74, 'J'.
        if (c == '%' && i + 2 < payload.size()) {
            const int high = hex_value(payload[i + 1]);
            const int low = hex_value(payload[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<uint8_t>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<uint8_t>(c == '+' ? ' ' : c));
    }
    return out;
}

// The whole file; nothing when it cannot be read. An empty file is an empty vector.
std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    std::vector<uint8_t> bytes = backend::load_file(path);
    if (!bytes.empty()) return bytes;
    // No bytes can mean an empty file or a failed read; the size on disk tells them apart. The
    // error_code overload keeps a missing file from throwing.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size == 0) return bytes;
    return std::nullopt;
}

// Opens, writes with `write` and closes `path` below the sketch folder (or the stream it names); reports any failure.
template <typename Write>
bool write_file(const std::string& path, bool append, Write write) {
    const std::string full = savePath(path);
    std::FILE* file = open_saved_file(full, append);
    // The write is skipped when opening failed, but a file that did open is closed even after a
    // failed write. The close counts too, because buffered data may reach the disk only then and
    // fail there.
    bool ok = file != nullptr && write(file);
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok) warning("Failed to write to file: ", full);
    return ok;
}

// A size of 0 succeeds, since fwrite then returns 0, so saving empty content is no failure.
bool put(std::FILE* file, const void* bytes, size_t size) { return std::fwrite(bytes, 1, size, file) == size; }

}  // namespace

std::string resolve_data_path(const std::string& name) {
    if (is_absolute(name)) return name;
    return sketch_folder() + "data/" + name;
}

std::string dataPath(const std::string& name) { return resolve_data_path(name); }

bool resource_file_exists(const std::string& name) {
    // Building the path or testing the file may throw, for instance when memory runs out; callers
    // get a plain no instead.
    try {
        return file_exists(resolve_data_path(name));
    } catch (...) {
        return false;
    }
}

std::string sketchPath(const std::string& name) {
    if (name.empty()) return ostrel::sketchPath();
    if (is_absolute(name)) return name;
    return sketch_folder() + name;
}

std::string savePath(const std::string& name) {
    const std::string full = sketchPath(name);
    std::error_code ec;
    // The parent is empty for a bare file name under an empty sketch folder, and then there is
    // nothing to create.
    const fs::path parent = fs::path(full).parent_path();
    // Failures surface when the file is opened.
    if (!parent.empty() && !fs::exists(parent, ec)) fs::create_directories(parent, ec);
    return full;
}

std::vector<uint8_t> decode_data_uri(const std::string& uri) {
    // The first comma ends the header, so later commas belong to the payload. Without ";base64" in
    // the header the payload is read as percent-encoded text.
    const size_t comma = uri.find(',');
    if (comma == std::string::npos) {
        warning("Malformed data URI.");
        return {};
    }
    const std::string header = uri.substr(0, comma);
    const std::string payload = uri.substr(comma + 1);
    if (header.find(";base64") != std::string::npos) return decode_base64(payload);
    return decode_percent(payload);
}

bool is_url(const std::string& path) {
    // Text without "://" is an ordinary path and passes without a warning. The scheme is compared
    // case-sensitively.
    const size_t scheme_end = path.find("://");
    if (scheme_end == std::string::npos) return false;
    const std::string scheme = path.substr(0, scheme_end);
    if (scheme == "file") return true;
    warning("Unsupported protocol: '", scheme, "' assuing local file path.");
    return false;
}

std::optional<std::vector<uint8_t>> load_bytes_checked(const std::string& path) {
    // Tested before is_url, because a payload containing "://" would otherwise be taken for a URL
    // with an unknown scheme.
    if (path.rfind("data:", 0) == 0) return decode_data_uri(path);
    if (is_url(path)) return read_file(path.substr(7));
    const std::string in_data = resolve_data_path(path);
    const std::string in_sketch = sketchPath(path);
    // With the sketch folder "/s", the name "a.txt" is tried as "/s/data/a.txt", "/s/a.txt" and
    // "a.txt". The first one that exists decides: if reading it fails, the later ones are not
    // tried.
    for (const std::string& candidate : {in_data, in_sketch, path}) {
        if (file_exists(candidate)) return read_file(candidate);
    }
    warning("could not find '", path, "'. looked in '", in_data, "', '", in_sketch, "' and '", path, "'.");
    return std::nullopt;
}

std::vector<uint8_t> loadBytes(const std::string& path) {
    return load_bytes_checked(path).value_or(std::vector<uint8_t>{});
}

PFont* loadFont(const std::string& path, float size, const std::string& characters) {
    const bool url = is_url(path);
    // A name that is not a file URL is looked for in the data folder only, without the fallbacks
    // loadBytes has.
    const std::vector<uint8_t> bytes = url ? loadBytes(path) : backend::load_file(resolve_data_path(path));
    if (bytes.empty()) {
        error("loadFont() failed: '", path, "'");
        return nullptr;
    }
    auto* font = new PFont(bytes.data(), bytes.size(), size, characters);
    // A face that cannot be opened has already been reported; an inert font would only hide it.
    if (!font->is_loaded()) {
        delete font;
        return nullptr;
    }
    return font;
}

PFont* loadFont(const std::string& path, float size) { return loadFont(path, size, PFont::DEFAULT_CHARACTERS); }

std::vector<uint8_t> loadBytesFromFile(const std::string& path, uint64_t max_bytes) {
    return backend::load_file(path, max_bytes);
}

std::vector<uint8_t> loadBytesFromURL(const std::string&) {
    OSTREL_ONCE(warning("'", "loadBytesFromURL", "' :: ", "libcurl support is disabled."));
    return {};
}

std::string loadString(const std::string& path) {
    // Testing the optional rather than its length keeps an empty file from being reported as a
    // failure.
    const auto bytes = load_bytes_checked(path);
    if (!bytes) {
        warning("Failed to read string from: ", path);
        return {};
    }
    return std::string(bytes->begin(), bytes->end());
}

std::vector<std::string> loadStrings(const std::string& path) {
    const auto bytes = load_bytes_checked(path);
    if (!bytes) {
        warning("Failed to read lines from: ", path);
        return {};
    }
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : *bytes) {
        if (b == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified content, so it is cleared before the next line
            // is collected.
            line.clear();
        } else {
            line.push_back(static_cast<char>(b));
        }
    }
    // Only text after the last "\n" is still pending here: "a\n\nb" gives "a", "" and "b".
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool saveString(const std::string& path, const std::string& content, bool append) {
    return write_file(path, append, [&](std::FILE* file) { return put(file, content.data(), content.size()); });
}

bool saveStrings(const std::string& path, const std::vector<std::string>& lines, bool append) {
    // Every line gets a "\n", the last one too, so loadStrings reads back the same list as long as
    // no line contains a "\n" itself. The first short write ends the loop.
    return write_file(path, append, [&](std::FILE* file) {
        for (const std::string& line : lines) {
            if (!put(file, line.data(), line.size()) || !put(file, "\n", 1)) return false;
        }
        return true;
    });
}

bool saveBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool append) {
    return write_file(path, append, [&](std::FILE* file) { return put(file, bytes.data(), bytes.size()); });
}

PImage* loadImage(const std::string& path) {
    // Like loadFont, this looks in the data folder only, and an inline data: URI is treated as a
    // file name there.
    const std::vector<uint8_t> bytes = is_url(path) ? loadBytes(path) : backend::load_file(resolve_data_path(path));
    if (bytes.empty()) {
        error("'loadImage' :: loading image failed: '", path, "'");
        return nullptr;
    }
    // The image constructor is given a 32-bit size; without this test the cast below would cut a
    // larger one short.
    if (bytes.size() > UINT32_MAX) {
        error("'loadImage' :: image file too large: '", path, "'");
        return nullptr;
    }
    auto* image = new PImage(bytes.data(), static_cast<unsigned int>(bytes.size()));
    // The decoder has reported why; an image without pixels is no result.
    if (image->pixels == nullptr) {
        delete image;
        return nullptr;
    }
    return image;
}

}  // namespace ostrel
