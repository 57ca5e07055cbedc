// The SDL 2D graphics subsystem on SDL's dummy video driver (a window and a software renderer without a display),
// with the densities and displays Xvfb cannot have made up through the SDL seam.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/pimage.h"
#include "framework/graphics/sdl2d/pgraphics_sdl2d.h"
#include "framework/graphics/sdl2d/subsystem_graphics_sdl2d.h"
#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "tests/support/log_capture.h"

namespace {

using namespace ostrel;

// `scale` is compared only in rows where `logical` is false. The 1.0f in the two logical rows is
// never looked at.
struct PresentationCase {
    bool high_pixel_density;
    float density;
    bool logical;
    float scale;
};

TEST(SdlPresentation, LogicalSizeOnlyForHighDensityAllowed) {
    const PresentationCase cases[] = {
        {true, 2.0f, true, 1.0f},   {true, 1.5f, true, 1.0f},   {true, 1.0f, false, 1.0f},
        {false, 2.0f, false, 2.0f}, {false, 1.0f, false, 1.0f},
    };
    for (const PresentationCase& c : cases) {
        const SDL2DPresentation p = choose_presentation(c.high_pixel_density, c.density);
        EXPECT_EQ(p.logical, c.logical) << c.high_pixel_density << " " << c.density;
        if (!p.logical) {
            EXPECT_EQ(p.scale, c.scale) << c.high_pixel_density << " " << c.density;
        }
    }
}

// What the fakes saw and answer.
struct Seen {
    // The density fake reads this at the moment of the call, so a case has to set it before
    // start().
    float density = 1.0f;
    int display_count = 1;
    std::vector<std::string> calls;
};
// The fakes are lambdas without captures, so what they share with the cases has to live at
// namespace scope. SetUp puts the defaults back, which keeps one case's calls out of the next.
Seen seen;

class SdlSubsystem : public LogCapture {
protected:
    std::unique_ptr<Subsystem> record{ostrel_create_subsystem_graphics_sdl2d()};

    void SetUp() override {
        LogCapture::SetUp();
        // SDL picks its video driver when video is initialised, so this comes before
        // platform_init. The last argument makes it replace a driver already named in the
        // environment.
        setenv("SDL_VIDEO_DRIVER", "dummy", 1);
        ASSERT_TRUE(backend::platform_init({.video = true}));
        // Set again for every case, because a resize event writes its new size into these two
        // values.
        width = 400.0f;
        height = 300.0f;
        seen = Seen{};
        backend::SdlCalls& sdl = backend::sdl_calls();
        sdl.GetWindowPixelDensity = [](SDL_Window*) { return seen.density; };
        // Unlike the density fake, this one and the scale fake note the call and then pass it on,
        // so the real renderer still changes state.
        sdl.SetRenderLogicalPresentation = [](SDL_Renderer* r, int w, int h, SDL_RendererLogicalPresentation mode) {
            seen.calls.push_back("logical " + std::to_string(w) + "x" + std::to_string(h) +
                                 (mode == SDL_LOGICAL_PRESENTATION_STRETCH ? " stretch" : " other"));
            return SDL_SetRenderLogicalPresentation(r, w, h, mode);
        };
        sdl.SetRenderScale = [](SDL_Renderer* r, float x, float y) {
            // std::to_string prints six decimals, which is why the expected calls read "scale
            // 2.000000 2.000000".
            seen.calls.push_back("scale " + std::to_string(x) + " " + std::to_string(y));
            return SDL_SetRenderScale(r, x, y);
        };
        // Stands in for a call whose result the caller releases with SDL_free, so the array has to
        // come from SDL's allocator. The extra zeroed element is the terminator: three displays
        // give 101, 102, 103, 0.
        sdl.GetDisplays = [](int* count) {
            *count = seen.display_count;
            auto* ids = static_cast<SDL_DisplayID*>(
                SDL_calloc(static_cast<size_t>(seen.display_count) + 1, sizeof(SDL_DisplayID)));
            for (int i = 0; i < seen.display_count; ++i) ids[i] = static_cast<SDL_DisplayID>(101 + i);
            return ids;
        };
    }
    void TearDown() override {
        // Runs while the video platform is still up and the fakes are still in place. Cases that
        // have already called shutdown get a second call here, so the slot has to bear being
        // repeated.
        if (record->shutdown != nullptr) record->shutdown();
        // The settings are the process's: the next case's window would take them.
        config.high_pixel_density.is_set = config.display_index.is_set = false;
        backend::reset_sdl_calls();
        backend::platform_quit();
        LogCapture::TearDown();
    }
    // init, the main graphics and setup_pre, as start-up runs them.
    void start() {
        // A failed ASSERT leaves only this helper and not the case that called it, so a case that
        // depends on `g` has to check it itself.
        ASSERT_TRUE(record->init());
        // `g` has to be in place before setup_pre, which is the step that gives the graphics its
        // size.
        g = record->create_native_graphics(false);
        record->setup_pre();
    }
};

TEST_F(SdlSubsystem, RecordSlots) {
    EXPECT_STREQ(record->name(), "SDL 2D");
    EXPECT_EQ(record->get_renderer(), 184);
    EXPECT_EQ(record->frame_pacing, nullptr);
    const SubsystemCapabilities flags = record->get_flags();
    EXPECT_TRUE(flags.video);
    EXPECT_FALSE(flags.audio || flags.events || flags.gamepad || flags.camera);
    EXPECT_EQ(record->get_context(), nullptr);
}

// The window has the flags of the window settings, and none of an OpenGL window: SDL picks the render driver.
TEST_F(SdlSubsystem, TheWindowHasTheSettingsFlagsAndIsNoOpenGLWindow) {
    // Static because the replacement below has no captures and could not reach a local variable.
    static SDL_WindowFlags asked = 0;
    backend::sdl_calls().CreateWindowAndRenderer = [](const char* title, int w, int h, SDL_WindowFlags flags,
                                                      SDL_Window** window, SDL_Renderer** renderer) {
        asked = flags;
        // The real window is still made, so init carries on as it normally would.
        return SDL_CreateWindowAndRenderer(title, w, h, flags, window, renderer);
    };
    config.resizable(true);
    config.always_on_top(true);
    const bool created = record->init();
    // TearDown clears only the density and display settings, so these two are cleared here. It
    // happens before the ASSERT, which would otherwise leave the case with them still set.
    config.resizable.is_set = config.always_on_top.is_set = false;
    ASSERT_TRUE(created);
    // Compares the whole mask, so one extra flag fails as surely as a missing one. High pixel
    // density is expected without being asked for: it is on unless a case turns it off.
    EXPECT_EQ(asked, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY |
                         SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS);
}

// From start to shutdown: the main graphics sized and marked, a resize (delivered twice) carried to the sketch's
// size and the graphics with the cache kept, and an offscreen graphics the sketch deletes after shutdown, which
// must then touch nothing of SDL's.
TEST_F(SdlSubsystem, StartResizeAndShutdown) {
    start();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(record->get_context(), nullptr);
    // The context is the renderer itself, and the native window has to be the one that renderer
    // draws to.
    EXPECT_EQ(backend::get_native_window(), SDL_GetRenderWindow(static_cast<SDL_Renderer*>(record->get_context())));
    auto* main_graphics = dynamic_cast<PGraphicsSDL2D*>(g);
    ASSERT_NE(main_graphics, nullptr);
    EXPECT_EQ(main_graphics->renderer_name(), "PGraphicsSDL2D");
    EXPECT_TRUE(main_graphics->is_main_graphics);
    EXPECT_EQ(g->width, 400.0f);
    EXPECT_EQ(g->height, 300.0f);
    EXPECT_EQ(seen.calls, std::vector<std::string>{"scale 1.000000 1.000000"});
    EXPECT_TRUE(warnings.empty());

    PGraphics* layer = record->create_native_graphics(true);
    layer->init(nullptr, 50, 40, false);
    PImage image(4, 4);
    // Drawing happens between draw_pre and draw_post, as in a frame. Drawing the image is what
    // uploads it and gives it the texture id read below.
    record->draw_pre();
    g->image(&image, 0.0f, 0.0f);
    g->image(layer, 10.0f, 10.0f);
    record->draw_post();
    const int image_id = image.texture_id;
    ASSERT_TRUE(main_graphics->texture_cache->holds(image_id));

    OstrelEvent resize{};
    resize.type = EVENT_WINDOW_RESIZED;
    resize.window_size = {800, 600};
    // Drops the start-up scale call, so that the count of two below covers the resize alone.
    seen.calls.clear();
    // The same event goes through both entry points. The second delivery must leave the sizes at
    // 800 x 600 and the cached texture in place.
    record->event(&resize);
    record->event_in_update_loop(&resize);
    EXPECT_EQ(width, 800.0f);
    EXPECT_EQ(height, 600.0f);
    EXPECT_EQ(g->width, 800.0f);
    EXPECT_EQ(g->height, 600.0f);
    EXPECT_EQ(seen.calls.size(), 2u);
    EXPECT_TRUE(main_graphics->texture_cache->holds(image_id));

    record->shutdown();
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(record->get_context(), nullptr);
    EXPECT_EQ(backend::get_native_window(), nullptr);
    // With the renderer gone, both slots have to return without drawing.
    record->draw_pre();
    record->draw_post();
    // Failing SDL calls leave a message behind. Clearing it first means that any text found
    // afterwards came from deleting the layer, whose renderer no longer exists.
    SDL_ClearError();
    delete layer;
    EXPECT_STREQ(SDL_GetError(), "");
}

struct DensityCase {
    // GoogleTest finds this through the argument's type and prints the label in place of the raw
    // bytes of the struct.
    friend void PrintTo(const DensityCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    float reported;
    bool high_pixel_density;
    const char* call;
    int graphics_density;
    const char* warning;  // empty: none
};

class SdlDensity : public SdlSubsystem, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(SdlDensity, PresentationAndGraphicsDensity) {
    const DensityCase& c = GetParam();
    seen.density = c.reported;
    // Rows with true leave the setting alone and so also test its default.
    if (!c.high_pixel_density) config.high_pixel_density(false);
    start();
    // Comparing the whole list demands exactly one presentation call during start-up, not merely
    // that the right one is among them.
    EXPECT_EQ(seen.calls, std::vector<std::string>{c.call});
    EXPECT_EQ(g->pixel_density, c.graphics_density);
    // The sketch's width stays 400 whatever the density; only the graphics' own density changes.
    EXPECT_EQ(g->width, 400.0f);
    if (*c.warning == '\0') {
        EXPECT_TRUE(warnings.empty());
    } else {
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    }
}

// A density of 1.5 still gets the logical presentation, but the graphics works at 1. A reported 0
// is replaced by 1.0 with a warning, and so ends in the plain scale call.
INSTANTIATE_TEST_SUITE_P(Densities, SdlDensity,
                         ::testing::Values(DensityCase{"two", 2.0f, true, "logical 400x300 stretch", 2, ""},
                                           DensityCase{"two_without_high_density", 2.0f, false,
                                                       "scale 2.000000 2.000000", 2, ""},
                                           DensityCase{"one_and_a_half", 1.5f, true, "logical 400x300 stretch", 1, ""},
                                           DensityCase{"none", 0.0f, true, "scale 1.000000 1.000000", 1,
                                                       "failed to get valid pixel density: 0 defaulting to 1.0"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SdlSubsystem, ADensityOfTwoFollowsResizes) {
    seen.density = 2.0f;
    start();
    OstrelEvent resize{};
    resize.type = EVENT_WINDOW_RESIZED;
    resize.window_size = {800, 600};
    record->event(&resize);
    // Only the last call matters here: the logical size has to follow the window from 400x300 to
    // 800x600.
    EXPECT_EQ(seen.calls.back(), "logical 800x600 stretch");
}

struct DisplayCase {
    friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << "index " << c.index; }
    int index;
    const char* error;  // empty: none
};

class SdlDisplays : public SdlSubsystem, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(SdlDisplays, TheWindowGoesOnTheChosenOfThreeDisplays) {
    seen.display_count = 3;
    config.display_index(GetParam().index);
    // An index out of range must not make init fail; it logs the error and goes on with the
    // default display.
    ASSERT_TRUE(record->init());
    if (*GetParam().error == '\0') {
        EXPECT_TRUE(errors.empty());
    } else {
        EXPECT_EQ(errors, std::vector<std::string>{GetParam().error});
    }
}

// Indices count from zero, so with three displays 2 is the last valid one and 3 the first beyond
// the end.
INSTANTIATE_TEST_SUITE_P(
    Indices, SdlDisplays,
    ::testing::Values(DisplayCase{2, ""},
                      DisplayCase{3,
                                  "display index '3' out of range. 3 displays are available. using default display."}),
    [](const auto& info) { return "index_" + std::to_string(info.param.index); });

TEST_F(SdlSubsystem, WithoutAWindowEverySlotStandsStill) {
    backend::sdl_calls().CreateWindowAndRenderer = [](const char*, int, int, SDL_WindowFlags, SDL_Window** w,
                                                      SDL_Renderer** r) {
        *w = nullptr;
        *r = nullptr;
        return false;
    };
    EXPECT_FALSE(record->init());
    EXPECT_EQ(record->get_context(), nullptr);
    // A graphics is made even though init failed, so the calls that follow run on a real object
    // with no renderer behind it.
    g = record->create_native_graphics(false);
    record->setup_pre();
    record->draw_pre();
    g->background(255.0f);
    record->draw_post();
    EXPECT_EQ(g->width, 0.0f);  // setup_pre did nothing
    record->shutdown();
    // Shutdown has to clear `g` even when no window was ever opened.
    EXPECT_EQ(g, nullptr);
}

}  // namespace
