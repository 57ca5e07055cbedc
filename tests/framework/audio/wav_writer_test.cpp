// The WAV writer against sox: what it writes must read back as the frames given, and every failure
// on the way (full disk, size limit) must be reported instead of leaving a file that lies.
#include "framework/audio/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/full_disk.h"
#include "tests/support/wav_oracles.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class WavWriterTest : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("wav_writer_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string file(const std::string& name) const { return (folder / name).string(); }

    static std::vector<float> sine(uint64_t frames, uint32_t channels) {
        std::vector<float> v(frames * channels);
        for (uint64_t i = 0; i < frames; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                v[i * channels + c] = 0.5f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(c + 1));
            }
        }
        return v;
    }
};

TEST_F(WavWriterTest, SoxReadsWhatWasWritten) {
    const std::string path = file("a.wav");
    const std::vector<float> frames = sine(44100, 2);
    ostrel::WavWriter writer;
    ASSERT_TRUE(writer.open(path, 2, 44100));
    for (uint64_t at = 0; at < 44100; at += 1000) {
        const uint64_t n = std::min<uint64_t>(1000, 44100 - at);
        ASSERT_TRUE(writer.write(frames.data() + at * 2, n));
    }
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(run("soxi -c '" + path + "'"), "2");
    EXPECT_EQ(run("soxi -r '" + path + "'"), "44100");
    EXPECT_EQ(run("soxi -s '" + path + "'"), "44100");
    EXPECT_EQ(run("soxi -b '" + path + "'"), "32");
    EXPECT_EQ(run("soxi -e '" + path + "'"), "Floating Point PCM");
    // The largest sample of channel 1 (0.5 * sin) as sox measures it.
    const std::string max = run("sox '" + path + "' -n remix 1 stat 2>&1 | awk '/Maximum amplitude/ {print $3}'");
    EXPECT_NEAR(std::stod(max), 0.5, 1e-4);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// sox writes 32-bit float with the fmt chunk's extension size and a fact chunk holding the frame count (as
// libsndfile does); copied by sox, our file gets the same header and length (sox rounds the samples).
TEST_F(WavWriterTest, FloatHeaderIsTheOneSoxWrites) {
    const std::string ours = file("ours.wav");
    const std::string copied = file("copied.wav");
    const std::vector<float> frames = sine(1000, 2);
    std::ofstream(ours) << std::string(100000, 'x');  // a longer file is replaced, not written into
    ostrel::WavWriter writer;
    ASSERT_TRUE(writer.open(ours, 2, 48000));
    ASSERT_TRUE(writer.write(frames.data(), 1000));
    ASSERT_TRUE(writer.close());
    ASSERT_EQ(run("sox '" + ours + "' -e floating-point -b 32 '" + copied + "' 2>&1"), "");
    const std::string written = file_bytes(ours);
    const std::string by_sox = file_bytes(copied);
    EXPECT_EQ(written.size(), by_sox.size());
    EXPECT_EQ(written.substr(0, 58), by_sox.substr(0, 58));
    EXPECT_EQ(sox_complaints(ours), "");
    EXPECT_EQ(scipy_reading(ours), "48000 1000 2 float32");
}

// A write the system cuts short (a file size limit here, as on a full disk) fails the writer; closing cuts the file
// to the whole frames it holds and makes both sizes say so, and readers take it as it is.
TEST_F(WavWriterTest, AFailedWriteLeavesAValidFileOfTheWholeFramesWritten) {
    const std::string path = file("cut.wav");
    const std::vector<float> frames = sine(1000, 2);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100003;  // not a whole frame past the header
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ostrel::WavWriter writer;
    bool all_written = writer.open(path, 2, 48000);
    for (int k = 0; k < 20 && all_written; ++k) all_written = writer.write(frames.data(), 1000);
    const bool closed = writer.close();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(all_written);
    EXPECT_FALSE(closed);
    const uint64_t held = writer.frames_written();
    EXPECT_EQ(held, (100003u - 58u) / 8u);
    EXPECT_EQ(std::filesystem::file_size(path), 58 + held * 8);
    EXPECT_EQ(run("soxi -s '" + path + "'"), std::to_string(held));
    EXPECT_EQ(sox_complaints(path), "");
    EXPECT_EQ(scipy_reading(path), "48000 " + std::to_string(held) + " 2 float32");
}

TEST_F(WavWriterTest, AFullDiskIsAFailureNotAFinishedFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<float> frames = sine(48000, 2);
    ostrel::WavWriter writer;
    bool all_written = writer.open("/dev/full", 2, 48000);  // the header goes out at once
    for (int k = 0; k < 10; ++k) all_written = writer.write(frames.data(), 48000) && all_written;
    EXPECT_FALSE(all_written && writer.close());
    EXPECT_EQ(writer.error(), ENOSPC);
}

// Opens (or with `create`, creates) a WAV file at path while files may grow to `room` bytes; the writer's
// error, or -1 when it opened.
int failed_open(const std::string& path, bool create, rlim_t room) {
    ostrel::WavWriter writer;
    const FullDisk full(room);
    if (!full.active) return -2;
    const bool opened = create ? writer.create(path, 2, 48000) : writer.open(path, 2, 48000);
    writer.close();
    return opened ? -1 : writer.error();
}

// A disk too full for the header: open and create fail with the cause and leave nothing at the path (the empty
// file they made was once left behind, and then cut short or padded with zeros at close).
TEST_F(WavWriterTest, AFileThatCannotTakeItsHeaderIsNotLeftBehind) {
    struct Case {
        const char* what;
        bool create;
        rlim_t room;
    };
    const Case cases[] = {{"open, no room at all", false, 0},
                          {"open, room for some of the header", false, 30},
                          {"create, no room at all", true, 0},
                          {"create, room for some of the header", true, 30}};
    for (const Case& c : cases) {
        const std::string path = file("new.wav");
        const int error = failed_open(path, c.create, c.room);
        EXPECT_EQ(error, EFBIG) << c.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.what;
        std::filesystem::remove(path);
    }
}

// What is at the path before an open or a create that fails stays as it was: open replaces a file only once the
// new header is in it, and create never writes into anything that is there, not even through a link.
TEST_F(WavWriterTest, WhatWasThereBeforeAFailedOpenIsUntouched) {
    enum class There { file, link_to_a_file, dangling_link };
    struct Case {
        const char* what;
        bool create;
        rlim_t room;
        There there;
        std::string bytes;
        int error;
    };
    const std::string take = "RIFF an earlier take";
    const Case cases[] = {
        {"open over a file on a full disk", false, 0, There::file, take, EFBIG},
        {"open over an empty file on a full disk", false, 0, There::file, "", EFBIG},
        {"create over a file", true, RLIM_INFINITY, There::file, take, EEXIST},
        {"create over a file another writer has just made", true, RLIM_INFINITY, There::file, "", EEXIST},
        {"create over a link to a file", true, RLIM_INFINITY, There::link_to_a_file, take, EEXIST},
        {"create over a dangling link", true, RLIM_INFINITY, There::dangling_link, "", EEXIST},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string path = file("take.wav");
        const std::string target = file("target.wav");
        if (c.there == There::file) std::ofstream(path) << c.bytes;
        if (c.there == There::link_to_a_file) std::ofstream(target) << c.bytes;
        if (c.there != There::file) std::filesystem::create_symlink(target, path);
        const int error = failed_open(path, c.create, c.room);
        EXPECT_EQ(error, c.error) << c.what;
        if (c.there == There::file) {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << c.what;
            EXPECT_EQ(file_bytes(path), c.bytes) << c.what;
        } else {
            EXPECT_TRUE(std::filesystem::is_symlink(path)) << c.what;
            EXPECT_EQ(std::filesystem::read_symlink(path), target) << c.what;
        }
        if (c.there == There::link_to_a_file) {
            EXPECT_EQ(file_bytes(target), c.bytes) << c.what;
        }
        if (c.there == There::dangling_link) {
            EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
        }
    }
}

TEST_F(WavWriterTest, UnwritablePathIsRefused) {
    ostrel::WavWriter writer;
    EXPECT_FALSE(writer.open(file("missing/folder/x.wav"), 2, 48000));
    EXPECT_FALSE(writer.write(nullptr, 0) && writer.is_open());
    EXPECT_FALSE(writer.close());
}

TEST_F(WavWriterTest, TheRiffLimitStopsWritingAndKeepsTheHeaderTrue) {
    // A tiny limit stands in for 4 GiB: 100 stereo frames of 8 bytes.
    const std::string path = file("limit.wav");
    const std::vector<float> frames = sine(64, 2);
    ostrel::WavWriter writer;
    ASSERT_TRUE(writer.open(path, 2, 48000, 0, 800));
    EXPECT_FALSE(writer.rf64());
    EXPECT_TRUE(writer.write(frames.data(), 64));
    EXPECT_FALSE(writer.write(frames.data(), 64));  // 128 frames would not fit
    EXPECT_TRUE(writer.limit_reached());
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(run("soxi -s '" + path + "'"), "64");
}

TEST_F(WavWriterTest, AKnownLongFileIsWrittenAsRf64) {
    const std::string path = file("long.wav");
    const std::vector<float> frames = sine(256, 2);
    ostrel::WavWriter writer;
    ASSERT_TRUE(writer.open(path, 2, 48000, 256, 800));
    EXPECT_TRUE(writer.rf64());
    EXPECT_TRUE(writer.write(frames.data(), 256));
    EXPECT_TRUE(writer.close());
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char magic[4] = {};
    ASSERT_EQ(std::fread(magic, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(std::string(magic, 4), "RF64");
    EXPECT_EQ(run("soxi -s '" + path + "' 2>/dev/null"), "256");
    EXPECT_EQ(sox_complaints(path), "");
}

// What the header of a file still being written claims, read as a reader finds it: the RIFF (or ds64) size, the
// data size and the frame count (fact, or ds64's), with the file's length.
struct ClaimedSizes {
    uint64_t header_bytes = 0;
    uint64_t riff_size = 0;
    uint64_t data_size = 0;
    uint64_t frames = 0;
    uint64_t file_size = 0;
};

uint64_t little_endian(const std::string& bytes, size_t at, int size) {
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

ClaimedSizes claimed_sizes(const std::string& path) {
    const std::string bytes = file_bytes(path);
    ClaimedSizes c;
    c.file_size = bytes.size();
    if (bytes.compare(0, 4, "RF64") == 0) {
        c.header_bytes = 94;
        EXPECT_EQ(bytes.substr(12, 4), "ds64");
        c.riff_size = little_endian(bytes, 20, 8);
        c.data_size = little_endian(bytes, 28, 8);
        c.frames = little_endian(bytes, 36, 8);
        EXPECT_EQ(bytes.substr(86, 4), "data");
    } else {
        c.header_bytes = 58;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        c.riff_size = little_endian(bytes, 4, 4);
        EXPECT_EQ(bytes.substr(38, 4), "fact");
        c.frames = little_endian(bytes, 46, 4);
        EXPECT_EQ(bytes.substr(50, 4), "data");
        c.data_size = little_endian(bytes, 54, 4);
    }
    return c;
}

// A writer that never gets to close (the process killed) leaves a header that says what reached the file: while
// frames come in 20 ms pieces, the header always describes whole frames it holds, its sizes agree, and it is at
// most a second behind the data in the file.
TEST_F(WavWriterTest, TheHeaderOfAGrowingFileFollowsWhatReachedIt) {
    struct Case {
        const char* what;
        uint32_t channels;
        uint32_t rate;
        bool rf64;
    };
    const Case cases[] = {{"stereo at 48 kHz", 2, 48000, false},
                          {"stereo at 48 kHz in RF64", 2, 48000, true},
                          {"three channels at 8 kHz: the buffer goes out in pieces of frames", 3, 8000, false}};
    for (const Case& c : cases) {
        const std::string path = file("growing.wav");
        const uint64_t frame_bytes = uint64_t{c.channels} * 4;
        const uint64_t drain = c.rate / 50;
        const uint64_t seconds = 3;
        const std::vector<float> frames = sine(drain, c.channels);
        ostrel::WavWriter writer;
        ASSERT_TRUE(writer.open(path, c.channels, c.rate, c.rf64 ? seconds * c.rate : 0,
                                c.rf64 ? 800 : ostrel::WavWriter::riff_data_limit))
            << c.what;
        ASSERT_EQ(writer.rf64(), c.rf64) << c.what;
        ClaimedSizes seen;
        for (uint64_t at = 0; at < seconds * c.rate; at += drain) {
            ASSERT_TRUE(writer.write(frames.data(), drain)) << c.what;
            seen = claimed_sizes(path);
            const uint64_t in_file = (seen.file_size - seen.header_bytes) / frame_bytes;
            ASSERT_EQ(seen.data_size, seen.frames * frame_bytes) << c.what << " at " << at;
            ASSERT_EQ(seen.riff_size, seen.header_bytes - 8 + seen.data_size) << c.what << " at " << at;
            ASSERT_LE(seen.frames, in_file) << c.what << " at " << at;
            ASSERT_LE(in_file - seen.frames, c.rate) << c.what << " at " << at;
        }
        // Without a close, a reader takes the file as the header says.
        EXPECT_GE(seen.frames, (seconds - 1) * c.rate - 65536 / frame_bytes) << c.what;
        EXPECT_EQ(run("soxi -s '" + path + "' 2>/dev/null"), std::to_string(seen.frames)) << c.what;
        if (!c.rf64) {
            EXPECT_EQ(scipy_reading(path), std::to_string(c.rate) + " " + std::to_string(seen.frames) + " " +
                                               std::to_string(c.channels) + " float32")
                << c.what;
        }
        EXPECT_TRUE(writer.close()) << c.what;
        std::filesystem::remove(path);
    }
}

// A finished file is every byte what it was before the header followed a growing file: the sha256 of each of these
// files as the earlier writer made them, from writes of uneven lengths that span several of the header's updates.
TEST_F(WavWriterTest, AFinishedFileIsByteForByteAsBefore) {
    struct Case {
        const char* what;
        uint32_t channels;
        uint32_t rate;
        uint64_t frames;
        bool rf64;
        const char* sha256;
    };
    const Case cases[] = {
        {"stereo", 2, 48000, 100000, false, "0e14e37db7d0a7517a5dcc91205bd02f0953c0c7995e712fa245273182293c5a"},
        {"stereo in RF64", 2, 48000, 100000, true, "076d42eb5a04cecc3095c03e1b0e2b90183372b02e02e88ea2dbeb62e0be695e"},
        {"three channels", 3, 8000, 20000, false, "e4aa333890771b039e9ee5ca921e97504e28e8be917be1a7bb1d90541d8a21a1"},
    };
    // Exact in float, the same on every machine.
    auto sample = [](uint64_t i) {
        return static_cast<float>((static_cast<uint32_t>(i * 2654435761u) >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    };
    for (const Case& c : cases) {
        const std::string path = file("finished.wav");
        std::vector<float> all(c.frames * c.channels);
        for (uint64_t i = 0; i < all.size(); ++i) all[i] = sample(i);
        ostrel::WavWriter writer;
        ASSERT_TRUE(c.rf64 ? writer.open(path, c.channels, c.rate, c.frames, 800)
                           : writer.open(path, c.channels, c.rate))
            << c.what;
        const uint64_t lengths[] = {960, 1, 4097, 333};
        for (uint64_t at = 0, k = 0; at < c.frames; ++k) {
            const uint64_t n = std::min(lengths[k % 4], c.frames - at);
            ASSERT_TRUE(writer.write(all.data() + at * c.channels, n)) << c.what;
            at += n;
        }
        ASSERT_TRUE(writer.close()) << c.what;
        EXPECT_EQ(run("sha256sum '" + path + "' | cut -d' ' -f1"), c.sha256) << c.what;
        std::filesystem::remove(path);
    }
}
}  // namespace
