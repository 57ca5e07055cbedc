// Console logging: three levels (console, warning, error), one line per call.
//
// Every argument is streamed into one message under the classic locale; the line gets a header
// (local time with milliseconds and a level tag, coloured on a colour terminal) and goes to the
// level's output function or, when none is installed, to stdout (console) or stderr (the others).
// A log call never throws: an output function that throws is bypassed and the line goes to the
// stream, so logging is safe on the audio thread's rare once-per-site warnings.
//
// Every argument's text reaches the line escaped (text_escape.h): names from files and paths, device
// names and any other text cannot move the cursor, retitle the terminal or forge a line. Text the caller
// means to lay out with tabs goes in `verbatim`; a text of several lines goes out one line per line
// (`log_lines`); `console_continue` ends the line with a trailing "\n" of its last argument when that is a
// literal.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "framework/console/text_escape.h"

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

// Keeps every line logged from now on, until release_held_lines() writes them, in order, where their levels go
// then: a program that learns where its lines may go only once it has read its command line holds the lines it
// logs while reading it.
void hold_lines();
void release_held_lines();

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

// Text of the program's own that a log line carries as it is, a tab laying out a report say. Never for
// text that comes from outside the program.
struct Verbatim {
    std::string_view text;
};
constexpr Verbatim verbatim(std::string_view text) { return {text}; }

// Every line of a text of several lines (a compiler's log) as a line of the level: split at "\n", a
// final "\n" adding no empty line.
void log_lines(LogLevel level, std::string_view text) noexcept;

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

// The message of a log call: each argument's text escaped, verbatim ones as they are. One stream takes
// every argument that is not text, so manipulators keep acting on the arguments after them.
class MessageBuilder {
public:
    // With `line_end`, a "\n" that ends the last argument, a literal of the caller's, ends the line and stays
    // a newline; one that ends any other text is escaped as the rest.
    MessageBuilder(size_t arguments, bool line_end) : left_(arguments), line_end_(line_end) {
        stream_.imbue(std::locale::classic());
    }

    template <typename T>
    void add(T&& value) {
        --left_;
        using Plain = std::remove_cvref_t<T>;
        using Decayed = std::decay_t<T>;
        if constexpr (std::is_same_v<Plain, Verbatim>) {
            message_.append(value.text);
        } else if constexpr (std::is_array_v<Plain> &&
                             std::is_same_v<std::remove_cv_t<std::remove_extent_t<Plain>>, char>) {
            add_text(std::string_view(value), true);
        } else if constexpr (std::is_same_v<Decayed, char*> || std::is_same_v<Decayed, const char*>) {
            // A null C string is no text rather than the caller's crash.
            add_text(value != nullptr ? std::string_view(value) : std::string_view());
        } else if constexpr (std::is_convertible_v<const Plain&, std::string_view>) {
            add_text(std::string_view(value));
        } else {
            stream_.str(std::string());
            stream_ << std::forward<T>(value);
            add_text(stream_.view());
        }
    }

    std::string take() { return std::move(message_); }

private:
    void add_text(std::string_view text, bool literal = false) {
        const bool ends_line = literal && line_end_ && left_ == 0 && !text.empty() && text.back() == '\n';
        if (ends_line) text.remove_suffix(1);
        append_escaped(text, message_);
        if (ends_line) message_ += '\n';
    }

    std::ostringstream stream_;
    std::string message_;
    size_t left_;
    bool line_end_;
};

template <typename... Args>
std::string compose_message(LineForm form, Args&&... args) {
    MessageBuilder builder(sizeof...(Args), form == LineForm::continuation);
    (builder.add(std::forward<Args>(args)), ...);
    return builder.take();
}

template <typename... Args>
void log(LogLevel level, LineForm form, Args&&... args) noexcept {
    try {
        emit(level, form, compose_message(form, std::forward<Args>(args)...));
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

// Console text without header or newline; a last argument that is a literal ending in "\n" ends the line.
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
