#include "app/media/recorder.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "app/shell/display_text.h"
#include "app/shell/frame_update.h"
#include "app/shell/info_panel.h"
#include "framework/runtime/settings.h"
#include "media_fixture.h"
#include "tests/support/audio_unit.h"
#include "tests/support/wav_oracles.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t ring_size = KelvaneRecordingRing::size;

std::string soxi(const std::string& option, const fs::path& file) {
    return command_output("soxi -V1 " + option + " '" + file.string() + "' 2>&1");
}

// The file's interleaved samples as decoded by sox.
std::vector<float> decode_with_sox(const fs::path& file) {
    const fs::path raw = file.string() + ".raw";
    const std::string command =
        "sox -q '" + file.string() + "' -t raw -e floating-point -b 32 -L '" + raw.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples(fs::file_size(raw) / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

float left_at(uint64_t i) {
    return 0.8f * std::sin(static_cast<float>(i % 48000) * 2.0f * 3.14159265f * 440.0f / 48000.0f);
}
float right_at(uint64_t i) { return -0.5f * left_at(i); }

// Plays device buffers through the audio pass on a thread of its own, as the audio device's thread
// does, at about a device's pace so that the writer keeps up.
class PlayingDevice {
public:
    explicit PlayingDevice(uint32_t block) : device(block, 2) {
        kelvane_prepare_audio(block);
        thread = std::thread([this] {
            while (on.load()) {
                audioEvent(*device.audio);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PlayingDevice() {
        on = false;
        thread.join();
    }
    PlayingDevice(const PlayingDevice&) = delete;
    PlayingDevice& operator=(const PlayingDevice&) = delete;

private:
    kelvane_test::AudioUnit device;
    std::atomic<bool> on{true};
    std::thread thread;
};

// Runs frames, as the frame loop does, until the recorder is idle; false when it still records after 30 s.
bool frames_until_the_recording_ends() {
    std::vector<KelvaneEntity*> frame_entities;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recorder.is_recording() && std::chrono::steady_clock::now() < deadline) {
        frame_locked_update(frame_entities, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !recorder.is_recording();
}

// The RECORD row of the info panel as it would be drawn now.
std::string info_panel_record_row() {
    for (const OsdLine& line : info_panel_lines(current_info_panel_inputs())) {
        if (line.text.rfind("RECORD ", 0) == 0) return line.text;
    }
    return "";
}

using RecorderTest = MediaFixture;

// Ten seconds fed from another thread in device-sized blocks, drained while it runs.
TEST_F(RecorderTest, RecordsTenSecondsOfStereoFloatFromAnotherThread) {
    KelvaneRecorder r;
    const fs::path file = root / "ten.wav";
    ASSERT_TRUE(r.start(file.string(), 48000));
    EXPECT_TRUE(recording_ring == &r.ring);
    EXPECT_TRUE(r.is_recording());

    constexpr uint32_t block = 512;
    constexpr uint64_t total = 480000;
    std::thread audio([&r] {
        std::vector<float> left(block), right(block);
        for (uint64_t done = 0; done < total;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, total - done));
            for (uint32_t k = 0; k < n; ++k) {
                left[k] = left_at(done + k);
                right[k] = right_at(done + k);
            }
            r.append_block(left.data(), right.data(), n);
            done += n;
            if (done % (block * 8) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    audio.join();
    EXPECT_TRUE(r.stop());
    EXPECT_FALSE(r.is_recording());
    EXPECT_EQ(r.frames_written(), total);
    EXPECT_EQ(r.frames_dropped(), 0u);
    EXPECT_EQ(r.frames_in_file(), total);

    EXPECT_EQ(soxi("-c", file), "2");
    EXPECT_EQ(soxi("-r", file), "48000");
    EXPECT_EQ(soxi("-s", file), "480000");
    EXPECT_EQ(soxi("-b", file), "32");
    EXPECT_EQ(soxi("-e", file), "Floating Point PCM");
    const std::vector<float> samples = decode_with_sox(file);
    ASSERT_EQ(samples.size(), 2 * total);
    for (uint64_t i = 0; i < total; ++i) {
        ASSERT_NEAR(samples[2 * i], left_at(i), 1e-6f) << i;
        ASSERT_NEAR(samples[2 * i + 1], right_at(i), 1e-6f) << i;
    }
    EXPECT_TRUE(warnings.empty());
}

// Recordings start and stop here while another thread plays device buffers through the audio pass, as the
// audio device's thread does: each take holds, whole, what was played while it ran.
TEST_F(RecorderTest, StartsAndStopsWhileTheAudioPassPlays) {
    constexpr uint32_t block = 256;
    KelvaneRecorder r;
    {
        const PlayingDevice device(block);
        for (int take = 0; take < 3; ++take) {
            const fs::path file = root / ("take" + std::to_string(take) + ".wav");
            ASSERT_TRUE(r.start(file.string(), 48000));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (r.frames_written() < 4 * block && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            EXPECT_TRUE(r.stop());
            EXPECT_GE(r.frames_written(), 4 * block);
            EXPECT_EQ(r.frames_dropped(), 0u);
            EXPECT_EQ(r.frames_in_file(), r.frames_written());
            EXPECT_EQ(soxi("-s", file), std::to_string(r.frames_written()));
        }
    }
    EXPECT_TRUE(warnings.empty());
}

struct RingCase {
    const char* label;
    uint64_t write_index;
    uint64_t read_index;
    uint32_t frames;
    bool appended;
};

class RecorderRing : public MediaFixture, public ::testing::WithParamInterface<RingCase> {};

// A buffer goes in whole when 2n floats are free, else it is dropped whole and counted.
TEST_P(RecorderRing, AppendsOnlyWholeBuffersThatFit) {
    const RingCase& c = GetParam();
    KelvaneRecorder r;
    r.ring.write_index = c.write_index;
    r.ring.read_index = c.read_index;
    r.ring.recording = true;
    std::vector<float> left(c.frames), right(c.frames);
    for (uint32_t k = 0; k < c.frames; ++k) {
        left[k] = static_cast<float>(k + 1);
        right[k] = -static_cast<float>(k + 1);
    }
    r.append_block(left.data(), right.data(), c.frames);
    r.ring.recording = false;

    if (c.appended) {
        EXPECT_EQ(r.ring.write_index.load(), c.write_index + 2ull * c.frames);
        EXPECT_EQ(r.frames_written(), c.frames);
        EXPECT_EQ(r.frames_dropped(), 0u);
        for (uint32_t k = 0; k < c.frames; ++k) {
            EXPECT_EQ(r.ring.samples[(c.write_index + 2ull * k) % ring_size], left[k]);
            EXPECT_EQ(r.ring.samples[(c.write_index + 2ull * k + 1) % ring_size], right[k]);
        }
    } else {
        EXPECT_EQ(r.ring.write_index.load(), c.write_index);
        EXPECT_EQ(r.frames_written(), 0u);
        EXPECT_EQ(r.frames_dropped(), c.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, RecorderRing,
                         ::testing::Values(RingCase{"empty_ring", 0, 0, 512, true},
                                           RingCase{"exactly_2n_free", ring_size - 1024, 0, 512, true},
                                           RingCase{"one_frame_short", ring_size - 1022, 0, 512, false},
                                           RingCase{"full_ring", ring_size, 0, 1, false},
                                           RingCase{"wraps_around_the_end", 3 * ring_size - 4, 3 * ring_size - 8, 6,
                                                    true},
                                           RingCase{"larger_than_the_ring", 0, 0, ring_size / 2 + 1, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RecorderTest, IdleRecorderIgnoresBuffers) {
    KelvaneRecorder r;
    const float sample = 1.0f;
    r.append_block(&sample, &sample, 1);
    EXPECT_EQ(r.ring.write_index.load(), 0u);
    EXPECT_EQ(r.frames_dropped(), 0u);
}

TEST_F(RecorderTest, DroppedFramesAreReportedAtStop) {
    KelvaneRecorder r;
    const fs::path file = root / "drops.wav";
    ASSERT_TRUE(r.start(file.string(), 44100));
    const std::vector<float> big(ring_size / 2 + 1000, 0.25f), small(300, 0.5f);
    r.append_block(big.data(), big.data(), static_cast<uint32_t>(big.size()));
    r.append_block(small.data(), small.data(), static_cast<uint32_t>(small.size()));
    EXPECT_TRUE(r.stop());
    EXPECT_TRUE(has(warnings, "recording dropped " + std::to_string(big.size()) + " frames, the disk did not keep up"));
    EXPECT_EQ(soxi("-s", file), "300");
}

TEST_F(RecorderTest, StartRefusesABadPathAndASecondRecording) {
    KelvaneRecorder r;
    const std::string bad = (root / "missing" / "x.wav").string();
    EXPECT_FALSE(r.start(bad, 48000));
    EXPECT_FALSE(r.is_recording());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("could not open recording '" + bad + "'"), std::string::npos);

    ASSERT_TRUE(r.start((root / "a.wav").string(), 48000));
    EXPECT_FALSE(r.start((root / "b.wav").string(), 48000));
    EXPECT_EQ(r.path(), (root / "a.wav").string());
    EXPECT_FALSE(fs::exists(root / "b.wav"));
    EXPECT_TRUE(r.stop());
    EXPECT_EQ(soxi("-s", root / "a.wav"), "0");
}

// The file is filled up to the size limit and stays a valid WAV file.
TEST_F(RecorderTest, SizeLimitStopsWritingWithAValidHeader) {
    KelvaneRecorder r;
    r.data_limit = 8 * 1000;
    const fs::path file = root / "limit.wav";
    ASSERT_TRUE(r.start(file.string(), 48000));
    const std::vector<float> block(600, 0.1f);
    r.append_block(block.data(), block.data(), 600);
    r.append_block(block.data(), block.data(), 600);
    r.append_block(block.data(), block.data(), 600);
    EXPECT_TRUE(r.stop());
    EXPECT_EQ(r.frames_in_file(), 1000u);
    EXPECT_EQ(soxi("-s", file), "1000");
    EXPECT_EQ(fs::file_size(file), 1000u * 8 + 58);  // float header with fact chunk: nothing beyond it
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("recording '" + file.string() + "' reached the size limit of a WAV file"),
              std::string::npos);
}

// A full disk: the recording ends as a failure, never as a finished file.
TEST_F(RecorderTest, FailedWritesAreReportedNotAnnounced) {
    const fs::path file = root / "full.wav";
    {
        const FullDisk full(1000);
        ASSERT_TRUE(full.active);
        ASSERT_TRUE(recorder.start(file.string(), 48000));
        const std::vector<float> block(48000, 0.1f);
        recorder.append_block(block.data(), block.data(), 48000);
        stop_recording();
    }
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_TRUE(has(warnings, "writing recording '" + file.string() + "' failed"));
    EXPECT_TRUE(has(warnings, "recording '" + file.string() + "' could not be written completely"));
    EXPECT_FALSE(has(consoles, "RECORD off"));
    EXPECT_EQ(osd_console_lines.back(), "RECORD FAILED");
}

// A disk that fills up (a file size limit here): what reached the file stays a WAV file of whole frames that sox
// and scipy read as it is, and the warning gives its length.
TEST_F(RecorderTest, AFullDiskKeepsWhatWasRecordedReadable) {
    const fs::path file = root / "full.wav";
    KelvaneRecorder r;
    bool stopped_complete = true;
    {
        const FullDisk full(400003);
        ASSERT_TRUE(full.active);
        if (r.start(file.string(), 48000)) {
            std::vector<float> left(512), right(512);
            for (uint64_t done = 0; done < 96000; done += 512) {
                for (uint32_t k = 0; k < 512; ++k) {
                    left[k] = left_at(done + k);
                    right[k] = right_at(done + k);
                }
                r.append_block(left.data(), right.data(), 512);
            }
            stopped_complete = r.stop();
        }
    }
    EXPECT_FALSE(stopped_complete);
    const uint64_t held = (400003 - 58) / 8;
    EXPECT_EQ(r.frames_in_file(), held);
    EXPECT_TRUE(has(warnings, "recording '" + file.string() +
                                  "' could not be written completely. the file holds at most 00:00:01."));
    EXPECT_EQ(soxi("-s", file), std::to_string(held));
    EXPECT_EQ(sox_complaints(file.string()), "");
    EXPECT_EQ(scipy_reading(file.string()), "48000 " + std::to_string(held) + " 2 float32");
    const std::vector<float> samples = decode_with_sox(file);
    ASSERT_EQ(samples.size(), 2 * held);
    EXPECT_NEAR(samples[2 * held - 2], left_at(held - 1), 1e-6f);
}

// The disk fills up while the audio plays: a frame soon after ends the recording as a stop would and says so in
// the message row, the info panel stops counting, and the file keeps what reached it, readable.
TEST_F(RecorderTest, AWriteFailureEndsTheRecordingInAFrame) {
    const fs::path file = root / "full.wav";
    const PlayingDevice device(256);
    bool ended_by_itself = false;
    {
        const FullDisk full(400003);
        ASSERT_TRUE(full.active);
        ASSERT_TRUE(recorder.start(file.string(), 48000));
        EXPECT_EQ(info_panel_record_row().rfind(info_row_text("RECORD", "ON "), 0), 0u);
        ended_by_itself = frames_until_the_recording_ends();
    }
    recorder.stop();
    ASSERT_TRUE(ended_by_itself) << "still recording 30 s after the disk filled up";
    EXPECT_EQ(osd_console_lines.back(), "RECORD FAILED");
    EXPECT_TRUE(has(warnings, "writing recording '" + file.string() + "' failed"));
    EXPECT_FALSE(has(consoles, "RECORD off"));
    EXPECT_EQ(info_panel_record_row(), info_row_text("RECORD", "OFF"));
    const uint64_t held = (400003 - 58) / 8;
    EXPECT_EQ(recorder.frames_in_file(), held);
    EXPECT_EQ(soxi("-s", file), std::to_string(held));
    EXPECT_EQ(sox_complaints(file.string()), "");
}

// A file at the size limit of a WAV file takes no more either: the recording ends as a stop would, whole.
TEST_F(RecorderTest, AFileAtItsSizeLimitEndsTheRecordingInAFrame) {
    const fs::path file = root / "limit.wav";
    recorder.data_limit = 8 * 1000;
    ASSERT_TRUE(recorder.start(file.string(), 1000));
    const std::vector<float> block(600, 0.1f);
    recorder.append_block(block.data(), block.data(), 600);
    recorder.append_block(block.data(), block.data(), 600);
    const bool ended_by_itself = frames_until_the_recording_ends();
    recorder.stop();
    recorder.data_limit = ostrel::WavWriter::riff_data_limit;
    ASSERT_TRUE(ended_by_itself) << "still recording 30 s after the file reached its limit";
    EXPECT_TRUE(has(consoles, "RECORD off: '" + file.string() + "' ( 00:00:01 )"));
    EXPECT_EQ(osd_console_lines.back(), "RECORD OFF");
    EXPECT_EQ(soxi("-s", file), "1000");
}

TEST_F(RecorderTest, StopRecordingReportsPathAndLength) {
    const fs::path file = root / "two.wav";
    ASSERT_TRUE(recorder.start(file.string(), 1000));
    const std::vector<float> block(2500, 0.0f);
    recorder.append_block(block.data(), block.data(), 2500);
    stop_recording();
    EXPECT_TRUE(has(consoles, "RECORD off: '" + file.string() + "' ( 00:00:02 )"));
    EXPECT_EQ(osd_console_lines.back(), "RECORD OFF");
    EXPECT_TRUE(warnings.empty());

    consoles.clear();
    stop_recording();
    EXPECT_TRUE(consoles.empty());
    EXPECT_TRUE(warnings.empty());
}

TEST(RecordingLength, FormatsHoursMinutesSeconds) {
    struct Case {
        uint64_t frames;
        uint32_t rate;
        const char* text;
    };
    for (const Case& c :
         {Case{3725ull * 48000, 48000, "01:02:05"}, Case{47999, 48000, "00:00:00"}, Case{48000, 48000, "00:00:01"},
          Case{1000, 0, "00:00:00"}, Case{360000ull * 1000, 1000, "100:00:00"}}) {
        EXPECT_EQ(format_recording_length(c.frames, c.rate), c.text) << c.frames << " / " << c.rate;
    }
}

TEST_F(RecorderTest, TakenNamesGetANumber) {
    const std::string stamp = "2026-12-14_17-40-00";
    const fs::path folder = root / "rec";
    fs::create_directories(folder);
    EXPECT_EQ(recording_path_with_stamp(folder.string(), stamp), (folder / (stamp + ".wav")).string());
    make_file(folder / (stamp + ".wav"));
    EXPECT_EQ(recording_path_with_stamp(folder.string(), stamp), (folder / (stamp + "-2.wav")).string());
    fs::create_symlink(folder / "nowhere", folder / (stamp + "-2.wav"));
    EXPECT_EQ(recording_path_with_stamp(folder.string(), stamp), (folder / (stamp + "-3.wav")).string());
    // The folder is made absolute and normal.
    EXPECT_EQ(recording_path_with_stamp((folder / ".." / "rec").string(), stamp),
              (folder / (stamp + "-3.wav")).string());
}

TEST_F(RecorderTest, SecondRecordingInOneSecondGetsTheSuffix) {
    const fs::path folder = root / "rec";
    fs::create_directories(folder);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string first = recording_path(folder.string());
        make_file(first);
        const std::string second = recording_path(folder.string());
        const std::string stem = fs::path(first).stem().string();
        EXPECT_TRUE(std::regex_match(stem, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)"))) << stem;
        if (fs::path(second).stem().string() == stem + "-2") return;  // same second
        fs::remove(first);
    }
    ADD_FAILURE() << "the clock moved on between the two names three times";
}

TEST_F(RecorderTest, FolderFollowsTheProject) {
    EXPECT_EQ(recording_folder(), join_path(resource_path, "recordings"));
    project_path = (root / "song.kelvane").string();
    EXPECT_EQ(recording_folder(), (root / "song.kelvane" / "recordings").string());
}

// A recording that cannot start says so in the message row; the warning says why.
TEST_F(RecorderTest, ARecordingThatCannotStartSaysSo) {
    kelvane_test::AudioUnit device(256, 2);
    const fs::path project = root / "song.kelvane";
    const std::string folder = (project / "recordings").string();
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string warning;
        bool folder_made;
    };
    const Case cases[] = {
        {"no audio device", [] {}, "no audio device, nothing to record", true},
        {"folder cannot be created", [&] { make_file(project); }, "could not create folder '" + folder + "': ", false},
        {"a folder linked out of the project",
         [&] {
             fs::create_directories(project);
             fs::create_directory_symlink("/proc", folder);
             ostrel::audio_device = device.audio.get();
         },
         "could not record into '" + folder + "': it is a link to '/proc' that leads out of the project", true},
    };
    for (const Case& c : cases) {
        fs::remove_all(project);
        project_path = project.string();
        warnings.clear();
        osd_console_lines.clear();
        c.set();
        toggle_recording();
        ostrel::audio_device = nullptr;
        EXPECT_TRUE(has(warnings, c.warning)) << c.what;
        for (const Case& other : cases) {
            if (&other == &c) continue;
            EXPECT_FALSE(has(warnings, other.warning)) << c.what << " warns of " << other.what;
        }
        EXPECT_EQ(fs::is_directory(folder), c.folder_made) << c.what;
        EXPECT_EQ(osd_console_lines, std::deque<std::string>{"RECORD FAILED"}) << c.what;
        EXPECT_FALSE(recorder.is_recording()) << c.what;
    }
}

// A shared project whose recordings folder is a link out of it would put the take into a folder of the user's: the
// recording is refused, says so, and nothing outside the project changes. A link that stays within it is recorded
// through, however it gets there.
TEST_F(RecorderTest, ARecordingsFolderLeadingOutOfTheProjectGetsNoTake) {
    kelvane_test::AudioUnit device(256, 2);
    const fs::path project = root / "song.kelvane";
    const fs::path outside = root / "outside";
    std::string shm;
    if (fs::is_directory("/dev/shm")) {
        std::string pattern = "/dev/shm/kelvane_recordings_XXXXXX";
        if (::mkdtemp(pattern.data())) shm = pattern;
    }
    const std::string recordings = (project / "recordings").string();
    // What the warning says of a link leading out to `to`.
    const auto leads_out = [&](const fs::path& to) {
        return "could not record into '" + recordings + "': it is a link to '" + fs::weakly_canonical(to).string() +
               "' that leads out of the project. nothing is recorded.";
    };
    const std::string not_made = "could not create folder '" + recordings + "': ";
    struct Case {
        const char* what;
        std::string link;   // what project/recordings leads to; empty when the machine has no such place
        fs::path lands_in;  // the folder the take is in, by its real name; empty when nothing is recorded
        std::string warning;
    };
    fs::create_directories(outside);
    const Case cases[] = {
        {"an absolute link out", outside.string(), {}, leads_out(outside)},
        {"a relative link out", "../outside", {}, leads_out(outside)},
        {"a link to another file system", shm, {}, shm.empty() ? "" : leads_out(shm)},
        {"a link by way of a link in the project", "hop", {}, leads_out(outside)},
        // The link leads to nothing: no folder is made for it, in or out.
        {"a link to a folder yet to be made out", (outside / "new").string(), {}, not_made},
        {"a link to itself", "recordings", {}, not_made},
        {"a link within the project", "samples", project / "samples", ""},
        {"a link out that leads back in", (outside / "back").string(), project / "samples", ""},
    };
    for (const Case& c : cases) {
        if (c.link.empty()) continue;  // no /dev/shm here
        fs::remove_all(project);
        fs::remove_all(outside);
        fs::create_directories(project / "samples");
        fs::create_directories(outside);
        fs::create_directory_symlink(project / "samples", outside / "back");
        fs::create_directory_symlink(outside, project / "hop");
        fs::create_symlink(c.link, recordings);
        project_path = project.string();
        warnings.clear();
        osd_console_lines.clear();
        ostrel::audio_device = device.audio.get();
        toggle_recording();
        const bool started = recorder.is_recording();
        toggle_recording();
        ostrel::audio_device = nullptr;
        const bool records = !c.lands_in.empty();
        EXPECT_EQ(started, records) << c.what;
        if (records) {
            EXPECT_TRUE(fs::is_regular_file(c.lands_in / fs::path(recorder.path()).filename())) << c.what;
            EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"RECORD ON", "RECORD OFF"})) << c.what;
            EXPECT_FALSE(has(warnings, "could not")) << c.what << ": " << ::testing::PrintToString(warnings);
        } else {
            EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"RECORD FAILED", "RECORD FAILED"})) << c.what;
            EXPECT_TRUE(has(warnings, c.warning)) << c.what << ": " << ::testing::PrintToString(warnings);
        }
        // Nothing was made outside the project: the outside folder holds the one link the layout put there.
        std::vector<std::string> there;
        for (const auto& entry : fs::directory_iterator(outside)) there.push_back(entry.path().filename().string());
        EXPECT_EQ(there, std::vector<std::string>{"back"}) << c.what;
        EXPECT_TRUE(shm.empty() || fs::is_empty(shm)) << c.what;
    }
    if (!shm.empty()) fs::remove_all(shm);
}

// A project reached by a second name (a bind mount of the folder it lies in) is one project: a recordings link that
// names the project's own folder by its other name records into it; one that leaves it by that name records nothing.
TEST_F(RecorderTest, ARecordingsLinkThroughASecondNameOfTheProjectStaysWithin) {
    kelvane_test::AudioUnit device(256, 2);
    const fs::path real = root / "real";
    const fs::path alias = root / "alias";
    fs::create_directories(real / "song.kelvane" / "samples");
    fs::create_directories(real / "other");
    fs::create_directories(alias);
    if (::mount(real.c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no right to bind-mount here (" << std::strerror(errno) << ")";
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{alias};
    const fs::path recordings = real / "song.kelvane" / "recordings";
    struct Case {
        const char* what;
        fs::path opened_as;
        fs::path link;
        fs::path lands_in;  // empty when nothing is recorded
    };
    const Case cases[] = {
        {"opened by its own name, linked by the other", real / "song.kelvane", alias / "song.kelvane" / "samples",
         real / "song.kelvane" / "samples"},
        {"opened by the other name, linked by its own", alias / "song.kelvane", real / "song.kelvane" / "samples",
         real / "song.kelvane" / "samples"},
        {"linked to a folder beside it by the other name", real / "song.kelvane", alias / "other", {}},
    };
    for (const Case& c : cases) {
        fs::remove(recordings);
        for (const fs::path& folder : {real / "song.kelvane" / "samples", real / "other"}) {
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        }
        fs::create_directory_symlink(c.link, recordings);
        project_path = c.opened_as.string();
        warnings.clear();
        osd_console_lines.clear();
        ostrel::audio_device = device.audio.get();
        toggle_recording();
        const bool started = recorder.is_recording();
        toggle_recording();
        ostrel::audio_device = nullptr;
        EXPECT_EQ(started, !c.lands_in.empty()) << c.what << ": " << ::testing::PrintToString(warnings);
        if (!c.lands_in.empty()) {
            EXPECT_TRUE(fs::is_regular_file(c.lands_in / fs::path(recorder.path()).filename())) << c.what;
        } else {
            EXPECT_TRUE(has(warnings, "that leads out of the project. nothing is recorded.")) << c.what;
        }
        EXPECT_TRUE(fs::is_empty(real / "other")) << c.what;
    }
}

// A disk too full for even the header: each press of RECORD fails at once, says why and leaves no file a reader
// rejects (the file was once left empty, cut inside its header or padded with zeros, one more at each press).
TEST_F(RecorderTest, ARecordingThatCannotStartOnAFullDiskLeavesNoBrokenFile) {
    kelvane_test::AudioUnit device(256, 2);
    const std::string folder = recording_folder();
    for (const rlim_t room : {rlim_t{0}, rlim_t{30}}) {
        fs::remove_all(folder);
        warnings.clear();
        osd_console_lines.clear();
        ostrel::audio_device = device.audio.get();
        {
            const FullDisk full(room);
            ASSERT_TRUE(full.active);
            toggle_recording();
            toggle_recording();  // and pressed again
        }
        recorder.stop();
        ostrel::audio_device = nullptr;
        EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"RECORD FAILED", "RECORD FAILED"})) << room;
        EXPECT_TRUE(has(warnings, "could not open recording '" + folder + "/")) << room;
        EXPECT_TRUE(has(warnings, "': " + std::make_error_code(std::errc::file_too_large).message())) << room;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string frames = soxi("-s", entry.path());
            EXPECT_TRUE(!frames.empty() && frames.find_first_not_of("0123456789") == std::string::npos)
                << entry.path() << ": " << frames;
            EXPECT_EQ(sox_complaints(entry.path().string()), "") << entry.path();
        }
    }
}

// Another recording into the same folder (another Kelvane, in the same second) takes the name after this one looked
// and before it made its file: what the other made stays as it was and this take lands under the next name.
TEST_F(RecorderTest, ANameTakenBeforeTheFileIsMadeIsPassedOver) {
    enum class Taken { file, link_to_a_file, dangling_link, this_and_the_next_name };
    struct Case {
        const char* what;
        Taken taken;
        const char* lands_as;
    };
    const Case cases[] = {{"another take", Taken::file, "-2.wav"},
                          {"a link to another take", Taken::link_to_a_file, "-2.wav"},
                          {"a dangling link", Taken::dangling_link, "-2.wav"},
                          {"two takes", Taken::this_and_the_next_name, "-3.wav"}};
    const std::string other = "RIFF another take";
    for (const Case& c : cases) {
        const fs::path folder = root / "rec";
        fs::remove_all(root / "rec");
        fs::create_directories(folder);
        const fs::path chosen = recording_path(folder.string());
        const std::string stem = chosen.stem().string();
        const fs::path next = folder / (stem + "-2.wav");
        const fs::path target = root / "rec" / "elsewhere.wav";
        if (c.taken == Taken::file || c.taken == Taken::this_and_the_next_name) make_file(chosen, other);
        if (c.taken == Taken::this_and_the_next_name) make_file(next, other);
        if (c.taken == Taken::link_to_a_file) make_file(target, other);
        if (c.taken == Taken::link_to_a_file || c.taken == Taken::dangling_link) fs::create_symlink(target, chosen);

        KelvaneRecorder r;
        ASSERT_TRUE(r.start(chosen.string(), 1000)) << c.what;
        const std::vector<float> block(1500, 0.25f);
        r.append_block(block.data(), block.data(), 1500);
        EXPECT_TRUE(r.stop()) << c.what;
        EXPECT_EQ(r.path(), (folder / (stem + c.lands_as)).string()) << c.what;
        EXPECT_EQ(soxi("-s", r.path()), "1500") << c.what;
        EXPECT_EQ(sox_complaints(r.path()), "") << c.what;
        if (c.taken == Taken::link_to_a_file || c.taken == Taken::dangling_link) {
            EXPECT_EQ(fs::read_symlink(chosen), target) << c.what;
        } else {
            EXPECT_EQ(file_text(chosen), other) << c.what;
        }
        if (c.taken == Taken::this_and_the_next_name) {
            EXPECT_EQ(file_text(next), other);
        }
        if (c.taken == Taken::link_to_a_file) {
            EXPECT_EQ(file_text(target), other);
        }
        if (c.taken == Taken::dangling_link) {
            EXPECT_FALSE(fs::exists(target)) << c.what;
        }
    }
    EXPECT_TRUE(warnings.empty());
}

// Two Kelvane processes start recording into one folder at the same moment, both with the name they found free
// (two untitled projects share the resource folder's recordings): each take gets a file of its own, whole.
TEST_F(RecorderTest, TwoProcessesRecordingAtOnceGetAFileEach) {
    const fs::path folder = root / "rec";
    fs::create_directories(folder);
    const std::string chosen = recording_path(folder.string());
    const std::string stem = fs::path(chosen).stem().string();
    const float values[2] = {0.25f, -0.5f};
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 2; ++k) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            char c;
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            KelvaneRecorder r;
            const std::vector<float> block(2000, values[k]);
            bool ok = r.start(chosen, 1000);
            if (ok) {
                r.append_block(block.data(), block.data(), 2000);
                ok = r.stop();
            }
            ::_exit(ok ? 0 : 1);
        }
        if (child > 0) children.push_back(child);
    }
    // Both go once the pipe closes.
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(children.size(), 2u) << "fork failed";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{stem + ".wav", stem + "-2.wav"}));
    std::set<float> heard;
    for (const std::string& name : names) {
        const std::vector<float> samples = decode_with_sox(folder / name);
        EXPECT_EQ(samples.size(), 4000u) << name;
        if (!samples.empty()) heard.insert(samples.front());
        EXPECT_EQ(std::count(samples.begin(), samples.end(), samples.empty() ? 0.0f : samples.front()),
                  static_cast<std::ptrdiff_t>(samples.size()))
            << name << " mixes both takes";
    }
    EXPECT_EQ(heard, (std::set<float>{values[0], values[1]}));
}

}  // namespace
