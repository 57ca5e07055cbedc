#include "framework/audio/sample_loading.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"
#include "tests/framework/audio/audio_fixtures.h"
#include "tests/support/bytes_read.h"
#include "tests/support/child_peak.h"
#include "tests/support/short_reads_mount.h"

namespace ostrel {
namespace {

using testing::fixture_dir;

// Captures every log level while alive and leaves no audio device behind.
struct LoadingTest : ::testing::Test {
    std::vector<std::string> consoles, warnings, errors;
    void SetUp() override {
        set_console_output_function([this](const std::string& l) { consoles.push_back(l); });
        set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        set_error_output_function([this](const std::string& l) { errors.push_back(l); });
    }
    void TearDown() override {
        set_console_output_function({});
        set_warning_output_function({});
        set_error_output_function({});
        audio_device = nullptr;
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// The bytes of a literal, embedded zeros included.
template <size_t K>
std::vector<uint8_t> text(const char (&s)[K]) {
    return {s, s + K - 1};
}

std::vector<float> samples_of(const SamplerT<float>& s) { return {s.buffer.get(), s.buffer.get() + s.length}; }

// What dr_wav makes of the integer code behind sox's value for unsigned 8-bit data.
float u8_as_loaded(float sox_value) {
    const float code = std::round(sox_value * 128.0f + 128.0f);
    return code / 127.5f - 1.0f;
}

TEST_F(LoadingTest, EveryWavEncodingMatchesSox) {
    struct Case {
        const char* name;
        std::string format;
        std::string synth;
        int channels;
        float tolerance;
        bool unsigned8;
    };
    // sox passes samples through 32-bit integers, so 32- and 64-bit data compare to within that step.
    const Case cases[] = {
        {"u8.wav", "-r 22050 -c 1 -b 8 -e unsigned-integer", "whitenoise", 1, 1e-6f, true},
        {"s16.wav", "-r 44100 -c 1 -b 16 -e signed-integer", "whitenoise", 1, 0.0f, false},
        {"s16-stereo.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "sine 300 whitenoise", 2, 0.0f, false},
        {"s24.wav", "-r 48000 -c 2 -b 24 -e signed-integer", "whitenoise sine 500", 2, 0.0f, false},
        {"s24-plain.wav", "-r 48000 -c 1 -b 24 -e signed-integer -t wavpcm", "whitenoise", 1, 0.0f, false},
        {"s32.wav", "-r 48000 -c 1 -b 32 -e signed-integer", "whitenoise", 1, 6e-8f, false},
        {"f32.wav", "-r 96000 -c 2 -b 32 -e floating-point", "sine 1000 whitenoise", 2, 0.0f, false},
        {"f64.wav", "-r 8000 -c 1 -b 64 -e floating-point", "whitenoise", 1, 6e-8f, false},
        {"alaw.wav", "-r 8000 -c 1 -e a-law", "whitenoise", 1, 0.0f, false},
        {"ulaw.wav", "-r 8000 -c 2 -e u-law", "whitenoise sine 300", 2, 0.0f, false},
        {"ima-adpcm.wav", "-r 8000 -c 1 -e ima-adpcm", "sine 300", 1, 0.0f, false},
        {"ms-adpcm.wav", "-r 8000 -c 1 -e ms-adpcm", "sine 300", 1, 0.0f, false},
        {"s16-3ch.wav", "-r 32000 -c 3 -b 16 -e signed-integer", "whitenoise sine 200 sine 300", 3, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = testing::sox_wav(c.name, c.format, c.synth);
        const std::vector<float> reference = testing::sox_first_channel(path);
        ASSERT_FALSE(reference.empty());
        std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), false));
        ASSERT_NE(s, nullptr);
        const auto loaded = samples_of(*s);
        ASSERT_EQ(loaded.size(), reference.size());
        EXPECT_EQ(s->out_point, s->length - 1);
        EXPECT_FALSE(s->playing);
        for (size_t i = 0; i < loaded.size(); ++i) {
            const float expected = c.unsigned8 ? u8_as_loaded(reference[i]) : reference[i];
            ASSERT_NEAR(loaded[i], expected, c.tolerance) << "frame " << i;
        }
        EXPECT_EQ(contains(warnings, "only mono samples are supported for sampler. using first channel only."),
                  c.channels > 1);
        warnings.clear();
    }
    // sox writes the extensible header for three channels; the plain one was asked for explicitly.
    EXPECT_EQ(testing::read_bytes(fixture_dir() / "s16-3ch.wav")[20], 0xFE);
    EXPECT_EQ(testing::read_bytes(fixture_dir() / "s24-plain.wav")[20], 0x01);
}

// Finds where `reference` starts inside `decoded` (decoders differ by the encoder delay they keep).
size_t best_offset(const std::vector<float>& decoded, const std::vector<float>& reference) {
    size_t best = 0;
    double best_error = 1e30;
    for (size_t offset = 0; offset + reference.size() <= decoded.size() && offset < 4000; ++offset) {
        double error = 0.0;
        for (size_t i = 0; i < reference.size(); i += 7) error += std::fabs(decoded[offset + i] - reference[i]);
        if (error < best_error) {
            best_error = error;
            best = offset;
        }
    }
    return best;
}

TEST_F(LoadingTest, Mp3MatchesMpg123) {
    struct Case {
        const char* name;
        int rate, channels;
        const char* mode;
    };
    const Case cases[] = {{"cbr.mp3", 44100, 2, "cbr"}, {"vbr.mp3", 22050, 1, "vbr"}, {"vbr48.mp3", 48000, 2, "vbr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = testing::lame_mp3(c.name, c.rate, c.channels, c.mode);
        if (path.empty()) GTEST_SKIP() << "no MP3 encoder (Debian libsndfile1 with libmp3lame0)";
        const std::vector<float> reference = testing::mpg123_first_channel(path);
        ASSERT_FALSE(reference.empty());
        std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), false));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->sample_rate, static_cast<float>(c.rate));
        const auto loaded = samples_of(*s);
        // The reference trims the encoder delay and padding; the loaded sample keeps them.
        ASSERT_GE(loaded.size(), reference.size());
        EXPECT_LT(loaded.size() - reference.size(), 4000u);
        const size_t offset = best_offset(loaded, reference);
        for (size_t i = 0; i < reference.size(); ++i) {
            ASSERT_NEAR(loaded[offset + i], reference[i], 1e-4f) << "frame " << i << " at offset " << offset;
        }
        // The stream reader reports the same total as the whole-file decoding.
        std::unique_ptr<AudioFileReader> stream(loadAudioStream(path.string()));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->type, AudioFileReader::MP3);
        EXPECT_EQ(stream->reader->get_frame_count(), s->length);
        EXPECT_EQ(stream->reader->get_channels(), c.channels);
    }
}

TEST_F(LoadingTest, ExtensionComesFromTheFileName) {
    const auto wav = testing::sox_wav("tone.wav", "-r 8000 -c 1 -b 16", "sine 100", 0.01);
    const auto dir = fixture_dir();
    struct Case {
        std::string name;
        std::string extension;  // empty: loads
    };
    const Case cases[] = {{"Kick.WAV", ""},         {"loop.Wav", ""},     {"noext", ""},
                          {"samples.old/kick", ""}, {"notes.txt", "txt"}, {"dot.", ""}};
    std::filesystem::create_directories(dir / "samples.old");
    for (const Case& c : cases) {
        std::filesystem::copy_file(wav, dir / c.name, std::filesystem::copy_options::overwrite_existing);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const std::string path = (dir / c.name).string();
        std::unique_ptr<SamplerT<float>> s(loadSample(path, false));
        const bool should_load = c.name == "Kick.WAV" || c.name == "loop.Wav";
        EXPECT_EQ(s != nullptr, should_load);
        if (!should_load) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("loadSample(): unsupported format '" + c.extension + "': '" + path + "'"),
                      std::string::npos)
                << errors[0];
        }
    }
}

TEST_F(LoadingTest, UnreadableAndUndecodableFilesGiveNull) {
    const std::string missing = (fixture_dir() / "missing.wav").string();
    EXPECT_EQ(loadSample(missing, false), nullptr);
    EXPECT_TRUE(contains(errors, "loadSample() failed: '" + missing + "'"));

    const auto garbage = fixture_dir() / "garbage.wav";
    std::ofstream(garbage) << "this is not a wave file at all";
    EXPECT_EQ(loadSample(garbage.string(), false), nullptr);
    EXPECT_TRUE(contains(errors, "loadSample(): decode failed: '" + garbage.string() + "'"));

    // A chunk size that would send the parser back over the same chunk forever.
    const std::string looping = testing::script("fuzz_corpus/fmt-chunk-size-loops-the-parser.wav");
    EXPECT_EQ(loadSample(looping, false), nullptr);
    EXPECT_TRUE(contains(errors, "loadSample(): decode failed: '" + looping + "'"));
    EXPECT_EQ(loadAudioStream(looping), nullptr);

    const auto empty = fixture_dir() / "empty.mp3";
    std::ofstream{empty};
    EXPECT_EQ(loadSample(empty.string(), false), nullptr);
    EXPECT_TRUE(contains(errors, "loadSample() failed: '" + empty.string() + "'"));

    EXPECT_EQ(loadAudioStream(missing), nullptr);
    EXPECT_TRUE(contains(errors, "loadAudioStream() failed: '" + missing + "'"));
    EXPECT_EQ(loadAudioStream(garbage.string()), nullptr);
    EXPECT_TRUE(contains(errors, "@AudioFileReader: unknown in-memory file type"));
    EXPECT_TRUE(contains(errors, "loadAudioStream(): open failed: '" + garbage.string() + "'"));
}

// A copy of `source` named `name` in the fixture folder: the loader goes by the ".wav" name alone,
// whatever container the bytes hold.
std::filesystem::path copy_as(const std::filesystem::path& source, const std::string& name) {
    const auto target = fixture_dir() / name;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

// W64, AIFF, AIFC and RIFX data under a ".wav" name decode as sox reads them.
TEST_F(LoadingTest, OtherContainersUnderAWavNameMatchSox) {
    struct Case {
        const char* name;  // sox picks the container from the extension
        const char* format;
    };
    const Case cases[] = {
        {"w64-s16.w64", "-r 44100 -c 2 -b 16"},    {"aiff-s16.aiff", "-r 22050 -c 1 -b 16"},
        {"aiff-s24.aiff", "-r 22050 -c 2 -b 24"},  {"aifc-f32.aifc", "-r 8000 -c 1 -b 32 -e floating-point"},
        {"rifx-s16.wav", "-r 8000 -c 1 -b 16 -B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = testing::sox_wav(c.name, c.format, "whitenoise", 0.05);
        const std::vector<float> reference = testing::sox_first_channel(path);
        ASSERT_FALSE(reference.empty());
        std::unique_ptr<SamplerT<float>> s(loadSample(copy_as(path, std::string(c.name) + ".wav").string(), false));
        ASSERT_NE(s, nullptr);
        const auto loaded = samples_of(*s);
        ASSERT_EQ(loaded.size(), reference.size());
        for (size_t i = 0; i < loaded.size(); ++i) ASSERT_EQ(loaded[i], reference[i]) << "frame " << i;
    }
}

// Forged headers in the other containers are refused ("decode failed"), by the sample loader and
// by the stream reader, instead of hanging the parser or stopping the program on an assertion.
TEST_F(LoadingTest, ForgedContainerHeadersAreRefused) {
    struct Case {
        const char* name;
        const char* format;
        const char* marker;  // the patch goes this many bytes after the first occurrence of marker
        size_t offset;
        std::vector<uint8_t> patch;
    };
    const Case cases[] = {
        // W64 chunk sizes count their 24-byte header; smaller ones wrapped and looped the parser.
        {"w64-size-8.w64", "-r 8000 -c 1 -b 16", "fmt ", 16, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"w64-size-0.w64", "-r 8000 -c 1 -b 16", "fmt ", 16, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"w64-fmt-past-end.w64", "-r 8000 -c 1 -b 16", "fmt ", 16, {0, 0, 0, 0x40, 0, 0, 0, 0}},
        // Big-endian samples of a size the byte swap cannot handle.
        {"aiff-48-bit.aiff", "-r 8000 -c 1 -b 16", "COMM", 14, {0, 48}},
        {"aiff-40-bit.aiff", "-r 8000 -c 2 -b 24", "COMM", 14, {0, 40}},
        {"rifx-48-bit.wav", "-r 8000 -c 1 -b 16 -B", "fmt ", 22, {0, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = testing::sox_wav(std::string("made-") + c.name, c.format, "whitenoise", 0.05);
        auto bytes = testing::read_bytes(made);
        const std::string marker(c.marker);
        const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        ASSERT_NE(at, bytes.end());
        std::copy(c.patch.begin(), c.patch.end(), at + static_cast<long>(c.offset));
        const auto forged = fixture_dir() / (std::string(c.name) + ".wav");
        std::ofstream(forged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        errors.clear();
        EXPECT_EQ(loadSample(forged.string(), false), nullptr);
        EXPECT_TRUE(contains(errors, "loadSample(): decode failed: '" + forged.string() + "'"));
        AudioFileReader reader;
        EXPECT_FALSE(reader.open_memory(bytes.data(), bytes.size()));
    }
}

// A sparse 4 GiB ".wav" is refused by its size before anything is read, for both loaders.
TEST_F(LoadingTest, FilesOverTheSampleLimitAreRefusedUnread) {
    const auto huge = fixture_dir() / "sparse.wav";
    std::ofstream{huge};
    std::filesystem::resize_file(huge, uint64_t(4) << 30);
    const std::string too_large =
        "'" + huge.string() + "': too large (4294967296 bytes, at most " + std::to_string(max_sample_file_bytes) + ")";
    EXPECT_EQ(loadSample(huge.string(), false), nullptr);
    EXPECT_TRUE(contains(warnings, "loadSample(): could not read " + too_large));
    EXPECT_TRUE(contains(errors, "loadSample() failed: '" + huge.string() + "'"));
    warnings.clear();
    EXPECT_EQ(loadAudioStream(huge.string()), nullptr);
    EXPECT_TRUE(contains(warnings, "loadAudioStream(): could not read " + too_large));
    std::filesystem::remove(huge);
}

// A sample file is read no further than its limit whatever size it declares: a link to /proc/self/pagemap
// (size 0, hundreds of gigabytes of content) is refused after one byte past the size it declared, not at the
// 1 GiB limit; a FIFO is refused without waiting for a writer, a device without reading it.
TEST_F(LoadingTest, SampleReadsEndAtWhatTheFileDeclares) {
    const auto folder = fixture_dir() / "declares";
    std::filesystem::create_directories(folder);
    const auto fifo = folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/proc/self/pagemap", folder / "pagemap.wav");
    std::filesystem::create_symlink("/dev/zero", folder / "zero.wav");
    struct Case {
        const char* name;
        const char* problem;
    };
    const Case cases[] = {{"pagemap.wav", "holds more than its size says (0 bytes)"},
                          {"fifo.wav", "not a regular file"},
                          {"zero.wav", "not a regular file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        warnings.clear();
        const uint64_t before = kelvane_test::bytes_read_so_far();
        EXPECT_EQ(loadSample(path, false), nullptr);
        EXPECT_EQ(loadAudioStream(path), nullptr);
        EXPECT_LT(kelvane_test::bytes_read_so_far() - before, uint64_t(1) << 20);
        EXPECT_TRUE(contains(warnings, "loadSample(): could not read '" + path + "': " + c.problem));
        EXPECT_TRUE(contains(warnings, "loadAudioStream(): could not read '" + path + "': " + c.problem));
        EXPECT_TRUE(contains(errors, "loadSample() failed: '" + path + "'"));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(LoadingTest, ResamplesToTheAudioDeviceRateOnlyWhenAsked) {
    const auto path = testing::sox_wav("44k.wav", "-r 44100 -c 1 -b 16", "sine 440", 1.0);
    {
        std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), true));  // no device: never resampled
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, 44100);
        EXPECT_TRUE(contains(warnings,
                             "'loadSample' :: no audio device available. using sample rate of the sample: "
                             "44100 Hz."));
        EXPECT_TRUE(consoles.empty());
    }
    warnings.clear();
    {
        // Asked to keep the file's rate (as the offline render does), a missing device changes nothing.
        std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), false));
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(warnings.empty());
    }
    AudioUnitInfo info;
    info.sample_rate = 48000;
    PAudio device(&info);
    audio_device = &device;
    {
        std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), false));
        EXPECT_EQ(s->length, 44100);
        EXPECT_TRUE(consoles.empty());
    }
    std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), true));
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->length, 48000, 2);
    EXPECT_EQ(s->sample_rate, 48000.0f);
    EXPECT_EQ(s->out_point, s->length - 1);
    EXPECT_TRUE(contains(consoles, "'loadSample' :: resampling sample from 44100 Hz to 48000 Hz."));
}

// A load resamples the frames piece by piece as they are decoded; it gives, bit for bit, what one resampling of
// the whole decoded sample gives (renders are compared byte for byte).
TEST_F(LoadingTest, ResampledInPiecesAsInOneResampling) {
    struct Case {
        const char* name;
        std::filesystem::path path;
        uint32_t target_rate;
    };
    // Each several of the load's pieces long, and one shorter than a piece.
    std::vector<Case> cases = {
        {"44.1 to 48 kHz", testing::sox_wav("pieces-44k.wav", "-r 44100 -c 2 -b 16", "sine 440 whitenoise", 1.3),
         48000},
        {"48 to 44.1 kHz", testing::sox_wav("pieces-48k.wav", "-r 48000 -c 1 -b 24", "whitenoise", 1.3), 44100},
        {"8 to 384 kHz", testing::sox_wav("pieces-8k.wav", "-r 8000 -c 1 -b 16", "sine 300", 0.3), 384000},
        {"96 to 4 kHz", testing::sox_wav("pieces-96k.wav", "-r 96000 -c 1 -b 32 -e floating-point", "whitenoise", 1),
         4000},
        {"short", testing::sox_wav("pieces-short.wav", "-r 22050 -c 1 -b 16", "whitenoise", 0.05), 48000},
        {"ima adpcm", testing::sox_wav("pieces-adpcm.wav", "-r 22050 -c 1 -e ima-adpcm", "sine 300", 1), 44100},
    };
    const auto mp3 = testing::lame_mp3("pieces.mp3", 44100, 2, "vbr", 1.0);
    if (!mp3.empty()) cases.push_back({"mp3", mp3, 48000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleLoadOptions options;
        options.target_rate = c.target_rate;
        std::unique_ptr<SamplerT<float>> loaded(loadSample(c.path.string(), options));
        std::unique_ptr<SamplerT<float>> whole(loadSample(c.path.string(), false));
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(whole, nullptr);
        const auto file_rate = static_cast<uint32_t>(whole->sample_rate);
        ASSERT_TRUE(whole->resample(file_rate, c.target_rate));
        EXPECT_EQ(loaded->sample_rate, static_cast<float>(c.target_rate));
        EXPECT_EQ(loaded->out_point, whole->out_point);
        ASSERT_EQ(loaded->length, whole->length);
        EXPECT_EQ(std::memcmp(loaded->buffer.get(), whole->buffer.get(), sizeof(float) * whole->length), 0);
    }
}

// A WAV file whose header declares `rate`: a sox-made 16-bit mono file with its rate fields patched.
std::filesystem::path wav_declaring(uint32_t rate) {
    const auto made = testing::sox_wav("made-" + std::to_string(rate) + ".wav", "-r 8000 -c 1 -b 16 -t wavpcm",
                                       "whitenoise", 20.0 / 8000);
    auto bytes = testing::read_bytes(made);
    const uint32_t byte_rate = rate * 2;
    std::memcpy(&bytes[24], &rate, 4);
    std::memcpy(&bytes[28], &byte_rate, 4);
    const auto path = fixture_dir() / ("declares-" + std::to_string(rate) + ".wav");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// Resampled to the device's rate, a tiny file declaring 1 Hz would ask for gigabytes: rates audio files
// do not use are refused by the header, before anything is decoded or resampled.
TEST_F(LoadingTest, RatesAudioFilesDoNotUseAreRefused) {
    AudioUnitInfo info;
    info.sample_rate = 48000;
    PAudio device(&info);
    audio_device = &device;
    struct Case {
        uint32_t rate;
        SampleRefusal refusal;
    };
    // Above 384000 Hz the WAV decoder gives up itself.
    const Case cases[] = {{1, SampleRefusal::rate},        {50, SampleRefusal::rate},
                          {3999, SampleRefusal::rate},     {4000, SampleRefusal::none},
                          {5512, SampleRefusal::none},     {384000, SampleRefusal::none},
                          {384001, SampleRefusal::failed}, {4000000000u, SampleRefusal::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto path = wav_declaring(c.rate);
        warnings.clear();
        consoles.clear();
        SampleRefusal refusal = SampleRefusal::none;
        std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), SampleLoadOptions{}, &refusal));
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(
            contains(warnings, "loadSample(): refused '" + path.string() + "': a sample rate of " +
                                   std::to_string(c.rate) + " Hz is outside the 4000 to 384000 Hz audio files use"),
            c.refusal == SampleRefusal::rate);
        if (c.refusal != SampleRefusal::none) {
            EXPECT_EQ(s, nullptr);
            EXPECT_TRUE(consoles.empty());  // nothing was resampled
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->sample_rate, 48000.0f);
        EXPECT_NEAR(s->length, 20.0 * 48000 / c.rate, 2.0);
    }
}

// What a load holds at its peak is judged before the file is decoded past it: by the frame count when the
// header or the frame headers tell it, else by counting the frames up to the limit and finding more; a count the
// frame headers claim and the frames do not give is no reason to refuse.
TEST_F(LoadingTest, BuffersPastTheirLimitAreRefused) {
    struct Case {
        const char* name;
        std::filesystem::path path;
        uint32_t target_rate;  // 0: the file's
    };
    std::vector<Case> cases = {
        {"pcm", testing::sox_wav("limit-s16.wav", "-r 8000 -c 2 -b 16", "whitenoise whitenoise", 0.1), 0},
        {"pcm to 16 kHz", testing::sox_wav("limit-s16.wav", "-r 8000 -c 2 -b 16", "whitenoise whitenoise", 0.1), 16000},
        {"pcm to 4 kHz", testing::sox_wav("limit-s16.wav", "-r 8000 -c 2 -b 16", "whitenoise whitenoise", 0.1), 4000},
        {"ima adpcm", testing::sox_wav("limit-adpcm.wav", "-r 8000 -c 1 -e ima-adpcm", "sine 300", 0.1), 0},
    };
    const auto mp3 = testing::lame_mp3("limit.mp3", 22050, 2, "cbr", 0.3);
    if (!mp3.empty()) cases.push_back({"mp3", mp3, 0});
    // Its frame headers claim 5.8 million frames: the frames that decode are what is weighed.
    uint64_t told = 0;
    cases.push_back({"lying mp3", testing::lying_mp3("limit-lying.mp3", 20000, 10, told), 0});
    const auto long_sample = testing::sox_wav("limit-long.wav", "-r 8000 -c 3 -b 16", "whitenoise", 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleLoadOptions options;
        options.resample = c.target_rate != 0;
        options.target_rate = c.target_rate;
        std::unique_ptr<SamplerT<float>> whole(loadSample(c.path.string(), options));
        ASSERT_NE(whole, nullptr);
        // The buffer kept and the working memory count; an MP3 is held whole while it is decoded. The frames
        // decoded are not held whole: downsampled, their count passing the limit changes nothing.
        const uint64_t bytes = static_cast<uint64_t>(whole->length) * sizeof(float) + sample_load_working_bytes +
                               (c.path.extension() == ".mp3" ? std::filesystem::file_size(c.path) : 0);
        options.max_bytes = bytes;
        std::unique_ptr<SamplerT<float>> fits(loadSample(c.path.string(), options));
        ASSERT_NE(fits, nullptr);
        EXPECT_EQ(fits->length, whole->length);
        EXPECT_EQ(samples_of(*fits), samples_of(*whole));
        // Working memory a longer, wider sample left behind changes nothing.
        SampleScratch scratch;
        SampleLoadOptions other;
        other.target_rate = 11025;
        other.scratch = &scratch;
        std::unique_ptr<SamplerT<float>> longer(loadSample(long_sample.string(), other));
        ASSERT_NE(longer, nullptr);
        options.scratch = &scratch;
        std::unique_ptr<SamplerT<float>> after(loadSample(c.path.string(), options));
        options.scratch = nullptr;
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(samples_of(*after), samples_of(*whole));
        errors.clear();
        options.max_bytes = bytes - 1;
        SampleRefusal refusal = SampleRefusal::none;
        EXPECT_EQ(loadSample(c.path.string(), options, &refusal), nullptr);
        EXPECT_EQ(refusal, SampleRefusal::too_large);
        EXPECT_TRUE(contains(errors, "loadSample(): '" + c.path.string() + "' would take more than " +
                                         std::to_string(bytes - 1) + " bytes"));
    }
}

// A 16-bit WAV file of `frames` frames of noise, written in pieces.
std::filesystem::path noise_wav(const std::string& name, uint32_t rate, uint16_t channels, uint32_t frames) {
    const auto path = fixture_dir() / name;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data_bytes = frames * channels * 2;
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    std::vector<int16_t> piece(65536);
    uint32_t noise = 1;
    for (uint64_t left = uint64_t(frames) * channels; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        for (size_t i = 0; i < n; ++i) piece[i] = static_cast<int16_t>((noise = noise * 1664525u + 1013904223u) >> 16);
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n * 2));
        left -= n;
    }
    return path;
}

// A line of /proc/self/status, in bytes ("VmRSS", "VmHWM").
uint64_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    return 0;
}

// What a load in a child process of its own holds at its peak beyond what the process held before it, as the
// kernel counts resident memory (what a memory limit weighs), and whether it gave a player.
struct LoadPeak {
    bool loaded = false;
    int64_t bytes = -1;  // -1: not measured
};

LoadPeak load_peak(const std::string& path, const SampleLoadOptions& options) {
    int report[2];
    if (::pipe(report) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        // Memory the test freed before stays resident and would be reused unseen; the peak starts at what the
        // child holds once it is let go.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t before = status_bytes("VmRSS");
        std::unique_ptr<SamplerT<float>> sampler(loadSample(path, options));
        const LoadPeak peak{sampler != nullptr, static_cast<int64_t>(status_bytes("VmHWM") - before)};
        const bool sent = ::write(report[1], &peak, sizeof peak) == static_cast<ssize_t>(sizeof peak);
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    LoadPeak peak;
    if (::read(report[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = {};
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return peak;
}

// A load holds the frames it keeps and a small, fixed working memory beside them (and an MP3's file, which it
// decodes from memory): never the file whole beside its frames, nor its frames twice, nor the frames a header
// claims and the file does not give. It loads within a bound of just that, so a bound weighs its peak; and a file
// past the bound is refused by its header, having taken no more than that working memory.
TEST_F(LoadingTest, ALoadHoldsTheFramesItKeepsAndLittleMore) {
    // The load's bound: what it needs, half of that, or the default (past what the lying MP3 claims).
    enum class Bound { needed, half, by_default };
    struct Case {
        const char* name;
        std::filesystem::path path;
        uint32_t rate;
        uint64_t frames;       // the frames that decode
        uint32_t target_rate;  // 0: the file's
        Bound bound;
    };
    const uint32_t rate = 44100;
    const uint32_t frames = 2000000;
    const auto mono = noise_wav("peak-1.wav", rate, 1, frames);
    const auto stereo = noise_wav("peak-2.wav", rate, 2, frames);
    // 50 kB of bare frame headers claim 14.4 million frames (58 MB of floats); ten frames follow that decode.
    uint64_t told = 0;
    const auto lying = testing::lying_mp3("peak-lying.mp3", 50000, 10, told);
    SampleLoadReport scan;
    SampleLoadOptions scanned;
    scanned.resample = false;
    scanned.report = &scan;
    delete loadSample(lying.string(), scanned);
    // What the frame headers claim.
    const uint64_t claimed = scan.frames_declared;
    const Case cases[] = {
        {"mono", mono, rate, frames, 0, Bound::needed},
        {"stereo", stereo, rate, frames, 0, Bound::needed},
        {"stereo to 48 kHz", stereo, rate, frames, 48000, Bound::needed},
        {"stereo to 22.05 kHz", stereo, rate, frames, 22050, Bound::needed},
        {"stereo past the bound", stereo, rate, frames, 0, Bound::half},
        {"lying mp3", lying, 48000, told, 0, Bound::by_default},
        {"lying mp3 to 44.1 kHz", lying, 48000, told, 44100, Bound::by_default},
        {"lying mp3 within what it decodes", lying, 48000, told, 0, Bound::needed},
        {"lying mp3 to 44.1 kHz within what it decodes", lying, 48000, told, 44100, Bound::needed},
    };
    // The working memory a load may take besides the frames it keeps; the rest is what the kernel's count of a
    // child's pages adds (its code first run, its tables) and a sanitizer's own memory over what the load touches
    // and the blocks it frees (the player's buffer, taken at the frames the header claims when they fit the bound,
    // is let go for the frames kept).
    const uint64_t working = uint64_t(1) << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleLoadOptions options;
        options.resample = c.target_rate != 0;
        options.target_rate = c.target_rate;
        // Frames at the rate kept, resampled or not (one more than a resampling may give).
        auto at_kept_rate = [&](uint64_t n) { return c.target_rate == 0 ? n : n * c.target_rate / c.rate + 2; };
        const uint64_t kept = at_kept_rate(c.frames);
        // An MP3 is decoded from memory: its file is held as well.
        const uint64_t file = c.path.extension() == ".mp3" ? std::filesystem::file_size(c.path) : 0;
        const uint64_t needed = kept * sizeof(float) + working + file;
        if (c.bound == Bound::needed) options.max_bytes = needed;
        if (c.bound == Bound::half) options.max_bytes = needed / 2;
        const LoadPeak peak = load_peak(c.path.string(), options);
        ASSERT_GE(peak.bytes, 0);
        EXPECT_EQ(peak.loaded, c.bound != Bound::half) << "within " << options.max_bytes << " bytes";
        const uint64_t allowed = c.bound == Bound::half ? working + file : needed;
        const uint64_t spanned = c.bound == Bound::by_default ? at_kept_rate(claimed) * sizeof(float) : 0;
        EXPECT_LE(static_cast<uint64_t>(peak.bytes),
                  allowed + (uint64_t(3) << 20) + kelvane_test::sanitizer_bytes(allowed, spanned));
    }
}

// A header that claims more data than the file holds (a cut download, a forged file) loads the
// frames that are there instead of reserving what the header claims.
TEST_F(LoadingTest, CutOrOverclaimingWavLoadsTheFramesThatAreThere) {
    const auto path = testing::sox_wav("full.wav", "-r 8000 -c 1 -b 16 -t wavpcm", "whitenoise", 0.1);
    const auto reference = testing::sox_first_channel(path);
    auto bytes = testing::read_bytes(path);
    ASSERT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    struct Case {
        const char* name;
        size_t keep_bytes;
        uint32_t claimed_data_bytes;
    };
    const Case cases[] = {
        {"cut.wav", bytes.size() - 400, 0},               // header intact, tail missing
        {"overclaiming.wav", bytes.size(), 0x7FFFFFF0u},  // claims two gigabytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file(bytes.begin(), bytes.begin() + static_cast<long>(c.keep_bytes));
        if (c.claimed_data_bytes != 0) std::memcpy(&file[40], &c.claimed_data_bytes, 4);
        const auto damaged = fixture_dir() / c.name;
        std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        std::unique_ptr<SamplerT<float>> s(loadSample(damaged.string(), false));
        ASSERT_NE(s, nullptr);
        const size_t present = (c.keep_bytes - 44) / 2;
        ASSERT_EQ(static_cast<size_t>(s->length), present);
        for (size_t i = 0; i < present; ++i) ASSERT_EQ(s->buffer[i], reference[i]) << i;
    }
}

// The size the file a load opens is cut to before the load reads it, as another program may cut it; 0: left.
uint64_t cut_while_loading = 0;

void cut_opened_file(const std::string& path) {
    if (cut_while_loading != 0) std::filesystem::resize_file(path, cut_while_loading);
}

// A load says when its player holds less than its file holds: a WAV whose data ends before its header's count, at
// rest or while it loads. It decodes what a file cut at rest where the reads ended gives. An MP3 declares no length
// but what a scan of its frame headers claims, so decoding less than that is no cut, and one cut while it loads
// gave all it holds.
TEST_F(LoadingTest, ALoadCutShortSaysSo) {
    struct Case {
        const char* name;
        std::filesystem::path source;
        uint64_t cut_at_rest;        // 0: whole
        uint64_t cut_while_loading;  // 0: left whole
        bool cut_short;
    };
    // Longer than a piece of the WAV reader's, so that the cut falls between its reads.
    const auto wav = noise_wav("cut-source.wav", 44100, 1, 300000);
    uint64_t told = 0;
    const auto lying = testing::lying_mp3("cut-lying.mp3", 20000, 10, told);
    std::vector<Case> cases = {
        {"whole wav", wav, 0, 0, false},
        {"wav cut at rest", wav, 400000, 0, true},
        {"wav cut while it loads", wav, 0, 400000, true},
        {"lying mp3", lying, 0, 0, false},
    };
    const auto mp3 = testing::lame_mp3("cut-source.mp3", 44100, 2, "cbr", 2.0);
    if (!mp3.empty()) {
        cases.push_back({"whole mp3", mp3, 0, 0, false});
        cases.push_back({"mp3 cut while it loads", mp3, 0, std::filesystem::file_size(mp3) / 2, false});
    }
    struct Hook {
        Hook() { sample_file_opened_hook = cut_opened_file; }
        ~Hook() {
            sample_file_opened_hook = nullptr;
            cut_while_loading = 0;
        }
    } hook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = fixture_dir() / ("cut" + c.source.extension().string());
        auto make = [&](uint64_t size) {
            std::filesystem::copy_file(c.source, path, std::filesystem::copy_options::overwrite_existing);
            if (size != 0) std::filesystem::resize_file(path, size);
            return std::filesystem::file_size(path);
        };
        SampleLoadOptions options;
        options.resample = false;
        // What a file cut at rest where the reads end gives.
        make(c.cut_while_loading != 0 ? c.cut_while_loading : c.cut_at_rest);
        std::unique_ptr<SamplerT<float>> reference(loadSample(path.string(), options));
        ASSERT_NE(reference, nullptr);
        const uint64_t opened = make(c.cut_at_rest);
        SampleLoadReport report;
        options.report = &report;
        cut_while_loading = c.cut_while_loading;
        std::unique_ptr<SamplerT<float>> loaded(loadSample(path.string(), options));
        cut_while_loading = 0;
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(samples_of(*loaded), samples_of(*reference));
        EXPECT_EQ(report.cut_short, c.cut_short);
        EXPECT_EQ(report.frames_decoded, static_cast<uint64_t>(loaded->length));
        EXPECT_EQ(report.file_bytes, opened);
        EXPECT_EQ(report.file_end, c.cut_while_loading != 0 ? c.cut_while_loading : opened);
        if (c.source == wav) {
            EXPECT_EQ(report.frames_declared, 300000u);
            EXPECT_EQ(report.frames_decoded, c.cut_short ? (400000u - 44) / 2 : 300000u);
        }
        if (c.source == lying) {
            EXPECT_EQ(report.frames_decoded, told);
            EXPECT_GT(report.frames_declared, 100 * told);
        }
    }
    // A load that gives no player leaves nothing behind from the one before.
    SampleLoadReport report;
    report.cut_short = true;
    SampleLoadOptions options;
    options.report = &report;
    EXPECT_EQ(loadSample((fixture_dir() / "missing.wav").string(), options), nullptr);
    EXPECT_FALSE(report.cut_short);
}

// What `command` writes to its standard output, taken through a pipe as `command | cat > f.wav` takes it: a
// streaming writer's WAV, whose header it cannot mend. Empty when the writer gave no more than a header.
std::filesystem::path piped_wav(const std::string& name, const std::string& command) {
    const auto path = fixture_dir() / name;
    (void)std::system(("(" + command + ") 2>/dev/null | cat > '" + path.string() + "'").c_str());
    std::error_code ec;
    return std::filesystem::file_size(path, ec) > 80 && !ec ? path : std::filesystem::path();
}

// The size a WAV file's data chunk declares.
uint32_t data_size_field(const std::vector<uint8_t>& bytes) {
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin("data"), std::end("data") - 1);
    uint32_t size = 0;
    if (bytes.end() - at >= 8) std::memcpy(&size, &*(at + 4), 4);
    return size;
}

// A load at the file's own rate, reported.
std::unique_ptr<SamplerT<float>> load_reported(const std::filesystem::path& path, SampleLoadReport& report) {
    SampleLoadOptions options;
    options.resample = false;
    options.report = &report;
    return std::unique_ptr<SamplerT<float>>(loadSample(path.string(), options));
}

// A WAV written into a pipe keeps the data size its writer put in the header while it could not know the length
// (sox's 0x7FFFF000, arecord's 0x80000000): its header declares no length, and it holds what its bytes hold. Its
// load gives all of them, as sox reads them, and is not cut short; the file's check takes it as whole, and the
// stream reader counts what it holds.
TEST_F(LoadingTest, AHeaderOfLengthUnknownHoldsWhatItsBytesHold) {
    struct Case {
        const char* name;
        std::string command;
        uint32_t placeholder;
    };
    // arecord from ALSA's null device, which gives what it gives; what the pipe ends with is what it holds.
    const std::string arecord = "arecord -q -D null -r 44100 -t wav ";
    const Case cases[] = {
        {"sox, 16-bit mono", "sox -R -n -r 48000 -c 1 -b 16 -t wav - synth 0.5 sine 440", 0x7FFFF000},
        {"sox, 24-bit stereo", "sox -R -n -r 44100 -c 2 -b 24 -t wav - synth 0.5 sine 440 sine 660", 0x7FFFEFFC},
        {"sox, float", "sox -R -n -r 44100 -c 1 -e float -b 32 -t wav - synth 0.5 sine 440", 0x7FFFF000},
        {"arecord, 16-bit mono", arecord + "-f S16_LE -c 1 - | head -c 88244", 0x80000000},
        {"arecord, 24-bit stereo", arecord + "-f S24_3LE -c 2 - | head -c 264644", 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = piped_wav("piped.wav", c.command);
        if (path.empty() && c.placeholder == 0x80000000) {
            std::cout << "arecord cannot record from ALSA's null device here: '" << c.name << "' is left out\n";
            continue;
        }
        ASSERT_FALSE(path.empty()) << c.command;
        ASSERT_EQ(data_size_field(testing::read_bytes(path)), c.placeholder);
        const std::vector<float> reference = testing::sox_first_channel(path);
        SampleLoadReport report;
        const auto loaded = load_reported(path, report);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(samples_of(*loaded), reference);
        EXPECT_FALSE(report.cut_short);
        EXPECT_EQ(report.frames_declared, 0u);
        EXPECT_EQ(check_sample_file(path.string()).problem, "");
        std::unique_ptr<AudioFileReader> stream(loadAudioStream(path.string()));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->reader->get_frame_count(), static_cast<int64_t>(reference.size()));
    }
}

// A read that returns nothing in the middle of a file and is made good by the next (a FUSE or network file system
// answering so once) takes nothing from the player: the load gives every frame, as a load of the file where it
// reads whole does, and is not cut short. Frames of nine bytes, which the reads' pieces do not end between, lose none.
TEST_F(LoadingTest, AReadOfNothingMadeGoodByTheNextIsNoCut) {
    const auto source = fixture_dir() / "glitch-source";
    std::filesystem::create_directories(source);
    std::filesystem::rename(noise_wav("glitch.wav", 44100, 1, 300000), source / "long.wav");
    std::filesystem::rename(testing::sox_wav("glitch-24.wav", "-r 44100 -c 3 -b 24", "whitenoise", 3.0),
                            source / "long-24.wav");
    const auto mp3 = testing::lame_mp3("glitch.mp3", 44100, 2, "cbr", 2.0);
    if (!mp3.empty()) std::filesystem::rename(mp3, source / "long.mp3");
    const auto shown = fixture_dir() / "glitch";
    const ShortReadsMount mount(source, shown, 1.0, "", "glitch");
    if (!mount.refused.empty()) GTEST_SKIP() << mount.refused;
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::unique_ptr<SamplerT<float>> whole(loadSample(entry.path().string(), false));
        ASSERT_NE(whole, nullptr);
        SampleLoadReport report;
        const auto loaded = load_reported(shown / name, report);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(samples_of(*loaded), samples_of(*whole));
        EXPECT_FALSE(report.cut_short);
        EXPECT_EQ(report.file_end, std::filesystem::file_size(entry.path()));
    }
}

// The frame count of an IMA ADPCM header is the data's blocks less their own headers. One whose blocks are too
// small to hold those declares no count, rather than the one dr_wav's arithmetic wraps below zero (18446744073709351616
// frames for 40000 bytes of data); the load is then measured by what its bytes hold, and the stream reader counts
// none. A header that declares more than its file holds says so as it is.
TEST_F(LoadingTest, AnAdpcmHeaderDeclaresNoCountItsBlocksCannotHold) {
    const auto sox = testing::sox_wav("ima-whole.wav", "-r 8000 -c 1 -e ima-adpcm", "sine 300", 1.0);
    std::unique_ptr<SamplerT<float>> whole(loadSample(sox.string(), false));
    ASSERT_NE(whole, nullptr);
    const std::vector<uint8_t> bytes = testing::read_bytes(sox);
    const auto data = std::search(bytes.begin(), bytes.end(), std::begin("data"), std::end("data") - 1) + 8;
    // Blocks of one byte, and 40000 bytes of data.
    std::vector<uint8_t> lying(bytes.begin(), data);
    lying[32] = 1;
    lying[33] = 0;
    const uint32_t data_bytes = 40000;
    std::memcpy(&*(lying.end() - 4), &data_bytes, 4);
    for (uint32_t i = 0; i < data_bytes; ++i) lying.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint64_t declared;
        bool cut_short;
    };
    const Case cases[] = {
        {"blocks smaller than their headers", lying, 0, false},
        {"cut to half", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2),
         static_cast<uint64_t>(whole->length), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = fixture_dir() / "ima-case.wav";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
        SampleLoadReport report;
        ASSERT_NE(load_reported(path, report), nullptr);
        EXPECT_EQ(report.frames_declared, c.declared);
        EXPECT_EQ(report.cut_short, c.cut_short);
        std::unique_ptr<AudioFileReader> stream(loadAudioStream(path.string()));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->reader->get_frame_count(), static_cast<int64_t>(c.declared));
    }
}

TEST_F(LoadingTest, SingleFrameSampleHasOutPointZero) {
    const auto path = testing::sox_wav("one.wav", "-r 8000 -c 1 -b 16", "sine 100", 1.0 / 8000);
    std::unique_ptr<SamplerT<float>> s(loadSample(path.string(), false));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 1);
    EXPECT_EQ(s->out_point, 0);
}

TEST_F(LoadingTest, WavStreamReadsSeeksAndEnds) {
    const auto path = testing::sox_wav("stream.wav", "-r 16000 -c 2 -b 16", "whitenoise sine 700", 0.1);
    const auto reference = testing::sox_first_channel(path);
    std::unique_ptr<AudioFileReader> stream(loadAudioStream(path.string()));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->opened);
    EXPECT_EQ(stream->type, AudioFileReader::WAV);
    AudioFileReader::Reader& r = *stream->reader;
    EXPECT_EQ(r.get_channels(), 2);
    EXPECT_EQ(r.get_sample_rate(), 16000);
    EXPECT_EQ(r.get_frame_count(), static_cast<int64_t>(reference.size()));
    std::vector<float> frames(2 * reference.size() + 64);
    EXPECT_EQ(r.read(static_cast<int64_t>(reference.size()) + 32, frames.data()), reference.size());
    EXPECT_TRUE(r.is_end());
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(frames[2 * i], reference[i]) << i;
    EXPECT_EQ(r.read(-5, frames.data()), 0u);  // a negative count reads nothing
    EXPECT_TRUE(r.seek(100));
    EXPECT_EQ(r.get_current_frame(), 100);
    EXPECT_FALSE(r.is_end());
    EXPECT_FALSE(r.seek(-1));
    EXPECT_EQ(r.read(1, frames.data()), 1u);
    EXPECT_EQ(frames[0], reference[100]);
    EXPECT_TRUE(r.rewind());
    EXPECT_EQ(r.get_current_frame(), 0);
    EXPECT_FALSE(stream->open_memory(stream->bytes.data(), stream->bytes.size()));  // already opened
}

// An ADPCM block with a broken header stops the decoder part-way; reading on must not decode
// with that header's table indices (found by fuzzing).
TEST_F(LoadingTest, StreamEndsAtABrokenBlockAndRewindsCleanly) {
    const auto bytes = testing::read_bytes(testing::script("fuzz_corpus/msadpcm-bad-predictor-then-read-again.wav"));
    ASSERT_FALSE(bytes.empty());
    AudioFileReader handle;
    ASSERT_TRUE(handle.open_memory(bytes.data(), bytes.size()));
    AudioFileReader::Reader& r = *handle.reader;
    std::vector<float> block(static_cast<size_t>(r.get_channels()) * 4096);
    const uint64_t first = r.read(4096, block.data());
    ASSERT_LT(static_cast<int64_t>(first), r.get_frame_count());
    EXPECT_TRUE(r.is_end());
    EXPECT_EQ(r.read(4096, block.data()), 0u);
    EXPECT_TRUE(r.rewind());
    EXPECT_FALSE(r.is_end());
    EXPECT_EQ(r.get_current_frame(), 0);
    EXPECT_EQ(r.read(4096, block.data()), first);
}

TEST_F(LoadingTest, FormatDetectionFromTheFirstBytes) {
    auto bytes_of = [](std::initializer_list<int> head) {
        std::vector<uint8_t> v(head.begin(), head.end());
        v.resize(64, 0);
        return v;
    };
    struct Case {
        std::vector<uint8_t> data;
        const char* message;  // a detected format fails later, in its decoder
    };
    const Case cases[] = {
        {text("RIFF\x04\x00\x00\x00"
              "WAVE"),
         "@AudioFileReader: error opening in-memory buffer"},
        {text("RIFF\x04\x00\x00\x00"
              "AVI "),
         "@AudioFileReader: unknown in-memory file type"},
        {bytes_of({0xFF, 0xDF}), "@AudioFileReader: unknown in-memory file type"},
        {bytes_of({0xFF, 0xE0}), "@AudioFileReader: error opening in-memory buffer"},
        {bytes_of({'I', 'D', '3'}), "@AudioFileReader: error opening in-memory buffer"},
        {text("RIFF\x04\x00\x00\x00"
              "WAV"),
         "@AudioFileReader: invalid memory buffer"},
    };
    for (const Case& c : cases) {
        errors.clear();
        AudioFileReader handle;
        const bool opened = handle.open_memory(c.data.data(), c.data.size());
        EXPECT_FALSE(opened);
        EXPECT_EQ(handle.reader, nullptr);
        EXPECT_TRUE(handle.bytes.empty());
        ASSERT_EQ(errors.size(), 1u) << c.message;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
    errors.clear();
    AudioFileReader handle;
    EXPECT_FALSE(handle.open_memory(nullptr, 100));
    EXPECT_TRUE(contains(errors, "@AudioFileReader: invalid memory buffer"));
}

}  // namespace
}  // namespace ostrel
