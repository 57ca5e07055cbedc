// Captures the framework's log lines (message text only) for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "framework/console/console.h"

namespace ostrel::testing {

// Keep one alive at a time: the destructor installs empty functions instead of the earlier ones,
// so an inner capture would end the outer one's collecting.
class LogCapture {
public:
    std::vector<std::string> console_lines, warnings, errors;

    LogCapture() {
        // Saved before the switches are cleared, so the destructor can put back the caller's
        // values.
        saved_[0] = console_emit_timestamp;
        saved_[1] = warning_emit_timestamp;
        saved_[2] = error_emit_timestamp;
        console_emit_timestamp = warning_emit_timestamp = error_emit_timestamp = false;
        set_console_output_function([this](const std::string& line) { console_lines.push_back(strip(line)); });
        set_warning_output_function([this](const std::string& line) { warnings.push_back(strip(line)); });
        set_error_output_function([this](const std::string& line) { errors.push_back(strip(line)); });
    }
    ~LogCapture() {
        set_console_output_function({});
        set_warning_output_function({});
        set_error_output_function({});
        console_emit_timestamp = saved_[0];
        warning_emit_timestamp = saved_[1];
        error_emit_timestamp = saved_[2];
    }
    // The installed lambdas point at this object, so a copy would not receive lines, and its
    // destructor would end the capture.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void clear() { console_lines.clear(), warnings.clear(), errors.clear(); }

private:
    // Drops the colour codes a terminal would add around the (empty) header.
    static std::string strip(const std::string& line) {
        // Searching from the end keeps only what follows the last reset code, which is 4 bytes
        // long. A line without one is returned whole.
        const size_t reset = line.rfind("\x1b[0m");
        return reset == std::string::npos ? line : line.substr(reset + 4);
    }
    bool saved_[3] = {true, true, true};
};

}  // namespace ostrel::testing
