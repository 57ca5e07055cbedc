/*
 * Limits how many OSC error lines reach standard error and counts the rest. One limiter serves the
 * whole process: under its mutex it decides what to print and returns the text, and the writing
 * happens after the lock is released.
 */
#include "framework/osc/osc_errors.h"

#include <chrono>
#include <cstdio>

#include "framework/console/text_escape.h"

namespace ostrel {

namespace {

constexpr const char* prefix = "+++ OSC error: ";

// Never destroyed: receivers closed by destructors at exit still report through it.
OscErrorLimiter& limiter() {
    static auto* instance = new OscErrorLimiter;
    return *instance;
}

// A steady clock, so setting the system time cannot stretch or cut a window.
int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void write_lines(const std::string& lines) {
    if (lines.empty()) return;
    std::fputs(lines.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

// The caller must hold `mutex_`; locking it again here would deadlock.
std::string OscErrorLimiter::summary_locked() {
    if (left_out_ == 0) return {};
    std::string line = prefix + std::to_string(left_out_) + " further errors not shown\n";
    left_out_ = 0;
    return line;
}

std::string OscErrorLimiter::admit(const std::string& text, int64_t now_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    // A window starts with an error, not on a clock tick: after one at 5000 ms, 5999 still belongs
    // to it and 6000 opens the next. Of 25 errors in a window 20 are printed, and the next window
    // starts with a line reporting 5.
    if (!window_open_ || now_ms - window_start_ >= 1000) {
        out = summary_locked();
        window_open_ = true;
        window_start_ = now_ms;
        printed_ = 0;
    }
    if (printed_ < osc_error_lines_per_second) {
        ++printed_;
        out += prefix + text + "\n";
    } else {
        ++left_out_;
    }
    return out;
}

std::string OscErrorLimiter::flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    return summary_locked();
}

void print_osc_error(const std::string& text) { write_lines(limiter().admit(escaped_text(text), steady_ms())); }

void flush_osc_errors() { write_lines(limiter().flush()); }

std::string trim_trailing_whitespace(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\n\v\f\r");
    // Text made only of white space has no last character to keep and gives an empty string.
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace ostrel
