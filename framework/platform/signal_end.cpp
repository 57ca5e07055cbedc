#include "framework/platform/signal_end.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ostrel::backend {

namespace {

constexpr size_t stamp_length = 23;  // "YYYY-MM-DD HH:MM:SS.mmm"

// Whether `text` holds a time of day in the console's form at `at`.
bool is_stamp_at(const std::string& text, size_t at) {
    static constexpr char form[] = "dddd-dd-dd dd:dd:dd.ddd";
    if (at + stamp_length > text.size()) return false;
    for (size_t i = 0; i < stamp_length; ++i) {
        const char c = text[at + i];
        if (form[i] == 'd' ? (c < '0' || c > '9') : c != form[i]) return false;
    }
    return true;
}

// Writes all bytes, retrying short writes and interruptions; gives up when the system takes nothing.
void write_fully(int fd, const char* data, size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Writes `value` as `digits` decimal digits, zeros in front.
void put_digits(char* out, long long value, int digits) noexcept {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::string signal_name(int number) {
    switch (number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(number);
    }
}

void write_stamp(char* out, long long seconds, int millis) noexcept {
    // Days to a civil date in the proleptic Gregorian calendar, counted in eras of 400 years.
    long long days = seconds / 86400;
    long long second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    days += 719468;  // from 1970-01-01 to 0000-03-01
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long day_of_era = days - era * 146097;
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long month_from_march = (5 * day_of_year + 2) / 153;
    const long long day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const long long month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    put_digits(out, year, 4);
    out[4] = '-';
    put_digits(out + 5, month, 2);
    out[7] = '-';
    put_digits(out + 8, day, 2);
    out[10] = ' ';
    put_digits(out + 11, second_of_day / 3600, 2);
    out[13] = ':';
    put_digits(out + 14, second_of_day / 60 % 60, 2);
    out[16] = ':';
    put_digits(out + 17, second_of_day % 60, 2);
    out[19] = '.';
    put_digits(out + 20, millis, 3);
}

void end_by_signal(int number) {
    std::fflush(nullptr);
    end_by_signal_in_handler(number);
}

void end_by_signal_in_handler(int number) noexcept {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(number, &default_action, nullptr);
    // Inside the signal's own handler it is blocked: it is delivered, and ends the process, once unblocked.
    ::raise(number);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + number);
}

HandlerLine::HandlerLine(const std::string& message)
    : text_(detail::compose_line(LogLevel::error, detail::LineForm::no_newline, message) + "\n") {
    // The header is at most a colour ahead of the time.
    for (size_t at = 0; at < 16 && stamp_at_ == std::string::npos; ++at) {
        if (is_stamp_at(text_, at)) stamp_at_ = at;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) utc_offset_ = local.tm_gmtoff;
}

void HandlerLine::write(int fd) const noexcept {
    if (text_.empty()) return;
    if (stamp_at_ == std::string::npos) {
        write_fully(fd, text_.data(), text_.size());
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char stamp[stamp_length];
    write_stamp(stamp, static_cast<long long>(now.tv_sec) + utc_offset_, static_cast<int>(now.tv_nsec / 1000000));
    write_fully(fd, text_.data(), stamp_at_);
    write_fully(fd, stamp, stamp_length);
    write_fully(fd, text_.data() + stamp_at_ + stamp_length, text_.size() - stamp_at_ - stamp_length);
}

}  // namespace ostrel::backend
