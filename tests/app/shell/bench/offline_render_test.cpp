// The offline renderer end to end: a hand-written project renders into a WAV file that sox reads
// back, with a report that jq checks; failures to open or to write end with status 1.
#include "app/shell/offline_render.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/resource_paths.h"
#include "framework/console/console.h"
#include "tests/app/shell/bench/bench_test_support.h"
#include "tests/support/wav_oracles.h"

using bench_test::quoted;
using bench_test::read_file;
using bench_test::run;
using bench_test::source_file;
using bench_test::TempFolder;
using bench_test::write_file;

namespace {

// One sine oscillator heard by a stereo listener beside it.
constexpr const char* project_json = R"({
  "version": 4,
  "id_counter": 3,
  "global": {"bpm": 120, "master": 1, "reverb_wet": 0.3, "reverb_room": 0.5, "reverb_damp": 0.5},
  "view": {"pan": {"x": 0, "y": 0}, "scale": 1, "play": true},
  "generators": [
    {"type": "generator_oscillator", "id": 1, "pickable": true, "position": {"x": 0, "y": 0}, "radius": 100,
     "frequency": 440, "waveform": "SINE", "volume": 0.5, "mute": false, "playback": "CONTINUOUS"}
  ],
  "listeners": [
    {"type": "listener_stereo", "id": 2, "pickable": true, "position": {"x": 10, "y": 0}, "volume": 1,
     "mute": false, "orientation": 0}
  ],
  "transporters": [],
  "comments": [],
  "manipulators": []
})";

// Each case starts where a render process starts, whatever case ran before it in this process: a render leaves its
// outputs and figures in `benchmark`, and the cases change what the next render would obey (the rate, the folder, the
// umask, the file size limit).
class OfflineRender : public ::testing::Test {
protected:
    TempFolder dir;
    std::vector<std::string> errors, warnings, console;
    std::string project;

    void SetUp() override {
        saved_rate = audio_sample_rate;
        saved_buffer = audio_buffer_size;
        saved_resources = resource_path;
        saved_cwd = std::filesystem::current_path();
        saved_umask = ::umask(022);
        ::umask(saved_umask);
        rlimit file_size{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &file_size), 0);
        saved_file_size = file_size;
        ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &saved_sigxfsz), 0);
        ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(l); });
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        ostrel::set_console_output_function([this](const std::string& l) { console.push_back(l); });
        resource_path = dir.file("resources");
        std::filesystem::create_directories(resource_path);
        project = dir.file("song.kelvane");
        std::filesystem::create_directories(project);
        write_file(project + "/project.json", project_json);
        benchmark.project = project;
        benchmark.enabled = benchmark.offline = true;
    }
    void TearDown() override {
        ostrel::set_error_output_function({});
        ostrel::set_warning_output_function({});
        ostrel::set_console_output_function({});
        // The recorder holds atomics and cannot be assigned: a new one is made in its place.
        std::destroy_at(&benchmark);
        std::construct_at(&benchmark);
        audio_sample_rate = saved_rate;
        audio_buffer_size = saved_buffer;
        resource_path = saved_resources;
        std::filesystem::current_path(saved_cwd);
        ::umask(saved_umask);
        lift_file_size_limit();
    }

    // A file size limit, as a full disk: a write past it fails rather than ending the process.
    void limit_file_size(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = *saved_file_size;
        small.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    void lift_file_size_limit() {
        if (saved_file_size) setrlimit(RLIMIT_FSIZE, &*saved_file_size);
        ::sigaction(SIGXFSZ, &saved_sigxfsz, nullptr);
    }

    bool logged(const std::vector<std::string>& lines, const std::string& text) const {
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // A render with these outputs ends with status 1 and the message, before it prints or writes anything.
    void expect_refused(const std::string& out, const std::string& report, const std::string& message) {
        errors.clear();
        benchmark.seconds = 1;
        benchmark.out_path = out;
        benchmark.report_path = report;
        benchmark.take_streams();
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_offline_render(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(logged(errors, message)) << (errors.empty() ? "" : errors[0]);
    }

    // A soxi field of the file, without its line break.
    static std::string soxi(const std::string& option, const std::string& file) {
        std::string out = run("soxi " + option + " " + quoted(file), false).output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

private:
    int saved_rate = 0, saved_buffer = 0;
    std::string saved_resources;
    std::filesystem::path saved_cwd;
    mode_t saved_umask = 0;
    std::optional<rlimit> saved_file_size;
    struct sigaction saved_sigxfsz {};
};

struct RenderCase {
    int sample_rate;  // -1: the offline default
    int buffer_size;  // -1: the offline default
    float seconds;
    const char* rate_text;
    const char* blocks;
    const char* frames;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.rate_text << " Hz, " << c.seconds << " s"; }

class OfflineRenderLength : public OfflineRender, public ::testing::WithParamInterface<RenderCase> {};

}  // namespace

TEST_P(OfflineRenderLength, WholeBlocksIntoAStereoFloatFile) {
    const RenderCase& c = GetParam();
    audio_sample_rate = c.sample_rate;
    audio_buffer_size = c.buffer_size;
    benchmark.seconds = c.seconds;
    benchmark.out_path = dir.file("out.wav");
    benchmark.report_path = dir.file("report.json");

    testing::internal::CaptureStdout();
    const int status = run_offline_render();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(logged(console, "wrote '" + benchmark.out_path + "'"));
    EXPECT_TRUE(logged(console, "x realtime )"));
    for (const auto& l : console) {
        if (l.find("x realtime") != std::string::npos) std::cout << l << "\n";
    }

    const std::string& wav = benchmark.out_path;
    EXPECT_EQ(soxi("-c", wav), "2");
    EXPECT_EQ(soxi("-r", wav), c.rate_text);
    EXPECT_EQ(soxi("-b", wav), "32");
    EXPECT_EQ(soxi("-e", wav), "Floating Point PCM");
    EXPECT_EQ(soxi("-s", wav), c.frames);
    EXPECT_EQ(sox_complaints(wav), "");

    // sox's own statistics: a heard signal, never beyond full scale.
    const std::string stat = run("sox " + quoted(wav) + " -n stat").output;
    const auto value = [&](const std::string& label) {
        const size_t at = stat.find(label);
        return at == std::string::npos ? -1.0 : std::stod(stat.substr(stat.find(':', at) + 1));
    };
    EXPECT_LE(value("Maximum amplitude"), 1.0) << stat;
    EXPECT_GT(value("RMS     amplitude"), 0.01) << stat;

    const std::string report = benchmark.report_path;
    EXPECT_EQ(printed, read_file(report));
    const auto jq = run(std::string("jq -e '.mode == \"offline\" and .audio.compute.count == ") + c.blocks +
                        " and .allocations.audio_thread == 0 and .audio_config.sample_rate == " + c.rate_text +
                        " and .frames.draw.count == 0' " + quoted(report));
    EXPECT_EQ(jq.status, 0) << jq.output << printed;
}

INSTANTIATE_TEST_SUITE_P(Rates, OfflineRenderLength,
                         ::testing::Values(RenderCase{-1, -1, 10, "44100", "431", "441344"},
                                           RenderCase{48000, -1, 10, "48000", "469", "480256"},
                                           RenderCase{22050, 256, 1, "22050", "87", "22272"}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             return std::string("rate_") + info.param.rate_text + "_blocks_" + info.param.blocks;
                         });

TEST_F(OfflineRender, WithoutOutputOnlyTimesAndReports) {
    benchmark.seconds = 1;
    benchmark.report_path = dir.file("report.json");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_offline_render(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(logged(console, "wrote '"));
    EXPECT_TRUE(std::filesystem::exists(benchmark.report_path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 3);  // resources, song, report
}

TEST_F(OfflineRender, MissingProjectWritesNothing) {
    benchmark.project = dir.file("nowhere.kelvane");
    benchmark.out_path = dir.file("out.wav");
    EXPECT_EQ(run_offline_render(), 1);
    EXPECT_TRUE(logged(errors, "cannot open '" + benchmark.project + "' for the offline render"));
    EXPECT_FALSE(std::filesystem::exists(benchmark.out_path));
}

TEST_F(OfflineRender, OutputThatCannotBeCreated) {
    benchmark.out_path = dir.file("missing/folder/out.wav");
    EXPECT_EQ(run_offline_render(), 1);
    EXPECT_TRUE(logged(errors, "cannot write '" + benchmark.out_path + "'"));
}

// A full disk takes the file but not its frames: that is a failure, never "wrote".
TEST_F(OfflineRender, FullDiskIsAFailure) {
    benchmark.seconds = 1;
    benchmark.out_path = "/dev/full";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_offline_render(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logged(errors, "cannot write '/dev/full'"));
    EXPECT_FALSE(logged(console, "wrote '"));
}

// Outputs inside the opened project would replace its state or samples. Such runs end before anything is
// rendered or written.
TEST_F(OfflineRender, OutputsInsideTheProjectAreRefused) {
    const std::string state = project + "/project.json";
    std::filesystem::create_directories(project + "/samples");
    struct Case {
        std::string out, report, message;
    };
    const std::string inside = "' lies inside the project '" + project + "'. nothing is rendered.";
    const Case cases[] = {
        {state, "", "`--out` '" + state + inside},
        {"", state, "`--report` '" + state + inside},
        {project + "/samples/take.wav", "", "`--out` '" + project + "/samples/take.wav" + inside},
        {dir.file("x/../song.kelvane/project.json"), "",
         "`--out` '" + dir.file("x/../song.kelvane/project.json") + inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + " " + c.report);
        expect_refused(c.out, c.report, c.message);
        EXPECT_EQ(read_file(state), project_json);
        EXPECT_FALSE(std::filesystem::exists(project + "/samples/take.wav"));
    }
}

// One file cannot be both outputs, however the two name it: such a run ends before anything is rendered, and the
// file is left as it was, or not made.
TEST_F(OfflineRender, OutputsNamingOneFileAreRefused) {
    namespace fs = std::filesystem;
    const std::string take = dir.file("x.wav");
    write_file(take, "the old take");
    fs::create_symlink("x.wav", dir.file("x-link.wav"));
    fs::create_hard_link(take, dir.file("x-hard.wav"));
    fs::create_symlink("new.wav", dir.file("new-link.wav"));
    fs::create_directories(dir.file("takes"));
    fs::create_symlink("takes", dir.file("takes-link"));
    // Closed however the case ends: the next case's renders would find it open.
    const struct Stream {
        int fd;
        ~Stream() {
            if (fd >= 0) ::close(fd);
        }
    } stream{::open(take.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)};
    ASSERT_GE(stream.fd, 0);
    struct stat before {};
    ASSERT_EQ(::stat(take.c_str(), &before), 0);
    const std::set<fs::path> entries{fs::directory_iterator(dir.file("")), {}};
    fs::current_path(dir.file(""));  // the fixture goes back
    const struct {
        std::string out, report;
    } cases[] = {
        {"x.wav", "./x.wav"},
        {"x.wav", "x-link.wav"},
        {"x-hard.wav", dir.file("x.wav")},
        {"/dev/fd/" + std::to_string(stream.fd), "x.wav"},
        // Not there yet: the same name in the same folder.
        {"new.wav", "./new.wav"},
        {"new.wav", "new-link.wav"},
        {"new-link.wav", "new.wav"},
        {"takes/new.wav", dir.file("takes-link/new.wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out + " " + c.report);
        expect_refused(c.out, c.report,
                       "`--out` '" + c.out + "' and `--report` '" + c.report + "' name one file. nothing is rendered.");
        struct stat after {};
        ASSERT_EQ(::stat(take.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(read_file(take), "the old take");
        EXPECT_EQ((std::set<fs::path>{fs::directory_iterator(dir.file("")), {}}), entries);
        EXPECT_TRUE(fs::is_empty(dir.file("takes")));
    }
}

// A render that cannot be written in full (here a file size limit, as on a full disk) leaves the old
// output as it was and nothing beside it; a finished one replaces it.
TEST_F(OfflineRender, FailedWriteKeepsTheOldOutput) {
    benchmark.seconds = 1;
    benchmark.out_path = dir.file("take.wav");
    write_file(benchmark.out_path, "the old take");
    limit_file_size(64 * 1024);
    testing::internal::CaptureStdout();
    const int status = run_offline_render();
    lift_file_size_limit();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(logged(errors, "cannot write '" + benchmark.out_path + "'"));
    EXPECT_EQ(read_file(benchmark.out_path), "the old take");
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"resources", "song.kelvane", "take.wav"}));

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_offline_render(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(soxi("-s", benchmark.out_path), "45056");
    EXPECT_EQ(names(), (std::vector<std::string>{"resources", "song.kelvane", "take.wav"}));
}

// Sample files that once hung the decoder (a W64 chunk size below its header), stopped it on an
// assertion (48-bit AIFF samples) or ran it out of memory (a sparse 4 GiB file) are each reported
// once as not loaded, and the project renders without them.
TEST_F(OfflineRender, DamagedSamplesAreSkippedAndTheRenderGoesOn) {
    const std::string samples = project + "/samples/";
    std::filesystem::create_directories(samples);
    const std::string corpus = source_file("tests/framework/audio/fuzz_corpus/");
    std::filesystem::copy_file(corpus + "w64-chunk-size-below-24-loops-the-parser.wav", samples + "loop.wav");
    std::filesystem::copy_file(corpus + "aiff-48-bit-samples-abort-the-byte-swap.wav", samples + "swap.wav");
    std::filesystem::copy_file(corpus + "seed-aiff-s24.wav", samples + "fine.wav");
    std::ofstream{samples + "huge.wav"};
    std::filesystem::resize_file(samples + "huge.wav", uint64_t(4) << 30);
    benchmark.seconds = 1;
    benchmark.out_path = dir.file("take.wav");
    testing::internal::CaptureStdout();
    const int status = run_offline_render();
    testing::internal::GetCapturedStdout();
    std::filesystem::remove(samples + "huge.wav");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(soxi("-s", benchmark.out_path), "45056");
    for (const char* name : {"loop.wav", "swap.wav", "huge.wav"}) {
        const std::string failed = "failed to load sample: " + samples + name;
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& l) { return l.find(failed) != std::string::npos; }),
                  1)
            << name;
    }
    EXPECT_TRUE(
        logged(warnings, "loadSample(): could not read '" + samples + "huge.wav': too large (4294967296 bytes"));
    EXPECT_FALSE(logged(warnings, "fine.wav"));
    // The render needs no device: the samples follow the project's rate without a word about one.
    EXPECT_FALSE(logged(warnings, "no audio device"));
}

// The report is still printed, but a run whose report file was asked for and not written has no result.
TEST_F(OfflineRender, UnwritableReportIsPrintedAndAFailure) {
    benchmark.seconds = 1;
    benchmark.report_path = dir.file("missing/report.json");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_offline_render(), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\"mode\": \"offline\""), std::string::npos);
    EXPECT_TRUE(logged(errors, KelvaneBenchmark::report_failed_message));
}

// A report that cannot be written in full (here a file size limit, as on a full disk) leaves the old report as
// it was and nothing beside it. A link is written through and stays a link; a device is written in place.
TEST_F(OfflineRender, FailedReportKeepsTheOldOne) {
    namespace fs = std::filesystem;
    benchmark.seconds = 1;
    const std::string folder = dir.file("reports");
    fs::create_directories(folder);
    benchmark.report_path = folder + "/report.json";
    write_file(benchmark.report_path, "the old report");
    limit_file_size(1024);  // less than the report, more than the old one
    testing::internal::CaptureStdout();
    const int status = run_offline_render();
    lift_file_size_limit();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(logged(errors, KelvaneBenchmark::report_failed_message));
    EXPECT_TRUE(logged(warnings, "could not write report '" + benchmark.report_path + "'"));
    EXPECT_EQ(read_file(benchmark.report_path), "the old report");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report.json"});

    fs::rename(benchmark.report_path, folder + "/real.json");
    fs::create_symlink("real.json", benchmark.report_path);
    for (const std::string& path : {benchmark.report_path, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        benchmark.report_path = path;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_offline_render(), 0);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_TRUE(fs::is_symlink(folder + "/report.json"));
    const auto jq = run("jq -e '.mode == \"offline\"' " + quoted(folder + "/real.json"));
    EXPECT_EQ(jq.status, 0) << jq.output;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A render that replaces a file gives the new one that file's permissions: a private take stays private, one
// the umask would narrow keeps what it had. A new file gets the usual ones.
TEST_F(OfflineRender, TheOutputKeepsThePermissionsOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    benchmark.seconds = 0.1f;
    benchmark.out_path = dir.file("take.wav");
    ::umask(022);
    for (const unsigned mode : {0600u, 0640u, 0664u, 0755u}) {
        SCOPED_TRACE(mode);
        write_file(benchmark.out_path, "the old take");
        ASSERT_EQ(::chmod(benchmark.out_path.c_str(), mode), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_offline_render(), 0);
        testing::internal::GetCapturedStdout();
        struct stat status {};
        ASSERT_EQ(::stat(benchmark.out_path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_NE(read_file(benchmark.out_path), "the old take");
    }
    fs::remove(benchmark.out_path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_offline_render(), 0);
    testing::internal::GetCapturedStdout();
    struct stat status {};
    ASSERT_EQ(::stat(benchmark.out_path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}
