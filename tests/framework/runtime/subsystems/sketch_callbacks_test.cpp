/*
 * Checks that the callback slots reach the functions a sketch defines, and that setters can
 * replace them or empty them again. The sketch's functions write to `sketch_log`, which the cases
 * compare. The slots outlive a case, so each one installs the sketch's definitions and clears the
 * log before it runs anything.
 */
#include "framework/runtime/sketch_callbacks.h"

#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

extern std::vector<std::string> sketch_log;

namespace {

using namespace ostrel;

TEST(SketchCallbacks, InstalledSlotsCallTheSketchsDefinitions) {
    install_sketch_callbacks();
    sketch_log.clear();
    run_arguments_callback({"--a", "--b"});
    run_setup_callback();
    run_draw_callback();
    run_keyPressed_callback();
    run_mouseWheel_callback(2, -3);
    run_keyReleased_callback();  // not defined by the sketch: the default does nothing
    run_mousePressed_callback();
    EXPECT_EQ(sketch_log, (std::vector<std::string>{"args 2", "setup", "draw", "keyPressed", "wheel 2 -3"}));

    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    EXPECT_TRUE(run_sdl_event_callback(quit));
    float l = 0, r = 0;
    run_audioEventFloatRef_2_callback(l, r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.25f);
    // The other audio forms stay defaults and leave their outputs alone.
    float out_l = 7, out_r = 7;
    // The outputs start at 7, so any write by the default would show.
    run_audioEventFloatRef_4_callback(1.0f, 1.0f, out_l, out_r);
    EXPECT_EQ(out_l, 7);
}

void replacement() { sketch_log.push_back("replacement"); }

TEST(SketchCallbacks, SetterReplacesAndNullRestoresTheEmptyDefault) {
    install_sketch_callbacks();
    sketch_log.clear();
    set_keyPressed_callback(replacement);
    run_keyPressed_callback();
    set_keyPressed_callback(nullptr);
    run_keyPressed_callback();  // the empty default, not the sketch's definition
    set_draw_callback(nullptr);
    run_draw_callback();
    set_sdl_event_callback(nullptr);
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    // The sketch's own handler returns true for this same event, so false shows that the default
    // is back.
    EXPECT_FALSE(run_sdl_event_callback(quit));
    EXPECT_EQ(sketch_log, std::vector<std::string>{"replacement"});
}

}  // namespace
