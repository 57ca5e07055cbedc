// Time functions: milliseconds since the first call, and the local calendar time.
#pragma once

#include <cstdint>

namespace ostrel {

// Milliseconds since the first call of `millis` (which returns 0); thread-safe.
int64_t millis();

// Fields of the local time now: second 0-60, minute 0-59, hour 0-23, day 1-31, month 1-12, full year.
int second();
int minute();
int hour();
int day();
int month();
int year();

}  // namespace ostrel
