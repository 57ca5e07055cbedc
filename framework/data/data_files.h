// File access for tables and XML: where a data file name points and how its bytes are read and
// written (with every write checked).
#pragma once

#include <string>

namespace ostrel {

// The path a data file name refers to when it is read.
std::string data_path(const std::string& path);

// The path a data file name refers to when it is written; missing parent folders are created.
std::string data_save_path(const std::string& path);

// Reads the whole file at `path` (already resolved) into `out`; false when it cannot be read.
bool data_read_file(const std::string& path, std::string& out);

// Replaces the content of the file at `path` (already resolved) with `text`. Logs
// "Failed to write to file: " + path and returns false when the bytes did not all reach the file.
bool data_write_file(const std::string& path, const std::string& text);

// Reads a data file by name, resolved with data_path; logs "Failed to read string from: " + path
// and returns "" when it is missing, unreadable or empty.
std::string data_load_string(const std::string& path);

}  // namespace ostrel
