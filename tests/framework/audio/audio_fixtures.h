// Fixture files made at test time: WAV files by sox, MP3 files through libsndfile (LAME), and the
// reference decodings the loaders are compared with.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel::testing {

// A fresh folder for this process's fixtures.
inline std::filesystem::path fixture_dir() {
    // Removed again when the process ends.
    static const struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("kelvane-audio-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

// Runs a shell command; true on exit status 0.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string script(const std::string& name) {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/framework/audio/" + name;
}

// The Python with Debian's numpy (the one on PATH may be another).
inline const char* python() { return "/usr/bin/python3"; }

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<float> read_f32(const std::filesystem::path& path) {
    const auto bytes = read_bytes(path);
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

// A WAV file written by sox: `format` holds sox's output options, `synth` one generator per channel.
inline std::filesystem::path sox_wav(const std::string& name, const std::string& format, const std::string& synth,
                                     double seconds = 0.2) {
    const auto path = fixture_dir() / name;
    const std::string cmd =
        "sox -R -n " + format + " '" + path.string() + "' synth " + std::to_string(seconds) + " " + synth;
    EXPECT_TRUE(run(cmd)) << cmd;
    return path;
}

// Channel 1 of any file sox reads, as raw float32.
inline std::vector<float> sox_first_channel(const std::filesystem::path& file) {
    const auto raw = file.string() + ".ref.f32";
    const std::string cmd = "sox -R '" + file.string() + "' -t f32 '" + raw + "' remix 1";
    EXPECT_TRUE(run(cmd)) << cmd;
    return read_f32(raw);
}

// An MP3 file (mode "cbr" or "vbr"); empty path when no encoder is available.
inline std::filesystem::path lame_mp3(const std::string& name, int rate, int channels, const std::string& mode,
                                      double seconds = 0.5) {
    const auto path = fixture_dir() / name;
    const std::string cmd = std::string(python()) + " '" + script("mp3_fixture.py") + "' encode '" + path.string() +
                            "' " + std::to_string(rate) + " " + std::to_string(channels) + " " + mode + " " +
                            std::to_string(seconds);
    return run(cmd) ? path : std::filesystem::path();
}

// An MP3 of `bytes` bytes of bare frame headers, each of which a header scan credits with 1152 frames, and then
// `frames` real frames (see lying_mp3.py); `decoded` gets the frames that decode, as the script counts them.
inline std::filesystem::path lying_mp3(const std::string& name, uint64_t bytes, int frames, uint64_t& decoded) {
    const auto path = fixture_dir() / name;
    const std::string cmd = std::string(python()) + " '" + script("lying_mp3.py") + "' '" + path.string() + "' " +
                            std::to_string(bytes) + " " + std::to_string(frames);
    decoded = 0;
    if (FILE* out = ::popen(cmd.c_str(), "r")) {
        unsigned long long count = 0;
        if (std::fscanf(out, "%llu", &count) == 1) decoded = count;
        ::pclose(out);
    }
    EXPECT_GT(decoded, 0u) << cmd;
    return path;
}

// Channel 1 of an MP3 file decoded by mpg123 (through libsndfile), delay and padding trimmed.
inline std::vector<float> mpg123_first_channel(const std::filesystem::path& file) {
    const auto raw = file.string() + ".ref.f32";
    const std::string cmd =
        std::string(python()) + " '" + script("mp3_fixture.py") + "' decode '" + file.string() + "' '" + raw + "'";
    EXPECT_TRUE(run(cmd)) << cmd;
    return read_f32(raw);
}

}  // namespace ostrel::testing
