// Start-up with fake records. Start-up locks the settings and counts registrations for the whole process: every case
// runs in a fresh process of its own, however the program is run.
#include "framework/runtime/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/api/settings_calls.h"
#include "framework/runtime/frame_loop.h"
#include "tests/framework/runtime/startup/fake_records.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace ostrel;
using fakes::Log;
using kelvane_test::in_a_fresh_process;

// Shared fixture for the cases below, which set process-wide hooks and factories, call
// fakes::start(), then check globals, the fakes' journal and the captured log lines. Hooks must be
// in place before start(), because settings() runs inside it.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::use_headless_drivers();
        // Several cases expect an exact number of journal entries, so notes left from before the
        // case would break the counts.
        fakes::journal().clear();
    }
    void TearDown() override {
        // Some cases call ostrel_quit() themselves and one start is expected to fail, so shutdown
        // runs only while the framework still counts as initialized.
        if (is_initialized()) ostrel_quit();
        // The hook is global, and settings() skips an empty one, so clearing it gives the next
        // start a sketch without settings.
        fakes::on_settings = nullptr;
    }
};

TEST_F(Startup, SketchWithoutSettingsRunsHeadlessWithTheTwoStandardRecords) {
    in_a_fresh_process([&] {
        Log log;
        std::vector<std::string> received;
        // The lambda writes to a local by reference, so the global hook has to be emptied again
        // before `received` goes out of scope.
        fakes::on_arguments = [&](const std::vector<std::string>& a) { received = a; };
        // start() puts "sketch" in front as argv[0]. The comparison below expects just the two
        // arguments, so the program name must not reach arguments().
        ASSERT_EQ(fakes::start({"--one", "two"}), 0);
        fakes::on_arguments = nullptr;

        EXPECT_EQ(received, (std::vector<std::string>{"--one", "two"}));
        // Order matters here: libraries come first and HID events second, and each id equals the
        // record's index in the list.
        ASSERT_EQ(subsystems.size(), 2u);
        EXPECT_EQ(subsystems[0], subsystem_libraries);
        EXPECT_EQ(subsystems[1], subsystem_hid_events);
        EXPECT_EQ(subsystem_libraries->id, 0);
        EXPECT_EQ(subsystem_hid_events->id, 1);
        // No settings hook is installed, so neither size() nor audio() is called. That leaves both
        // parts disabled and `g` and `audio_device` null.
        EXPECT_TRUE(Log::contains(log.console_lines, "graphics disabled."));
        EXPECT_TRUE(Log::contains(log.console_lines, "audio disabled."));
        EXPECT_FALSE(Log::contains(log.console_lines, "VIDEO CAPABILITIES"));
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(audio_device, nullptr);
        EXPECT_TRUE(is_initialized());
        EXPECT_TRUE(config.locked);
    });
}

TEST_F(Startup, SettersAfterTheLockWarnAndChangeNothing) {
    in_a_fresh_process([&] {
        Log log;
        ASSERT_EQ(fakes::start(), 0);
        config.fullscreen(true);
        // is_set staying false shows that the late call was dropped entirely, not stored for
        // later.
        EXPECT_FALSE(config.fullscreen.is_set);
        EXPECT_TRUE(Log::contains(
            log.warnings, "OstrelSettings: 'fullscreen' cannot be changed after initialization :: call ignored."));
    });
}

TEST_F(Startup, SwitchedOffStandardRecordsAreNotCreated) {
    in_a_fresh_process([&] {
        Log log;
        // settings() runs before the standard records are created, so switching them off here
        // keeps the list empty.
        fakes::on_settings = [] {
            config.enable_libraries(false);
            config.enable_events(false);
        };
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_TRUE(subsystems.empty());
        EXPECT_TRUE(Log::contains(log.console_lines, "libraries disabled."));
        EXPECT_TRUE(Log::contains(log.console_lines, "HID events disabled."));
    });
}

// How the renderer id, a record placed by the sketch and the factory hook choose the graphics record.
struct RendererCase {
    // GoogleTest finds this friend by argument lookup and prints the label when a case fails,
    // instead of the raw bytes of the struct.
    friend void PrintTo(const RendererCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    int renderer;
    bool sketch_record;
    bool hook;
    const char* expected_line;  // console, warning or error
    // Expected ownership. False also means that the case itself has to delete the record after
    // shutdown.
    bool framework_owned;
};

// Startup supplies SetUp and TearDown, and the parameter interface adds GetParam().
class RendererChoice : public Startup, public ::testing::WithParamInterface<RendererCase> {};

// Leaves a note on each call, so the case can tell whether the factory was really asked for a
// record.
ostrel::Subsystem* hook_record() {
    fakes::note("hook");
    return fakes::new_graphics_record();
}

TEST_P(RendererChoice, PicksTheRecordAndOwnership) {
    in_a_fresh_process([&] {
        const RendererCase& c = GetParam();
        Log log;
        // Static storage lets the captureless settings lambda below read the value.
        static int chosen_renderer;
        chosen_renderer = c.renderer;
        Subsystem* placed = c.sketch_record ? fakes::new_graphics_record() : nullptr;
        subsystem_graphics = placed;
        if (c.hook) create_subsystem_graphics = hook_record;
        fakes::on_settings = [] { size(640, 480, chosen_renderer); };
        ASSERT_EQ(fakes::start(), 0);

        // The expected line may arrive at any of three levels depending on the row, so the
        // captured lists are joined before the search.
        std::vector<std::string> all = log.console_lines;
        all.insert(all.end(), log.warnings.begin(), log.warnings.end());
        all.insert(all.end(), log.errors.begin(), log.errors.end());
        EXPECT_TRUE(Log::contains(all, c.expected_line)) << c.label;
        ASSERT_NE(subsystem_graphics, nullptr);
        // The graphics record goes in front of the standard records.
        EXPECT_EQ(subsystems.front(), subsystem_graphics);
        EXPECT_EQ(framework_created_subsystems().graphics, c.framework_owned);
        if (c.sketch_record) {
            EXPECT_EQ(subsystem_graphics, placed);
        }
        // A record placed by the sketch beats the hook. The "sketch" row sets both and expects 0
        // calls; the other four rows, including the unusable ids 181 and 183, expect exactly 1.
        EXPECT_EQ(fakes::entries_with("hook").size(), c.hook && !c.sketch_record ? 1u : 0u);
        // The main graphics is made offscreen and its size becomes the sketch's size.
        EXPECT_EQ(fakes::entries_with("gfx.create_native_graphics offscreen").size(), 1u);
        ASSERT_NE(g, nullptr);
        // size() asked for 640 by 480, so reading 320 by 200 shows that the request was replaced
        // by the size of the graphics made by the fake record.
        EXPECT_FLOAT_EQ(width, 320.0f);
        EXPECT_FLOAT_EQ(height, 200.0f);
        // Shutdown does not free a record the sketch owns. Quit has to come before the delete,
        // while the record is still registered; TearDown then finds nothing left to quit.
        if (!c.framework_owned) {
            ostrel_quit();
            delete placed;
        }
    });
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ids, RendererChoice,
    ::testing::Values(
        RendererCase{"hook", -1, false, true, "creating graphics subsystem with callback.", true},
        RendererCase{"sketch", -1, true, true, "client provided graphics subsystem ( including `size()` ).", false},
        RendererCase{"r181", 181, false, true, "RENDERER_OPENGL_2_0 requires `OPENGL_2_0` to be defined", true},
        RendererCase{"r183", 183, false, true, "; falling back to the compiled-in default renderer.", true},
        RendererCase{"custom", 190, false, true, "using custom renderer: 190", true}),
    [](const auto& info) { return std::string(info.param.label); });

// Renderer 180 and the default both make the OpenGL 3.3 record; without an OpenGL driver (SDL's dummy video)
// its window cannot open and the program goes on without graphics.
class OpenGLRecord : public Startup, public ::testing::WithParamInterface<int> {};

TEST_P(OpenGLRecord, IsMadeAndAFailedStartLeavesNoGraphics) {
    in_a_fresh_process([&] {
        Log log;
        static int chosen_renderer;
        chosen_renderer = GetParam();
        // Made for both parameters but handed over only for 180. With -1 nothing is placed and no
        // hook is set, which leaves the built-in default.
        Subsystem* placed = fakes::new_graphics_record();
        if (chosen_renderer == 180) subsystem_graphics = placed;  // the renderer id wins over the sketch's record
        fakes::on_settings = [] { size(640, 480, chosen_renderer); };
        ASSERT_EQ(fakes::start(), 0);
        ASSERT_NE(subsystem_graphics, nullptr);
        EXPECT_STREQ(subsystem_graphics->name(), "OpenGL 3.3 core");
        EXPECT_EQ(subsystem_graphics->get_renderer(), 180);
        // True even when the sketch had placed a record, because the one now in use was made by
        // the framework in its place.
        EXPECT_TRUE(framework_created_subsystems().graphics);
        EXPECT_TRUE(Log::contains(log.errors, "Couldn't create window: "));
        EXPECT_TRUE(Log::contains(log.warnings, "couldn't initialize subsystem."));
        // A window that cannot open is not fatal: start() returned 0 and the record stays
        // registered, so its calls must cope without a window or context, as the next two checks
        // require.
        EXPECT_EQ(g, nullptr);
        EXPECT_FALSE(subsystem_graphics->frame_pacing(60.0f));
        EXPECT_EQ(subsystem_graphics->get_context(), nullptr);
        ostrel_quit();
        delete placed;  // still the sketch's: shutdown left it alone
    });
}

INSTANTIATE_TEST_SUITE_P(Renderers, OpenGLRecord, ::testing::Values(-1, 180));

TEST_F(Startup, SdlRendererTurnsOffscreenDrawingOff) {
    in_a_fresh_process([&] {
        Log log;
        // Replaces the built-in factory for this renderer, so the choice can be tested with a fake
        // record.
        builtin_backends().graphics_sdl_2d = [] { return fakes::new_graphics_record(); };
        fakes::on_settings = [] { size(640, 480, RENDERER_SDL_2D); };
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_TRUE(Log::contains(log.warnings,
                                  "RENDERER_SDL_2D: rendering main graphics to buffer is not supported, disabling."));
        // The sketch did not touch this setting, so is_set being true shows that start-up wrote
        // the value itself.
        EXPECT_TRUE(config.render_to_offscreen.is_set);
        EXPECT_FALSE(config.render_to_offscreen.value);
        // "direct" is the counterpart of the "offscreen" entry expected in RendererChoice.
        EXPECT_EQ(fakes::entries_with("gfx.create_native_graphics direct").size(), 1u);
    });
}

TEST_F(Startup, RendererProfileIdsApplyTheirProfileToTheMainGraphics) {
    in_a_fresh_process([&] {
        create_subsystem_graphics = [] { return fakes::new_graphics_record(); };
        fakes::on_settings = [] { size(640, 480, RENDERER_PROFILE_2D); };
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_EQ(fakes::render_modes(g), "145 80 97");
        // The same hint must reach both the record and the main graphics. Whole lists are
        // compared, so a repeated hint fails as well.
        EXPECT_EQ(fakes::entries_with("gfx.hint"), std::vector<std::string>{"gfx.hint 160"});
        EXPECT_EQ(fakes::entries_with("g.hint"), std::vector<std::string>{"g.hint 160"});
    });
}

TEST_F(Startup, UnknownSizeBecomesTheDisplaySizeBeforeTheRecordsInit) {
    in_a_fresh_process([&] {
        static float width_at_init = 0;
        create_subsystem_graphics = [] {
            Subsystem* s = fakes::new_graphics_record({.video = true});
            // Replaces init to capture `width` at that moment. Reading it after start() would be
            // too late, since the main graphics' size overwrites it.
            s->init = [] {
                width_at_init = width;
                return true;
            };
            return s;
        };
        fakes::on_settings = [] { size(-1, -1); };
        ASSERT_EQ(fakes::start(), 0);
        // Without this check the next one could pass as 0 equal to 0, because width_at_init starts
        // at 0.
        EXPECT_GT(display_width, 0);
        EXPECT_EQ(width_at_init, static_cast<float>(display_width));
    });
}

TEST_F(Startup, HeadlessAudioIsForcedOntoItsOwnThread) {
    in_a_fresh_process([&] {
        Log log;
        create_subsystem_audio = [] { return fakes::new_audio_record(); };
        // There is no size() call, and that is what makes the run headless. The journal must show
        // a threaded device despite the request.
        fakes::on_settings = [] { audio(0, 2, 48000, 512, -1, -1, false); };
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_TRUE(Log::contains(log.warnings, "headless mode forces audio onto a dedicated thread"));
        EXPECT_EQ(fakes::entries_with("audio.create_audio"), std::vector<std::string>{"audio.create_audio threaded"});
        ASSERT_NE(audio_device, nullptr);
        EXPECT_EQ(audio_device->output_channels, 2);
        // With no graphics record, audio takes the front place, ahead of the standard records.
        EXPECT_EQ(subsystems.front(), subsystem_audio);
    });
}

// A failing SDL back end: only graphics ends start-up.
struct BackendFailure {
    friend void PrintTo(const BackendFailure& c, std::ostream* os) { *os << c.label; }
    const char* label;
    const char* variable;
    // Whether the sketch calls size(), and so whether start-up needs graphics at all.
    bool graphics;
    // Compared only as zero or nonzero, so the exact error code is not fixed by the test.
    int expected_result;
    const char* expected_error;
};

class BackendFailures : public Startup, public ::testing::WithParamInterface<BackendFailure> {};

TEST_P(BackendFailures, AreReportedAndOnlyGraphicsAbort) {
    in_a_fresh_process([&] {
        const BackendFailure& c = GetParam();
        // Must be set before start(), because SDL picks its driver when the subsystem is
        // initialised. The final 1 overwrites a value already in the environment.
        setenv(c.variable, "no-such-driver", 1);
        Log log;
        static bool graphics;
        graphics = c.graphics;
        // Both factories are installed in both rows. In the audio row size() is not called, so
        // start-up goes on without graphics and returns 0.
        create_subsystem_graphics = [] { return fakes::new_graphics_record({.video = true}); };
        create_subsystem_audio = [] { return fakes::new_audio_record({.audio = true}); };
        fakes::on_settings = [] {
            if (graphics) size(100, 100);
            audio(0, 2, 48000, 512, -1, -1, true);
        };
        const int result = fakes::start();
        EXPECT_EQ(result != 0, c.expected_result != 0);
        EXPECT_TRUE(Log::contains(log.errors, c.expected_error));
        EXPECT_TRUE(Log::contains(log.errors, "couldn't initialize platform backend"));
        // An aborted start must stop before the graphics record's own init runs.
        if (result != 0) {
            EXPECT_TRUE(fakes::entries_with("gfx.init").empty());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Drivers, BackendFailures,
                         ::testing::Values(BackendFailure{"graphics", "SDL_VIDEO_DRIVER", true, 1, "@(Fake Graphics)"},
                                           BackendFailure{"audio", "SDL_AUDIO_DRIVER", false, 0, "@(Fake Audio)"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Startup, RecordWhoseInitFailsIsReportedAndStartupGoesOn) {
    in_a_fresh_process([&] {
        Log log;
        create_subsystem_graphics = [] {
            Subsystem* s = fakes::new_graphics_record();
            // Unlike a failing back end, a record's own init returning false gives just a warning.
            // The setup_pre entry below shows that the record still receives later calls.
            s->init = [] { return false; };
            return s;
        };
        fakes::on_settings = [] { size(100, 100); };
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_TRUE(Log::contains(log.warnings, "couldn't initialize subsystem."));
        EXPECT_EQ(fakes::entries_with("gfx.setup_pre").size(), 1u);
    });
}

TEST_F(Startup, AllAtOnceModeInitialisesSdlOnce) {
    in_a_fresh_process([&] {
        Log log;
        // Has to change before start(), which reads it to choose between one round of
        // initialisation and a separate one for client-side records.
        initialize_client_side_subsystems_deferred = false;
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_TRUE(Log::contains(log.console_lines, "initializing all subsystems at once."));
        EXPECT_FALSE(Log::contains(log.console_lines, "(client-side subsystems)"));
    });
}

struct ShapedCase {
    friend void PrintTo(const ShapedCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    // When false, the sketch leaves borderless alone and borderless_value is not used.
    bool set_borderless;
    bool borderless_value;
    bool expect_warning;
    bool expected_borderless;
};

class ShapedWindow : public Startup, public ::testing::WithParamInterface<ShapedCase> {};

TEST_P(ShapedWindow, ForcesBorderlessUnlessTheSketchChose) {
    in_a_fresh_process([&] {
        const ShapedCase& c = GetParam();
        // A static copy, so that the captureless settings lambda can read the row.
        static ShapedCase current;
        current = c;
        Log log;
        fakes::on_settings = [] {
            config.shaped_window(true);
            if (current.set_borderless) config.borderless(current.borderless_value);
        };
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_EQ(Log::contains(log.warnings, "shaped_window + explicit borderless(false)"), c.expect_warning);
        // Holds for the "unset" row too, where start-up sets the value on the sketch's behalf.
        EXPECT_TRUE(config.borderless.is_set);
        EXPECT_EQ(config.borderless.value, c.expected_borderless);
    });
}

// Unset is forced to true without a warning, an explicit false is kept but warned about, and an
// explicit true passes quietly.
INSTANTIATE_TEST_SUITE_P(Borderless, ShapedWindow,
                         ::testing::Values(ShapedCase{"unset", false, false, false, true},
                                           ShapedCase{"explicit_false", true, false, true, false},
                                           ShapedCase{"explicit_true", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The pixel mirror is the main graphics' own array at density 1 and an owned array of logical pixels above.
class PixelMirror : public Startup, public ::testing::WithParamInterface<float> {};

TEST_P(PixelMirror, FollowsTheDensity) {
    in_a_fresh_process([&] {
        // The density has to be chosen before start(), during which the main graphics is created.
        fakes::next_density() = static_cast<int>(GetParam());
        create_subsystem_graphics = [] { return fakes::new_graphics_record(); };
        fakes::on_settings = [] { size(320, 200); };
        ASSERT_EQ(fakes::start(), 0);
        fakes::FakeGraphics* main = fakes::created_graphics();
        ASSERT_NE(main, nullptr);
        ASSERT_NE(pixels, nullptr);
        // 320 * 200 = 64000 at both densities: the mirror counts logical pixels, so density 2 does
        // not enlarge it.
        EXPECT_EQ(pixels_length, 320u * 200u);
        if (GetParam() < 2) {
            EXPECT_FALSE(pixel_mirror_owned());
            EXPECT_EQ(pixels, main->pixels);
        } else {
            EXPECT_TRUE(pixel_mirror_owned());
            EXPECT_NE(pixels, main->pixels);
            // The owned array must start zeroed. ASSERT stops at the first bad pixel instead of
            // reporting up to 64000 failures.
            for (size_t i = 0; i < pixels_length; ++i) ASSERT_EQ(pixels[i], 0u);
        }
        // A new size re-binds the mirror; without `g` it is emptied.
        main->width = 10;
        main->height = 5;
        // The mirror does not follow a size change by itself; this call picks up the new 10 * 5 =
        // 50 pixels.
        reallocate_pixel_buffers();
        EXPECT_EQ(pixels_length, 50u);
        // Kept so that `g` can be put back before the case ends and shutdown finds the main
        // graphics again.
        PGraphics* saved = g;
        g = nullptr;
        reallocate_pixel_buffers();
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(pixels_length, 0u);
        g = saved;
    });
}

// 1.0f takes the shared-array branch and 2.0f the owned one.
INSTANTIATE_TEST_SUITE_P(Densities, PixelMirror, ::testing::Values(1.0f, 2.0f));

}  // namespace
