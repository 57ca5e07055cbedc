/*
 * Tests the settings record, the window description built from it, the process-wide frame rate and
 * the framework's threads. Each settings case makes its own `OstrelSettings`, so locking one
 * cannot reach the next case, while the frame rate and the other globals are shared by the whole
 * process. For that reason a base fixture puts the frame rate back, and a derived one also
 * redirects warnings into a vector that cases compare word for word.
 */
#include "framework/runtime/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/console.h"

namespace {

// The frame rate is the process's: a case that sets it leaves the rate it found for the next.
class KeepsFrameRate : public ::testing::Test {
protected:
    // A duration is the reciprocal of a rate: 1/60 s gives back 60, and the cast to float rounds
    // away the error of the two divisions.
    void TearDown() override { ostrel::set_frame_rate(static_cast<float>(1.0 / frame_duration_before_)); }

private:
    // Initialized when gtest constructs the fixture, so it holds the duration from before
    // `SetUp()` and the test body.
    double frame_duration_before_ = ostrel::frame_duration();
};

class SettingsTest : public KeepsFrameRate {
protected:
    void SetUp() override {
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        // A timestamp header on the lines would break the exact comparisons below.
        ostrel::warning_emit_timestamp = false;
    }
    // The output function captures `this`, so it has to go before the fixture is destroyed. This
    // override hides the base `TearDown()`, which must be called by hand or the frame rate would
    // leak into later cases.
    void TearDown() override {
        ostrel::set_warning_output_function({});
        ostrel::warning_emit_timestamp = true;
        KeepsFrameRate::TearDown();
    }
    std::vector<std::string> warnings;
};

TEST_F(SettingsTest, FreshRecordIsUnsetAndGivesDefaultWindow) {
    ostrel::OstrelSettings s;
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(s.audio_unit_id_counter, 16);
    EXPECT_FALSE(s.fullscreen.is_set);
    EXPECT_EQ(s.max_sleep.value_or(ostrel::settings_default::max_sleep), 0.016);
    const ostrel::WindowConfig w = ostrel::build_window_config(s);
    EXPECT_TRUE(w.hidden);
    EXPECT_TRUE(w.high_pixel_density);
    EXPECT_TRUE(w.input_focus);
    EXPECT_TRUE(w.mouse_focus);
    EXPECT_FALSE(w.fullscreen || w.borderless || w.resizable || w.always_on_top || w.metal || w.vulkan ||
                 w.transparent);
}

TEST_F(SettingsTest, SettersBeforeLockTakeEffect) {
    ostrel::OstrelSettings s;
    s.fullscreen(true);
    s.ignore_key_repeat(true);
    s.high_pixel_density(false);
    s.shaped_window(true);
    s.max_sleep(0.0);
    EXPECT_TRUE(s.fullscreen.is_set && s.fullscreen.value);
    EXPECT_TRUE(s.ignore_key_repeat.value);
    EXPECT_TRUE(s.max_sleep.is_set);
    // An explicit 0.0 wins over the fallback: `is_set` decides, not whether the value is nonzero.
    EXPECT_EQ(s.max_sleep.value_or(0.016), 0.0);
    const ostrel::WindowConfig w = ostrel::build_window_config(s);
    EXPECT_TRUE(w.fullscreen);
    EXPECT_FALSE(w.high_pixel_density);
    EXPECT_TRUE(w.transparent);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsTest, SettersAfterLockWarnAndChangeNothing) {
    ostrel::OstrelSettings s;
    s.antialiasing(8);
    // Locks the record by hand, so the case needs no start-up.
    s.locked = true;
    s.antialiasing(2);
    s.fullscreen(true);
    s.fullscreen(true);
    EXPECT_EQ(s.antialiasing.value, 8);
    EXPECT_FALSE(s.fullscreen.is_set);
    // One refused `antialiasing` call and two refused `fullscreen` calls: repeats are reported
    // again, not merged. The assertion also guards the indexing below.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "OstrelSettings: 'antialiasing' cannot be changed after initialization :: call ignored.");
    EXPECT_EQ(warnings[1], "OstrelSettings: 'fullscreen' cannot be changed after initialization :: call ignored.");
    EXPECT_EQ(warnings[2], warnings[1]);
}

class FrameworkGlobals : public KeepsFrameRate {};

TEST_F(FrameworkGlobals, InitialValues) {
    EXPECT_EQ(ostrel::width, 1024.0f);
    EXPECT_EQ(ostrel::height, 768.0f);
    EXPECT_EQ(ostrel::display_width, -1);
    EXPECT_EQ(ostrel::renderer, -1);
    EXPECT_EQ(ostrel::g, nullptr);
    EXPECT_EQ(ostrel::frameRate, 60.0f);
    EXPECT_EQ(ostrel::mouseButton, -1);
    EXPECT_TRUE(ostrel::use_esc_key_to_quit);
    EXPECT_EQ(ostrel::depth_buffer_depth, 24);
    EXPECT_EQ(ostrel::stencil_buffer_depth, 8);
    EXPECT_TRUE(ostrel::double_buffered);
    EXPECT_TRUE(ostrel::ostrel_is_running());
    EXPECT_FALSE(ostrel::is_initialized());
    EXPECT_DOUBLE_EQ(ostrel::frame_duration(), 1.0 / 60.0);
    ostrel::set_frame_rate(30.0f);
    EXPECT_DOUBLE_EQ(ostrel::frame_duration(), 1.0 / 30.0);
}

TEST_F(SettingsTest, FrameRatesThatWouldStallOrSpinTheLoopAreRefused) {
    ostrel::set_frame_rate(50.0f);
    // Zero would give an endless frame and infinity a frame of no length. NaN compares false with
    // everything, so a plain `rate <= 0` test would let it through.
    for (float bad : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ostrel::set_frame_rate(bad);
        EXPECT_DOUBLE_EQ(ostrel::frame_duration(), 1.0 / 50.0) << bad;
    }
    EXPECT_EQ(warnings.size(), 4u);
}

// Atomic because the test thread and the worker both use them, and at namespace scope because
// `worker()` takes no arguments.
std::atomic<bool> worker_started{false};
std::atomic<bool> worker_may_finish{false};
std::atomic<bool> worker_finished{false};

void worker() {
    worker_started = true;
    while (!worker_may_finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker_finished = true;
}

TEST(FrameworkThreads, ThreadReturnsAtOnceAndShutdownCanJoinIt) {
    // An earlier run of this case in the process left them set.
    worker_started = worker_may_finish = worker_finished = false;
    ostrel::thread(worker);  // returns while the worker still waits
    while (!worker_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cannot race: the worker stays in its loop until the next line releases it.
    EXPECT_FALSE(worker_finished);
    // Must come before the join, which would otherwise wait forever for the worker.
    worker_may_finish = true;
    EXPECT_EQ(ostrel::join_threads(), 1u);
    EXPECT_TRUE(worker_finished);
    // A joined thread is no longer counted, so a second call finds nothing to join.
    EXPECT_EQ(ostrel::join_threads(), 0u);
}

}  // namespace
