// Helpers for tests that compare with outside tools (Python's csv module, xmllint).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::testing {

using Records = std::vector<std::vector<std::string>>;

// The repository root (tests get it through KELVANE_SOURCE_DIR).
inline std::string source_dir() {
    const char* dir = std::getenv("KELVANE_SOURCE_DIR");
    return dir ? dir : ".";
}

inline std::string test_data_dir() { return source_dir() + "/tests/framework/data"; }

inline bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The system's Python (a version manager's shim starts far more slowly).
inline std::string python_program() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Runs a shell command; returns its standard output and sets `status` to its exit status.
inline std::string run_command(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder for one test process, removed with the object.
class TempDir {
public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() / ("kelvane-data-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Records in the oracle script's exchange form ('x' + hex per field).
inline std::string encode_records(const Records& records) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const auto& record : records) {
        for (size_t k = 0; k < record.size(); ++k) {
            out += k ? " x" : "x";
            for (unsigned char c : record[k]) {
                out += digits[c >> 4];
                out += digits[c & 15];
            }
        }
        out += '\n';
    }
    return out;
}

// An empty line is a blank record (no fields).
inline Records decode_records(const std::string& text) {
    Records records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> record;
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            std::string bytes;
            for (size_t i = 1; i + 1 < field.size(); i += 2) {
                bytes += static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16));
            }
            record.push_back(bytes);
        }
        records.push_back(record);
    }
    return records;
}

// What Python's csv module reads from the file (strict quoting), or nothing with ok = false.
inline Records python_read(const std::string& path, const std::string& kind, bool* ok) {
    int status = 0;
    const std::string out =
        run_command(python_program() + " '" + test_data_dir() + "/csv_oracle.py' read '" + path + "' " + kind, &status);
    *ok = status == 0;
    return decode_records(out);
}

// Writes records with Python's csv module; false when Python refused.
inline bool python_write(const std::string& path, const std::string& kind, const Records& records,
                         const std::string& scratch) {
    write_file(scratch, encode_records(records));
    int status = 0;
    run_command(python_program() + " '" + test_data_dir() + "/csv_oracle.py' write '" + path + "' " + kind + " '" +
                    scratch + "'",
                &status);
    return status == 0;
}

}  // namespace ostrel::testing
