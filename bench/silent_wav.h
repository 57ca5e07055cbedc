// Silent 16-bit mono WAV files for the benchmarks' projects, written byte by byte so that any rate can be
// declared (sox refuses the ones audio files do not use).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelvane_bench {

// A 16-bit mono WAV of `frames` silent frames declaring `rate`; its folder is made as needed.
inline void write_silent_wav(const std::filesystem::path& path, uint32_t frames, uint32_t rate = 44100) {
    const uint32_t data = frames * 2;
    auto u32 = [](std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    u32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    u32(out, 16);
    u16(out, 1);
    u16(out, 1);
    u32(out, rate);
    u32(out, rate * 2);
    u16(out, 2);
    u16(out, 16);
    out.write("data", 4);
    u32(out, data);
    out << std::string(data, '\0');
}

}  // namespace kelvane_bench
