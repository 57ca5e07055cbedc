// The JSON report: layout, member order, escaping and the guard against numbers JSON cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/shell/benchmark.h"
#include "framework/console/console.h"
#include "tests/app/shell/bench/bench_test_support.h"

using bench_test::check_report;
using bench_test::ms;
using bench_test::no_stages;
using bench_test::read_file;
using bench_test::second;
using bench_test::TempFolder;
using bench_test::write_file;

namespace {

class BenchmarkReport : public bench_test::ConsoleCapture {
protected:
    // Writes the report text to a file for the checker.
    std::string saved(const KelvaneBenchmark& b) {
        const std::string path = dir.file("report.json");
        write_file(path, b.report_text());
        return path;
    }
};

// The configuration this build was made in, as the build system tells the test.
std::string build_type() {
    const std::string configured = KELVANE_TEST_BUILD_TYPE;
#ifdef NDEBUG
    return configured.empty() ? "Release" : configured;
#else
    return configured.empty() ? "Debug" : configured;
#endif
}
}  // namespace

TEST_F(BenchmarkReport, OfflineRunLayoutAndValues) {
    KelvaneBenchmark b;
    b.offline = true;
    b.seconds = 2.5f;
    b.set_audio_config(1024, 44100);
    b.prepare();
    const uint64_t stages[5] = {1 * ms, 1 * ms, 2 * ms, 1 * ms, 1 * ms};
    b.audio_block(10 * second, 0, 4 * ms, stages, 0);
    b.audio_block(10 * second + 23 * ms, 0, 2 * ms, stages, 1);
    // A project path with every byte that needs care in a JSON string, bytes that are not UTF-8 among them
    // (a stray one, an encoded surrogate, a character cut short at the end).
    b.project = std::string(
        "/tmp/a \"quoted\" \\ back\tslash\n\x01\x1f end \xc3\xa9 \xff \xed\xa0\x80 \u202e\xc2\x9b.kelvane\xe2\x80");
    write_file(dir.file("project.txt"), b.project);

    const std::string path = saved(b);
    const std::string text = read_file(path);
    EXPECT_EQ(text.substr(0, 2), "{\n");
    EXPECT_NE(text.find("  \"seconds\": 2.5,\n"), std::string::npos);
    EXPECT_NE(text.find("\"block_ms\": 23.22}"), std::string::npos);
    EXPECT_NE(text.find("\\u0009"), std::string::npos);
    EXPECT_NE(text.find("\n    \"split\": {\n      \"transporters\": "), std::string::npos);
    EXPECT_TRUE(text.ends_with("}\n}\n"));

    const std::string expected = std::string(R"({
        "mode": "offline", "version": "0.5.1", "build": ")") +
                                 build_type() + R"(", "seconds": 2.5,
        "machine.gpu": "", "window.width": 0, "window.fullscreen": false,
        "audio_config.buffer_size": 1024, "audio_config.sample_rate": 44100,
        "frames.draw.count": 0, "frames.second_window.mean": 0.0,
        "audio.compute.count": 2, "audio.compute.max": 4.0, "audio.compute.mean": 3.0,
        "audio.split.generators.p50": 2.0,
        "underruns.total": 1, "underruns.after_startup": 0,
        "underruns.events.0.time": 0.023, "underruns.events.0.phase": "startup",
        "allocations.audio_thread": 0})";
    const auto r = check_report(dir, path, expected, dir.file("project.txt"));
    EXPECT_EQ(r.status, 0) << r.output << text;
}

TEST_F(BenchmarkReport, InteractiveRunNamesItsModeAndVideo) {
    KelvaneBenchmark b;
    b.prepare();
    b.set_video_config(1920, 1080, 2, 800, 600, true, "Mesa \"llvmpipe\"");
    b.set_audio_config(512, 48000);
    b.phase = 2;
    b.audio_block(1 * second, 0, 0, no_stages, 0);
    b.audio_block(2 * second, 0, 0, no_stages, 3);
    const auto r = check_report(dir, saved(b), R"({
        "mode": "benchmark", "seconds": 10, "machine.gpu": "Mesa \"llvmpipe\"",
        "window.width": 1920, "window.height": 1080, "window.density": 2, "window.fullscreen": true,
        "window.second_width": 800, "window.second_height": 600, "audio_config.block_ms": 10.6667,
        "underruns.total": 1, "underruns.after_startup": 1, "underruns.events.0.phase": "steady",
        "underruns.events.0.time": 1.0})");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(BenchmarkReport, NumbersJsonCannotHoldStayValid) {
    for (float seconds : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        KelvaneBenchmark b;
        b.seconds = seconds;
        b.prepare();
        EXPECT_TRUE(b.audio_compute.samples.empty());
        const auto r = check_report(dir, saved(b), R"({"seconds": null, "audio_config.block_ms": 0})");
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

TEST_F(BenchmarkReport, MachineFieldsAreThisSystems) {
    KelvaneBenchmark b;
    const auto r = check_report(dir, saved(b), "{}");  // the checker asks the system itself
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(kelvane_machine_os().rfind("macOS", 0), std::string::npos);
}

TEST_F(BenchmarkReport, WritesTheFileAndSaysWhere) {
    KelvaneBenchmark b;
    b.report_path = dir.file("out.json");
    EXPECT_TRUE(b.write_report());
    EXPECT_EQ(read_file(b.report_path), b.report_text());
    ASSERT_EQ(console.size(), 1u);
    EXPECT_NE(console[0].find("benchmark report written to '" + b.report_path + "'"), std::string::npos);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(BenchmarkReport, UnwritableFileIsAWarningNotASuccess) {
    for (const std::string& path : {dir.file("missing/folder/r.json"), std::string("/dev/full")}) {
        warnings.clear();
        console.clear();
        KelvaneBenchmark b;
        b.report_path = path;
        EXPECT_FALSE(b.write_report()) << path;
        ASSERT_EQ(warnings.size(), 1u) << path;
        EXPECT_NE(warnings[0].find("could not write report '" + path + "'"), std::string::npos);
        EXPECT_TRUE(console.empty()) << path;
    }
}

TEST(JsonEscape, Bytes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"tab\tnew\nline", R"("tab\u0009new\u000aline")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f \xc3\xa9", R"("\u007f )"
                          "\xc3\xa9\""},  // DEL escaped, the rest copied as it is
        // A byte that is not UTF-8 is written as Python writes the path that holds it, so the report stays JSON.
        {"\xff \xc3 \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80 \xe2\x80",
         R"("\udcff \udcc3 \udced\udca0\udc80 )"
         R"(\udcc0\udcaf \udcf4\udc90\udc80\udc80 \udce2\udc80")"},
        // What would act on a terminal where the report is printed reads as the same characters.
        {"\xc2\x9b"
         "2J \xc2\xa0",
         R"("\u009b2J )"
         "\xc2\xa0\""},
        {"\u202E\u2066\u200F\u061C \u202F\u2010", R"("\u202e\u2066\u200f\u061c )"
                                                  "\u202F\u2010\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_escape(c.in), c.out);
}
