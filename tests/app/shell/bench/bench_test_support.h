// Temporary folders and outside tools for the benchmark and offline-render tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/console/console.h"

namespace bench_test {

// Clock readings in nanoseconds, and a frame with no stage timed.
inline constexpr uint64_t ms = 1'000'000;
inline constexpr uint64_t second = 1'000'000'000;
inline constexpr uint64_t no_stages[5] = {0, 0, 0, 0, 0};

// A fresh folder for one test process, removed with the object.
class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() / ("kelvane-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command; its standard output (and error, unless `with_errors` is off) and the exit status.
struct Run {
    int status = -1;
    std::string output;
};
inline Run run(const std::string& command, bool with_errors = true) {
    Run r;
    FILE* pipe = ::popen((command + (with_errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The shell form of a path.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string source_file(const std::string& relative) {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

// check_report.py on a report file with the expected values (a JSON object of dotted paths).
inline Run check_report(const TempFolder& dir, const std::string& report_file, const std::string& expected_json,
                        const std::string& raw_project_file = "") {
    const std::string expected = dir.file("expected.json");
    write_file(expected, expected_json);
    std::string command = "python3 " + quoted(source_file("tests/app/shell/bench/check_report.py")) + " " +
                          quoted(report_file) + " " + quoted(expected);
    if (!raw_project_file.empty()) command += " " + quoted(raw_project_file);
    return run(command);
}

// A case with a folder of its own and the warning and console lines it printed.
class ConsoleCapture : public ::testing::Test {
protected:
    TempFolder dir;
    std::vector<std::string> warnings, console;

    void SetUp() override {
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        ostrel::set_console_output_function([this](const std::string& l) { console.push_back(l); });
    }
    void TearDown() override {
        ostrel::set_warning_output_function({});
        ostrel::set_console_output_function({});
    }
};

}  // namespace bench_test
