// Ending the process by a signal it caught, so that whoever started it (a shell, a CI job) sees it killed by
// that signal after the program has cleaned up. Some of it runs inside a signal handler and uses only calls
// that are safe there.
#pragma once

#include <string>
#include <utility>

#include "framework/console/console.h"

namespace ostrel::backend {

// "SIGINT", "SIGTERM" or "SIGHUP"; "signal N" for any other.
std::string signal_name(int number);

// Writes the "YYYY-MM-DD HH:MM:SS.mmm" (23 characters, no terminator) of `seconds` since 1970-01-01 00:00 and
// `millis`, with only calls that are safe in a signal handler.
void write_stamp(char* out, long long seconds, int millis) noexcept;

// Ends the process as the signal would have ended it with its default action, standard streams flushed first.
// Not for a signal handler.
[[noreturn]] void end_by_signal(int number);
// The same from inside a signal handler: nothing is flushed.
[[noreturn]] void end_by_signal_in_handler(int number) noexcept;

// An error line made ahead of time for a signal handler to write: the console's line of the message, with the
// time of day put in when it is written.
class HandlerLine {
public:
    HandlerLine() = default;
    // The arguments as ostrel::error takes them.
    template <typename... Args>
    static HandlerLine error(Args&&... args) {
        return HandlerLine(detail::compose_message(detail::LineForm::full, std::forward<Args>(args)...));
    }
    // Writes the line to `fd`; safe in a signal handler. Nothing when the line is empty.
    void write(int fd) const noexcept;

private:
    explicit HandlerLine(const std::string& message);

    std::string text_;
    // Where the "YYYY-MM-DD HH:MM:SS.mmm" of the header lies in text_; npos when the line has none.
    size_t stamp_at_ = std::string::npos;
    // Seconds east of UTC when the line was made.
    long utc_offset_ = 0;
};

}  // namespace ostrel::backend
