// Checks of what a process does once: a warning said once per call site, ids never given twice, a first draw, a
// first size to go back to. Whatever cases ran before in this process, such checks run where nothing happened yet.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kelvane_test {

// Runs the checks, writes each of their failures to standard error and ends the process: 0 when none failed.
[[noreturn]] inline void run_checks_and_exit(const std::function<void()>& checks) {
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        checks();
    }
    for (int i = 0; i < failures.size(); ++i) {
        const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() != nullptr ? r.file_name() : "?", r.line_number(),
                     r.message());
    }
    std::fflush(nullptr);
    // Without static destructors and exit handlers: the case's objects are still alive.
    std::_Exit(failures.size() == 0 ? 0 : 1);
}

// Runs `checks` in this test program executed anew with only the current case selected ("threadsafe" death tests
// exec the program rather than fork this process, whose state the checks must not see). The case's fixture is set
// up there as here. The checks' failures come back in the message of the one failure here.
inline void in_a_fresh_process(const std::function<void()>& checks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_checks_and_exit(checks), ::testing::ExitedWithCode(0), "");
}

}  // namespace kelvane_test
