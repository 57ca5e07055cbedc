#include "framework/console/console.h"

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace ostrel {

bool console_emit_timestamp = true;
bool warning_emit_timestamp = true;
bool error_emit_timestamp = true;

OutputFunction& _console_output_function() {
    static OutputFunction function;
    return function;
}

OutputFunction& _warning_output_function() {
    static OutputFunction function;
    return function;
}

OutputFunction& _error_output_function() {
    static OutputFunction function;
    return function;
}

void set_console_output_function(OutputFunction function) { _console_output_function() = std::move(function); }
void set_warning_output_function(OutputFunction function) { _warning_output_function() = std::move(function); }
void set_error_output_function(OutputFunction function) { _error_output_function() = std::move(function); }

namespace {

bool decide_colors() {
    // Standard output decides for every level, so a redirected log is plain text throughout.
    if (std::getenv("NO_COLOR") != nullptr) return false;
    if (isatty(STDOUT_FILENO) == 0) return false;
    const char* term = std::getenv("TERM");
    if (term == nullptr) return false;
    if (std::strcmp(term, "dumb") == 0 || std::strcmp(term, "unknown") == 0) return false;
    return true;
}

struct LevelTraits {
    const char* colour;
    const char* tag;
    bool* emit_timestamp;
    OutputFunction& (*slot)();
    FILE* stream;
};

LevelTraits traits_of(LogLevel level) {
    switch (level) {
        case LogLevel::warning:
            return {"\x1b[33m", "OSTREL.WARNING : ", &warning_emit_timestamp, &_warning_output_function, stderr};
        case LogLevel::error:
            return {"\x1b[31m", "OSTREL.ERROR   : ", &error_emit_timestamp, &_error_output_function, stderr};
        case LogLevel::console:
        default:
            return {"\x1b[32m", "OSTREL.CONSOLE : ", &console_emit_timestamp, &_console_output_function, stdout};
    }
}

constexpr const char* kReset = "\x1b[0m";

// One fwrite per line: stdio locks the stream for the call, so lines of concurrent callers never
// interleave inside a line.
void write_to_stream(FILE* stream, const std::string& text) noexcept {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// A line composed while lines are held.
struct HeldLine {
    LogLevel level;
    detail::LineForm form;
    std::string line;
};

// Lines are held rarely and briefly; the flag spares every other line the lock.
std::atomic<bool> holding{false};
std::mutex held_mutex;
std::vector<HeldLine> held;

// Writes a composed line to its level's output function, else to its stream.
void deliver(LogLevel level, detail::LineForm form, std::string& line) noexcept {
    try {
        const LevelTraits traits = traits_of(level);
        OutputFunction& function = traits.slot();
        if (function) {
            try {
                function(line);
                return;
            } catch (...) {
                // A throwing output function must not take the caller down; the line still reaches
                // the stream below.
            }
        }
        if (form == detail::LineForm::full) line += '\n';
        write_to_stream(traits.stream, line);
    } catch (...) {
        // Out of memory while composing: nothing sensible is left to report to.
    }
}

}  // namespace

void hold_lines() { holding.store(true); }

void release_held_lines() {
    std::vector<HeldLine> lines;
    {
        const std::lock_guard<std::mutex> lock(held_mutex);
        lines.swap(held);
        holding.store(false);
    }
    for (HeldLine& h : lines) deliver(h.level, h.form, h.line);
}

bool terminal_supports_colors() {
    static const bool result = decide_colors();
    return result;
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[48];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    long long millis = (micros / 1000) % 1000;
    if (millis < 0) millis += 1000;
    std::snprintf(text + length, sizeof text - length, ".%03lld", millis);
    return text;
}

std::string format_label(const std::string& label, size_t width) {
    std::string result = label;
    if (label.size() < width) result.append(width - label.size(), ' ');
    result += " : ";
    return result;
}

std::string fl(const std::string& label) { return format_label(label, 39); }

std::string separator(bool equals, size_t length) { return std::string(length, equals ? '=' : '-'); }

void log_lines(LogLevel level, std::string_view text) noexcept {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        detail::log(level, detail::LineForm::full, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

namespace detail {

std::string compose_line(LogLevel level, LineForm form, const std::string& message) {
    const LevelTraits traits = traits_of(level);
    const bool colour = terminal_supports_colors();
    std::string line;
    line.reserve(message.size() + 48);
    if (colour) line += traits.colour;
    if (form != LineForm::continuation && *traits.emit_timestamp) {
        line += timestamp();
        line += ' ';
        line += traits.tag;
    }
    if (colour) line += kReset;
    line += message;
    return line;
}

void emit(LogLevel level, LineForm form, const std::string& message) noexcept {
    try {
        std::string line = compose_line(level, form, message);
        if (holding.load()) {
            const std::lock_guard<std::mutex> lock(held_mutex);
            // Released meanwhile: written at once.
            if (holding.load()) {
                held.push_back({level, form, std::move(line)});
                return;
            }
        }
        deliver(level, form, line);
    } catch (...) {
        // Out of memory while composing: nothing sensible is left to report to.
    }
}

}  // namespace detail

}  // namespace ostrel
