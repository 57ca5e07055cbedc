// Ending by a caught signal: the status the parent sees, and the line a handler writes (its time of day against
// glibc's own calendar, its form against the console's).
#include "framework/platform/signal_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>

namespace {

using ostrel::backend::end_by_signal;
using ostrel::backend::end_by_signal_in_handler;
using ostrel::backend::HandlerLine;
using ostrel::backend::write_stamp;

// glibc's "YYYY-MM-DD HH:MM:SS" of the seconds, in UTC.
std::string glibc_stamp(long long seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

TEST(WriteStamp, AgreesWithGlibcsCalendar) {
    // The epoch and the second before it, the leap days of 2000 and 2004, the end of February 2100 (no leap
    // year), the ends of four-digit years.
    std::vector<long long> times = {0,          -1,         951782400,  951868799,    1078012800,  4107542400,
                                    4102444799, 4102444800, 4107456000, -62135596800, 253402300799};
    // And a spread of others: every month, day and time of day many times over.
    unsigned long long x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        times.push_back(static_cast<long long>(x % 315537897600ull) - 62135596800ll);
    }
    for (const long long t : times) {
        char stamp[24] = {};
        write_stamp(stamp, t, 7);
        ASSERT_EQ(std::string(stamp), glibc_stamp(t) + ".007") << t;
    }
}

// What ended a child that ran `body`.
int ending_of(void (*body)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

void on_signal(int number) { end_by_signal_in_handler(number); }

TEST(EndBySignal, TheParentSeesTheProcessKilledByIt) {
    // From a handler of its own (the signal blocked there), and from a program that still catches it.
    EXPECT_EQ(ending_of([] {
                  struct sigaction action {};
                  action.sa_handler = on_signal;
                  sigemptyset(&action.sa_mask);
                  ::sigaction(SIGTERM, &action, nullptr);
                  ::raise(SIGTERM);
              }),
              -SIGTERM);
    EXPECT_EQ(ending_of([] {
                  ::signal(SIGHUP, [](int) {});
                  end_by_signal(SIGHUP);
              }),
              -SIGHUP);
}

TEST(HandlerLine, IsTheConsolesErrorLineAtTheTimeItIsWritten) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::time_t before = std::time(nullptr);
    HandlerLine::error("stopped at '", std::string("a\x1b]0;x\x07.wav"), "'.").write(ends[1]);
    const std::time_t after = std::time(nullptr);
    ::close(ends[1]);
    char text[512] = {};
    ASSERT_GT(::read(ends[0], text, sizeof text - 1), 0);
    ::close(ends[0]);
    // Escaped as every console line is; no colour, the test's output being no terminal.
    const std::string line(text);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m,
                                 std::regex(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3} OSTREL\.ERROR   : )"
                                            R"(stopped at 'a\\x1B\]0;x\\x07\.wav'\.)"
                                            "\n")))
        << line;
    char earliest[32], latest[32];
    std::tm local{};
    std::strftime(earliest, sizeof earliest, "%Y-%m-%d %H:%M:%S", localtime_r(&before, &local));
    std::strftime(latest, sizeof latest, "%Y-%m-%d %H:%M:%S", localtime_r(&after, &local));
    EXPECT_GE(m[1].str(), std::string(earliest));
    EXPECT_LE(m[1].str(), std::string(latest));
}

}  // namespace
