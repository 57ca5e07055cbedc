// A scratch folder for fuzz entries whose readers take files: made in memory (/dev/shm) where the
// system has it, since every input is written, read and often saved again with a flush to disk.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A new folder named from `pattern` (ending in XXXXXX); ends the process when none can be made.
inline std::filesystem::path scratch_folder(const std::string& pattern) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string path = (base / pattern).string();
    if (!mkdtemp(path.data())) std::abort();
    return path;
}
