// How the OSC layer reports its own problems: straight to standard error with the "+++ OSC error: "
// prefix, bypassing the log functions, and at most a burst per second so a flood of garbage
// cannot flood the terminal as well.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace ostrel {

// Lines the OSC layer prints per second before it only counts them.
inline constexpr int osc_error_lines_per_second = 20;

// Decides which error lines are printed: up to `osc_error_lines_per_second` in each second that
// begins with a line; the lines left out are summed up in one line before the next printed one.
class OscErrorLimiter {
public:
    // The texts to write for one error at `now_ms` (0, 1 or 2 lines, each without its line end).
    // Thread-safe.
    std::string admit(const std::string& text, int64_t now_ms);
    // The summary of lines left out so far ("" when none); resets the count. Thread-safe.
    std::string flush();

private:
    std::mutex mutex_;
    int64_t window_start_ = 0;
    bool window_open_ = false;
    int printed_ = 0;
    uint64_t left_out_ = 0;

    std::string summary_locked();
};

// Writes "+++ OSC error: " + text and a line end to standard error and flushes, within the limit. The text is
// escaped as the log escapes it (text_escape.h): what a sender put into a packet reaches the terminal as text,
// read the one way every other line is read.
void print_osc_error(const std::string& text);
// Prints the summary of error lines left out, if any (on close, so a flood's end is not silent).
void flush_osc_errors();
// The text without white space (space, tab, line end, vertical tab, form feed, carriage return) at its end.
std::string trim_trailing_whitespace(const std::string& text);

}  // namespace ostrel
