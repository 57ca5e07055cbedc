#include "framework/api/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

TEST(Millis, CountsFromItsFirstCall) {
    in_a_fresh_process([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the process start does not count
        EXPECT_EQ(millis(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int64_t later = millis();
        EXPECT_GE(later, 50);
        EXPECT_LT(later, 1000);  // loose: only catches a wrong unit
    });
}

// The calendar date against date(1); retried when the day changes in between.
TEST(Calendar, AgreesWithTheSystemDate) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int y = year(), m = month(), d = day();
        std::FILE* pipe = popen("date +'%Y %m %d'", "r");
        ASSERT_NE(pipe, nullptr);
        int dy = 0, dm = 0, dd = 0;
        const int read = std::fscanf(pipe, "%d %d %d", &dy, &dm, &dd);
        pclose(pipe);
        ASSERT_EQ(read, 3);
        if (d != day()) continue;
        EXPECT_EQ(y, dy);
        EXPECT_EQ(m, dm);
        EXPECT_EQ(d, dd);
        break;
    }
    EXPECT_GE(hour(), 0);
    EXPECT_LE(hour(), 23);
    EXPECT_LE(minute(), 59);
    EXPECT_LE(second(), 60);
}

}  // namespace
