// Captures the console, warning and error lines of a scope, as messages without their headers.
#pragma once

#include <string>
#include <vector>

#include "framework/console/console.h"

// Collects log lines by installing output functions that append to the three vectors. Those
// functions hold `this`, so the object cannot be copied and its destructor replaces them with
// empty ones. Captures must not overlap, since the destructor does not bring back earlier
// functions.
struct LogCapture {
    std::vector<std::string> console;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    LogCapture() {
        ostrel::set_console_output_function([this](const std::string& l) { console.push_back(message(l)); });
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(message(l)); });
        ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(message(l)); });
    }
    ~LogCapture() {
        ostrel::set_console_output_function({});
        ostrel::set_warning_output_function({});
        ostrel::set_error_output_function({});
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // How many lines of `lines` contain `text`.
    static size_t count(const std::vector<std::string>& lines, const std::string& text) {
        size_t n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    // Cuts after the first " : " that follows the tag, so "OSTREL.x : text" becomes "text"; a line
    // lacking either part is returned whole.
    static std::string message(const std::string& line) {
        const size_t tag = line.find("OSTREL.");
        if (tag == std::string::npos) return line;
        const size_t colon = line.find(" : ", tag);
        return colon == std::string::npos ? line : line.substr(colon + 3);
    }
};
