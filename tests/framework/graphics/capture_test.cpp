// The camera stub: one warning per process for every object and operation, neutral answers, silent hooks.
#include "framework/graphics/capture.h"

#include <gtest/gtest.h>

#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

using CaptureStub = LogCapture;

// The warning comes once per process, so the exact count below holds only if no earlier test has
// already triggered it; hence the fresh process.
TEST_F(CaptureStub, WarnsOnceForAllObjectsAndAnswersNeutrally) {
    in_a_fresh_process([&] {
        Capture first;
        Capture second(640, 480);
        EXPECT_FALSE(second.init(640, 480, "cam", 30.0f));
        EXPECT_TRUE(Capture::list().empty());
        // By now two constructors, init() and list() have run too, so a size of 4 shows that they
        // all share a single warning.
        second.construct_common(1, 1, "", 1.0f);
        // One warning of four lines.
        ASSERT_EQ(warnings.size(), 4u);
        EXPECT_EQ(warnings[0], "'print_warning' :: Capture is disabled. this might be intentional.");
        EXPECT_EQ(warnings[3], "    ( Capture additionally requires the SDL3 backend )");

        // Width 0 here, after three calls that passed sizes, means the stub stores none of them.
        EXPECT_EQ(second.width, 0.0f);
        EXPECT_EQ(second.pixels, nullptr);
        EXPECT_FALSE(second.read(nullptr));
        second.frameRate(30.0f);
        EXPECT_EQ(second.frameRate(), 0.0f);
        second.start();
        EXPECT_FALSE(second.isCapturing());
        EXPECT_TRUE(Capture::getCapabilities("cam").empty());
    });
}

// The hooks run on every sketch's path whether or not it uses a camera, so they must not set off
// the stub's warning.
TEST_F(CaptureStub, FrameHooksPrintNothing) {
    Capture::flush_pending_opens();
    Capture::update_all();
    Capture::handle_device_event(Capture::DEVICE_ADDED, 3);
    Capture::list_capabilities("cam");
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
