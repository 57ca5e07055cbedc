// Console logging: three levels (console, warning, error), one line per call.
//
// Every argument is streamed into one message under the classic locale; the line gets a header
// (local time with milliseconds and a level tag, coloured on a colour terminal) and goes to the
// level's output function or, when none is installed, to stdout (console) or stderr (the others).
// A log call never throws: an output function that throws is bypassed and the line goes to the
// stream, so logging is safe on the audio thread's rare once-per-site warnings.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

namespace ostrel {

// Per-level switches for the header (timestamp and tag).
extern bool console_emit_timestamp;
extern bool warning_emit_timestamp;
extern bool error_emit_timestamp;

using OutputFunction = std::function<void(const std::string&)>;

// The level's output-function slot (empty: the level writes to its stream).
OutputFunction& _console_output_function();
OutputFunction& _warning_output_function();
OutputFunction& _error_output_function();

// Install a level's output function; an empty function sends the level back to its stream.
void set_console_output_function(OutputFunction function);
void set_warning_output_function(OutputFunction function);
void set_error_output_function(OutputFunction function);

// Whether log headers are coloured; decided once per process.
bool terminal_supports_colors();

// Local time as "YYYY-MM-DD HH:MM:SS.mmm".
std::string timestamp();

// A report label padded with blanks to `width`, followed by " : ".
std::string format_label(const std::string& label, size_t width);
// format_label with the report's column width of 39.
std::string fl(const std::string& label);
// A rule of '=' (flag true) or '-' characters.
std::string separator(bool equals, size_t length);

enum class LogLevel { console, warning, error };

namespace detail {

// How a composed message is turned into a line and written.
enum class LineForm {
    full,          // header + message + newline
    no_newline,    // header + message
    continuation,  // message only, no header, no newline
};

// Writes one line of a level; never throws.
void emit(LogLevel level, LineForm form, const std::string& message) noexcept;
// Builds the whole line (colour, header, reset, message) without writing it.
std::string compose_line(LogLevel level, LineForm form, const std::string& message);

template <typename... Args>
std::string compose_message(Args&&... args) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    (stream << ... << std::forward<Args>(args));
    return stream.str();
}

template <typename... Args>
void log(LogLevel level, LineForm form, Args&&... args) noexcept {
    try {
        emit(level, form, compose_message(std::forward<Args>(args)...));
    } catch (...) {
        // Composing failed (allocation, a throwing operator<<): the line is lost, the caller is not.
    }
}

}  // namespace detail

template <typename... Args>
void console(Args&&... args) noexcept {
    detail::log(LogLevel::console, detail::LineForm::full, std::forward<Args>(args)...);
}

template <typename... Args>
void warning(Args&&... args) noexcept {
    detail::log(LogLevel::warning, detail::LineForm::full, std::forward<Args>(args)...);
}

template <typename... Args>
void error(Args&&... args) noexcept {
    detail::log(LogLevel::error, detail::LineForm::full, std::forward<Args>(args)...);
}

// Begins a console line that `console_continue` goes on with.
template <typename... Args>
void console_no_newline(Args&&... args) noexcept {
    detail::log(LogLevel::console, detail::LineForm::no_newline, std::forward<Args>(args)...);
}

// Console text without header or newline; pass "\n" to end the line.
template <typename... Args>
void console_continue(Args&&... args) noexcept {
    detail::log(LogLevel::console, detail::LineForm::continuation, std::forward<Args>(args)...);
}

// A flag for messages that may come every frame or audio block but must print once per call site.
// Lock-free, so the audio thread may test it.
class OnceFlag {
public:
    // True exactly once: for the first caller.
    bool first() noexcept { return !fired_.exchange(true, std::memory_order_relaxed); }
    bool fired() const noexcept { return fired_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> fired_{false};
};

}  // namespace ostrel

// Runs `statement` only the first time this call site is reached in the process.
//   OSTREL_ONCE(ostrel::warning("'", __func__, "' :: only stereo output is supported"));
#define OSTREL_ONCE(statement)                       \
    do {                                             \
        static ::ostrel::OnceFlag ostrel_once_flag_; \
        if (ostrel_once_flag_.first()) {             \
            statement;                               \
        }                                            \
    } while (0)
