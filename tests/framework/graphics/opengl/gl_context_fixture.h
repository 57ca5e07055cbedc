// A 64 x 48 X11 window with the OpenGL 3.3 context the graphics subsystem makes, antialiasing 1; on
// teardown no GL error may have been recorded, and every global the context set is put back.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "tests/support/x_display.h"

namespace kelvane_test {

// Tests derive from this to run against a live context. Both handles stay null until the setup has
// filled them, and TearDown depends on that, since GoogleTest runs it even after an ASSERT in
// SetUp has failed.
class GlContextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::print_console_info_during_initialization = false;
        ASSERT_TRUE(init_x11_video({.video = true})) << SDL_GetError();
        ostrel::OpenGLGraphicsInfo info;
        info.width = 64;
        info.height = 48;
        ASSERT_TRUE(ostrel::SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info));
        antialiasing(1);
    }
    void TearDown() override {
        using namespace ostrel;
        if (context != nullptr) {
            // The message is looked up only when there is one, since the list is empty in the
            // normal case.
            EXPECT_EQ(gl_error_count(), 0u) << (gl_error_messages().empty() ? "" : gl_error_messages()[0]);
            // The context goes before the window it was made for, and both before the platform is
            // shut down.
            SDL_GL_DestroyContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
        config.antialiasing.is_set = false;
        backend::set_native_window(nullptr);
        OGL_unload_functions();
        // The cache describes the state of the destroyed context. Kept, it would make the next
        // context skip calls it still needs.
        gl_state_cache = GLStateCache{};
        backend::reset_sdl_calls();
        backend::platform_quit();
    }

    // Sets the value together with its flag; TearDown clears just the flag.
    static void antialiasing(int samples) {
        ostrel::config.antialiasing.value = samples;
        ostrel::config.antialiasing.is_set = true;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

}  // namespace kelvane_test
