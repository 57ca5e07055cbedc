// An executable without sketch definitions: every slot holds the framework's do-nothing default.
#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include "framework/runtime/sketch_callbacks.h"

namespace {

using namespace ostrel;

// Two passes make the same calls, so a slot must be callable even if nothing has been installed
// yet.
TEST(SketchDefaults, EverySlotIsCallableAndDoesNothing) {
    for (bool installed : {false, true}) {  // before start-up installs them, and after
        if (installed) install_sketch_callbacks();
        run_settings_callback();
        run_arguments_callback({"x"});
        run_setup_callback();
        run_draw_callback();
        run_update_callback();
        run_windowResized_callback(1, 2);
        run_post_callback();
        run_shutdown_callback();
        // Both audio forms get these by reference; 3 and 4 must survive the two calls, so a
        // default that wrote silence would fail here.
        float l = 3, r = 4;
        run_audioEventFloatRef_2_callback(l, r);
        run_audioEventFloatRef_4_callback(1, 1, l, r);
        EXPECT_EQ(l, 3);
        EXPECT_EQ(r, 4);
        run_keyPressed_callback();
        run_keyReleased_callback();
        run_mousePressed_callback();
        run_mouseReleased_callback();
        run_mouseDragged_callback();
        run_mouseMoved_callback();
        run_mouseWheel_callback(1, 1);
        run_windowClosed_callback();
        // The defaults must accept a null pointer here and in the next call.
        run_dropped_callback(nullptr);
        run_movieEvent_callback(nullptr);
        run_multitouch_callback({});
        SDL_Event e{};
        e.type = SDL_EVENT_QUIT;
        // A quit event makes the default answer false, just as it must before installation.
        EXPECT_FALSE(run_sdl_event_callback(e));
    }
}

}  // namespace
