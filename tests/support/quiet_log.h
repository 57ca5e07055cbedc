// Keeps the framework's warning and error lines off the log while a fuzz input runs: bad input is expected to
// be reported, and a fuzzer would print millions of lines.
#pragma once

#include <string>
#include <utility>

#include "framework/console/console.h"

class QuietLog {
public:
    QuietLog()
        : warning_(std::exchange(ostrel::_warning_output_function(), [](const std::string&) {})),
          error_(std::exchange(ostrel::_error_output_function(), [](const std::string&) {})) {}
    ~QuietLog() {
        ostrel::_warning_output_function() = std::move(warning_);
        ostrel::_error_output_function() = std::move(error_);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    ostrel::OutputFunction warning_, error_;
};
