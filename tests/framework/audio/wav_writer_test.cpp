// The WAV writer against sox: what it writes must read back as the frames given, and every failure
// on the way (full disk, size limit) must be reported instead of leaving a file that lies.
#include "framework/audio/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(WavWriterTest, AFullDiskIsAFailureNotAFinishedFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<float> frames = sine(48000, 2);
    ostrel::WavWriter writer;
    ASSERT_TRUE(writer.open("/dev/full", 2, 48000));
    bool all_written = true;
    for (int k = 0; k < 10; ++k) all_written = writer.write(frames.data(), 48000) && all_written;
    EXPECT_FALSE(all_written && writer.close());
    EXPECT_TRUE(writer.failed());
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
}

}  // namespace
