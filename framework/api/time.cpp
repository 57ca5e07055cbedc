/*
 * Reads elapsed time from the steady clock, which clock adjustments do not move, and calendar
 * fields from the system clock. Each calendar call reads anew, so two fields may straddle a tick.
 */
#include "framework/api/time.h"

#include <chrono>
#include <ctime>

namespace ostrel {

namespace {

// The reentrant form: calendar functions may be called from any thread.
std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    return fields;
}

}  // namespace

int64_t millis() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

int second() { return local_now().tm_sec; }
int minute() { return local_now().tm_min; }
int hour() { return local_now().tm_hour; }
int day() { return local_now().tm_mday; }
// `tm_mon` counts from 0 and `tm_year` from 1900: December is stored as 11.
int month() { return local_now().tm_mon + 1; }
int year() { return local_now().tm_year + 1900; }

}  // namespace ostrel
