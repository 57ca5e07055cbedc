// Finding, reading and writing the sketch's files: the data folder for loading, the sketch folder for saving,
// whole-file reads as bytes, text or lines (with inline `data:` URIs), and whole-file writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class PFont;
class PImage;

// The sketch folder + "data/" + name; absolute names unchanged. `dataPath` is the same.
std::string resolve_data_path(const std::string& name);
std::string dataPath(const std::string& name);
// Whether a file exists at `resolve_data_path(name)`; never throws.
bool resource_file_exists(const std::string& name);
// The sketch folder + name (the folder itself for ""); absolute names unchanged.
std::string sketchPath(const std::string& name);
// `sketchPath(name)` with its missing parent folders created.
std::string savePath(const std::string& name);

// A `data:` URI, a file:// URL, or a name looked up in the data folder, the sketch folder and as given.
// Empty on failure, and for an empty file.
std::vector<uint8_t> loadBytes(const std::string& path);
// The same search, telling an empty file (an empty vector) from a failure (nothing).
std::optional<std::vector<uint8_t>> load_bytes_checked(const std::string& path);
// The file at exactly `path`, no search; empty (with the platform layer's warning) when it cannot be
// read or holds more than `max_bytes`.
std::vector<uint8_t> loadBytesFromFile(const std::string& path, uint64_t max_bytes = UINT64_MAX);
// Downloading is not part of the framework: always empty.
std::vector<uint8_t> loadBytesFromURL(const std::string& url);
// The bytes as one string; an empty file gives "" without a warning.
std::string loadString(const std::string& path);
// The text split at "\n" (a "\r" before it stays); a trailing "\n" adds no empty line.
std::vector<std::string> loadStrings(const std::string& path);

// Whole-file writes below the sketch folder, creating missing folders. False (with a warning) when the file
// could not be opened or written completely.
bool saveString(const std::string& path, const std::string& content, bool append = false);
bool saveStrings(const std::string& path, const std::vector<std::string>& lines, bool append = false);
bool saveBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool append = false);

// A font of `size` pixels read from a file:// URL or the data folder, with the given characters (default: the
// 95 of `PFont::DEFAULT_CHARACTERS`). Null, with an error, when nothing was read or the face cannot be opened.
// The caller owns the font.
PFont* loadFont(const std::string& path, float size, const std::string& characters);
PFont* loadFont(const std::string& path, float size);
// A new image decoded from a file in the data folder (or a file:// URL); the caller owns it. Null, with one
// error, when nothing could be read or the bytes do not decode.
PImage* loadImage(const std::string& path);

// Whether `path` is a URL the loaders read as one (only file://); other schemes warn and read as local paths.
bool is_url(const std::string& path);
// The decoded payload of a `data:` URI; empty (with a warning) when it has no comma.
std::vector<uint8_t> decode_data_uri(const std::string& uri);

}  // namespace ostrel
