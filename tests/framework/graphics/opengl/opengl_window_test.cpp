// What the main window is asked for, and the entry-point loader, without a display.
#include "framework/graphics/opengl/opengl_window.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "framework/graphics/opengl/gl_functions.h"
#include "framework/platform/sdl_calls.h"
#include "tests/framework/graphics/opengl/log_capture.h"

namespace {

using namespace ostrel;

// Each of the optional bits other than hidden appears in just one of the two expected sets, so a
// flag that is stuck on, stuck off or tied to the wrong option breaks one of the comparisons.
TEST(WindowFlags, DefaultsAndEveryOptionalFlag) {
    const WindowConfig defaults;
    EXPECT_EQ(opengl_window_flags(defaults), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY |
                                                 SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS);
    WindowConfig all;
    all.hidden = all.fullscreen = all.borderless = all.resizable = all.always_on_top = all.transparent = true;
    all.high_pixel_density = all.input_focus = all.mouse_focus = false;
    EXPECT_EQ(opengl_window_flags(all), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN |
                                            SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP |
                                            SDL_WINDOW_TRANSPARENT);
}

// The GetDisplays replacement captures nothing, so the case's display count reaches it through
// this variable.
int display_count = 0;

struct DisplayCase {
    // GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
    // instead of the raw bytes of the struct.
    friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    int displays;
    int index;
    int position;
    const char* error;  // empty: none
};

class DisplayChoice : public ::testing::TestWithParam<DisplayCase> {
protected:
    void SetUp() override {
        backend::sdl_calls().GetDisplays = [](int* count) {
            *count = display_count;
            // SDL's caller frees the returned list with SDL_free, so it has to come from
            // SDL_malloc. The extra element holds the terminating 0 and keeps the allocation
            // non-empty for zero displays.
            auto* ids = static_cast<SDL_DisplayID*>(SDL_malloc(sizeof(SDL_DisplayID) * (display_count + 1)));
            // Ids start at 101 so that an index cannot pass for an id: index 1 must be looked up
            // to give 102, the display the "second" case expects.
            for (int i = 0; i < display_count; ++i) ids[i] = static_cast<SDL_DisplayID>(101 + i);
            ids[display_count] = 0;
            return ids;
        };
    }
    // The call table is shared by the whole process, so the replacement must not outlive its test.
    void TearDown() override { backend::reset_sdl_calls(); }
};

TEST_P(DisplayChoice, CentresOnTheChosenDisplayOrThePrimaryOne) {
    const DisplayCase& c = GetParam();
    // Set before the call under test, because the replacement reads it only when it is called.
    display_count = c.displays;
    LogCapture log;
    EXPECT_EQ(window_position_for_display(c.index), c.position);
    if (std::strlen(c.error) == 0) {
        EXPECT_TRUE(log.errors.empty());
    } else {
        EXPECT_EQ(log.errors, std::vector<std::string>{c.error});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Indices, DisplayChoice,
    ::testing::Values(DisplayCase{"primary", 2, -1, static_cast<int>(SDL_WINDOWPOS_CENTERED), ""},
                      DisplayCase{"second", 2, 1, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(102)), ""},
                      DisplayCase{"beyond_two", 2, 5, static_cast<int>(SDL_WINDOWPOS_CENTERED),
                                  "display index '5' out of range. 2 displays are available. using default display."},
                      DisplayCase{"beyond_one", 1, 5, static_cast<int>(SDL_WINDOWPOS_CENTERED),
                                  "display index '5' out of range. 1 display is available. using default display."},
                      DisplayCase{"negative", 1, -3, static_cast<int>(SDL_WINDOWPOS_CENTERED),
                                  "display index '-3' out of range. 1 display is available. using default display."}),
    [](const auto& info) { return std::string(info.param.label); });

// A lookup that knows every name except one.
const char* absent_name = nullptr;
// Stands for every entry point that is found. The tests only compare the loaded pointers with null
// and never call through them, so one address with the wrong signature is enough.
void placeholder() {}
GLProc lookup(const char* name) {
    return absent_name != nullptr && std::strcmp(name, absent_name) == 0 ? nullptr : placeholder;
}

TEST(GLLoader, AMissingCoreEntryPointLeavesNoTable) {
    LogCapture log;
    absent_name = "glDrawArrays";
    EXPECT_EQ(OGL_load_functions(lookup), 0);
    EXPECT_FALSE(OGL_functions_loaded());
    EXPECT_EQ(gl_functions.glEnable, nullptr);  // nothing half-loaded for a caller to reach
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"'OGL_load_functions' :: the driver has no entry point glDrawArrays."});

    // The same table is loaded again after the failure above, so this also shows that a refused
    // load does not block a later one.
    absent_name = "glDebugMessageCallback";  // later than 3.3: optional
    EXPECT_EQ(OGL_load_functions(lookup), 1);
    EXPECT_TRUE(OGL_functions_loaded());
    EXPECT_NE(gl_functions.glDrawArrays, nullptr);
    EXPECT_NE(gl_functions.glGetUniformBlockIndex, nullptr);  // 3.1
    EXPECT_NE(gl_functions.glVertexAttribDivisor, nullptr);   // 3.3
    EXPECT_EQ(gl_functions.glDebugMessageCallback, nullptr);
    // Unloading must clear the pointers as well as the loaded flag, and it leaves no placeholder
    // addresses in the shared table for a later test to call.
    OGL_unload_functions();
    EXPECT_FALSE(OGL_functions_loaded());
    EXPECT_EQ(gl_functions.glDrawArrays, nullptr);
}

}  // namespace
