// The settings calls before, during and after start-up. Start-up locks the settings: every case runs in a fresh
// process of its own, however the program is run.
#include "framework/api/settings_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/api/image_files.h"
#include "framework/runtime/frame_loop.h"
#include "tests/framework/runtime/startup/fake_records.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace ostrel;
using fakes::entries_with;
using fakes::Log;
using kelvane_test::in_a_fresh_process;

// Shared by all cases here. A case that needs a running framework calls `start_with_records()`
// itself, so others can test the calls before start-up.
class SettingsCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // Must precede start-up, because SDL reads the driver variables when it initializes.
        fakes::use_headless_drivers();
        fakes::journal().clear();
    }
    void TearDown() override {
        // Several cases never start the framework, so quitting depends on whether it was
        // initialized.
        if (is_initialized()) ostrel_quit();
        fakes::on_settings = nullptr;
    }
    // Start-up with fake graphics and audio records.
    static void start_with_records() {
        create_subsystem_graphics = [] { return fakes::new_graphics_record(); };
        create_subsystem_audio = [] { return fakes::new_audio_record(); };
        // The hook runs inside `settings()`, where both calls are still accepted. Later cases rely
        // on these numbers, such as 48000 and 512 in the audio getters.
        fakes::on_settings = [] {
            size(320, 200);
            audio(0, 2, 48000, 512, -1, -1, true);
        };
        ASSERT_EQ(fakes::start(), 0);
        // Drops what start-up journaled, so a case sees only the entries its own calls cause.
        fakes::journal().clear();
    }
};

TEST_F(SettingsCalls, SizeAndAudioOnlyActBeforeStartupEnds) {
    in_a_fresh_process([&] {
        Log log;
        size(800, 600, RENDERER_OPENGL_3_3);
        EXPECT_FLOAT_EQ(width, 800.0f);
        EXPECT_FLOAT_EQ(height, 600.0f);
        EXPECT_EQ(renderer, 180);
        EXPECT_TRUE(config.enable_graphics.value);
        EXPECT_TRUE(log.warnings.empty());

        // This case installs no fake records, so graphics are switched off again before start-up;
        // `size()` had switched them on.
        config.enable_graphics(false);
        ASSERT_EQ(fakes::start(), 0);
        // A copy, so that a change made by the late `audio()` call would show in the comparison.
        const AudioUnitInfo before = audio_unit_info;
        size(10, 10);
        audio(1, 1, 22050, 64, -1, -1, false);
        EXPECT_FLOAT_EQ(width, 800.0f);
        EXPECT_EQ(audio_unit_info.sample_rate, before.sample_rate);
        // The whole list is compared: one warning for each late call, in call order.
        EXPECT_EQ(log.warnings, (std::vector<std::string>{"`size()` must be called before or within `settings()`.",
                                                          "`audio()` must be called before or within `settings()`."}));
    });
}

TEST_F(SettingsCalls, HeadlessProfileOverridesSizeAndTheLastCallWins) {
    in_a_fresh_process([&] {
        Log log;
        const double rate_before = frame_duration();
        size(640, 480);
        profile(HEADLESS);
        EXPECT_TRUE(Log::contains(
            log.warnings, "'profile' :: 'profile(HEADLESS)' overrides 'size()' :: graphics disabled ( last-wins )."));
        EXPECT_FALSE(config.enable_graphics.value);
        EXPECT_FALSE(config.enable_events.value);
        EXPECT_DOUBLE_EQ(frame_duration(), 1.0);
        // Proves that the 1.0 came from the profile and was not the duration already in force.
        EXPECT_NE(rate_before, 1.0);
        // The reverse order: a later `size()` switches graphics back on after the headless profile
        // had disabled them.
        size(640, 480);
        EXPECT_TRUE(config.enable_graphics.value);

        config.locked = true;
        log.warnings.clear();
        // Two refused calls but a single expected line, so this warning is given once, unlike the
        // setters of a locked record.
        profile(HEADLESS);
        profile(HEADLESS);
        EXPECT_EQ(log.warnings,
                  std::vector<std::string>{
                      "'profile' :: 'profile(HEADLESS)' must be called in 'settings()' :: call ignored."});
        EXPECT_TRUE(config.enable_graphics.value);
    });
}

TEST_F(SettingsCalls, ProfilesNeedTheMainGraphics) {
    in_a_fresh_process([&] {
        Log log;
        // There is no main graphics yet. Both calls are refused, and together they produce one
        // warning.
        profile(PROFILE_2D);
        profile(PROFILE_3D);
        EXPECT_EQ(log.warnings,
                  std::vector<std::string>{
                      "'profile' :: use 'profile' only in 'setup()' or 'draw()' ( not in 'settings()' )."});
        start_with_records();
        profile(PROFILE_3D);
        profile(7);  // not a profile: nothing
        // Render, stroke and point mode as left by `PROFILE_3D`; the unknown profile 7 after it
        // must not disturb them.
        EXPECT_EQ(fakes::render_modes(g), "144 83 98");
        // The hint goes to every record that takes hints and to the main graphics.
        EXPECT_EQ(entries_with("gfx.hint"), std::vector<std::string>{"gfx.hint 162"});
        // Exactly one entry also shows that profile 7 sent no hint of its own.
        EXPECT_EQ(entries_with("g.hint"), std::vector<std::string>{"g.hint 162"});
    });
}

// One row of the table below: the arguments for `createGraphics()` and the outcome expected from
// them.
struct CreateCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* label;
    int width;
    int height;
    int renderer;
    bool with_filename;
    bool expect_graphics;
    // An empty text is a check too: the case then demands that no warning at all was logged.
    const char* expected_warning;  // "" for none
    const char* expected_error;    // "" for none
    // gtest finds this through the argument's type and prints the label instead of the raw bytes
    // of the struct.
    friend void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.label; }
};

class CreateGraphics : public SettingsCalls, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateGraphics, MakesOrRefuses) {
    in_a_fresh_process([&] {
        const CreateCase& c = GetParam();
        // Start-up comes before the `Log`, so its own messages cannot upset the checks for empty
        // lists.
        start_with_records();
        Log log;
        PGraphics* made = c.with_filename ? createGraphics(c.width, c.height, c.renderer, std::string("out.file"))
                                          : createGraphics(c.width, c.height, c.renderer);
        EXPECT_EQ(made != nullptr, c.expect_graphics);
        if (made != nullptr) {
            // The fake keeps the flag it was created with, which tells this object from a main
            // graphics drawn to directly.
            EXPECT_TRUE(fakes::as_fake(made)->offscreen);
            // The trailing 0 is the pixel format at the time of `init()`. For the first row the
            // entry reads "g.init 100x50 0".
            EXPECT_EQ(entries_with("g.init"), std::vector<std::string>{"g.init " + std::to_string(c.width) + "x" +
                                                                       std::to_string(c.height) + " 0"});
            // The fake record deletes only the first graphics it made, the main one from start-up.
            // This later one belongs to the caller.
            delete fakes::as_fake(made);
        }
        if (*c.expected_warning != '\0') {
            EXPECT_TRUE(Log::contains(log.warnings, c.expected_warning));
        } else {
            EXPECT_TRUE(log.warnings.empty());
        }
        if (*c.expected_error != '\0') {
            EXPECT_TRUE(Log::contains(log.errors, c.expected_error));
        } else {
            EXPECT_TRUE(log.errors.empty());
        }
    });
}

// Warnings and refusals are independent. Renderer 180 warns yet still yields a graphics, "obj"
// gets both a warning and an error, and a filename without PDF or OBJ is only warned about.
INSTANTIATE_TEST_SUITE_P(
    Forms, CreateGraphics,
    ::testing::Values(
        CreateCase{"default", 100, 50, -1, false, true, "", ""},
        CreateCase{"other_renderer", 100, 50, 180, false, true, "other renderers are not supported yet", ""},
        CreateCase{"pdf", 100, 50, PDF, false, false, "", "PDF renderer requires a filename."},
        CreateCase{"obj", 100, 50, OBJ, false, false, "other renderers are not supported yet",
                   "OBJ renderer requires a filename."},
        CreateCase{"zero_width", 0, 50, -1, false, false, "width and height must be greater than 0", ""},
        CreateCase{"negative_height", 100, -1, -1, false, false, "width and height must be greater than 0", ""},
        CreateCase{"pdf_with_filename", 100, 50, PDF, true, false, "", "no PDF renderer is available"},
        CreateCase{"filename_with_other_renderer", 100, 50, -1, true, true,
                   "createGraphics with filename only supports PDF and OBJ renderers", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsCalls, TheRendererWarningIsOnceAndPdfDoesNotUseItUp) {
    in_a_fresh_process([&] {
        start_with_records();
        Log log;
        delete fakes::as_fake(createGraphics(10, 10, PDF));  // null: deleting is a no-op
        // Two calls with an unsupported renderer give one warning. The PDF call before them must
        // neither add a line nor use up that single warning.
        for (int i = 0; i < 2; ++i) delete fakes::as_fake(createGraphics(10, 10, 184));
        EXPECT_EQ(log.warnings, std::vector<std::string>{"'createGraphics' :: other renderers are not supported yet"});
    });
}

TEST_F(SettingsCalls, WithoutAGraphicsRecordNothingIsCreated) {
    in_a_fresh_process([&] {
        // Start-up has not run, so there is no record to create a native graphics.
        EXPECT_EQ(createGraphics(10, 10), nullptr);
        // The exporter needs no graphics record.
        std::unique_ptr<PGraphics> exporter(createGraphics(100, 80, OBJ, "mesh.obj"));
        ASSERT_NE(exporter, nullptr);
        EXPECT_EQ(exporter->width, 100.0f);
        EXPECT_EQ(exporter->height, 80.0f);
    });
}

TEST_F(SettingsCalls, ABuildWithoutTheObjExporterSaysSo) {
    in_a_fresh_process([&] {
        Log log;
        // Changes a global for the rest of the process, which is harmless to other cases because
        // each has a process of its own.
        obj_graphics_factory = nullptr;
        EXPECT_EQ(createGraphics(100, 50, OBJ, "mesh.obj"), nullptr);
        EXPECT_TRUE(Log::contains(log.errors, "the OBJ exporter is not part of this build"));
    });
}

TEST_F(SettingsCalls, CursorKindsAreCheckedAsUnsigned) {
    in_a_fresh_process([&] {
        Log log;
        cursor(200);
        // As unsigned, -1 turns into the largest value, so one upper bound can refuse it along
        // with 200. The message still shows the signed number.
        cursor(-1);
        EXPECT_EQ(log.warnings, (std::vector<std::string>{"cursor: unknown cursor kind (200); ignoring",
                                                          "cursor: unknown cursor kind (-1); ignoring"}));
    });
}

// Channel counts live in 8 bits: anything outside -1..127 is refused instead of wrapping to another count.
TEST_F(SettingsCalls, AudioRefusesChannelCountsThatDoNotFit) {
    in_a_fresh_process([&] {
        const struct {
            int in;
            // Cut to 8 bits, 128 would become -128, 258 would become 2 and 300 would become 44.
            // The value -2 fits but lies below the lower limit.
            int out;
        } bad[] = {{0, 128}, {0, 256 + 2}, {-2, 2}, {300, 2}};
        for (const auto& c : bad) {
            // A new `Log` for each pair, so a warning from an earlier pair cannot satisfy the
            // check.
            Log log;
            audio(c.in, c.out, 48000, 512, -1, -1, true);
            EXPECT_TRUE(Log::contains(log.warnings, "channel counts must lie in -1..127")) << c.in << " " << c.out;
            // `is_set` stays false, so a refused call leaves the setting untouched and does not
            // merely store false. The channel count also keeps its default.
            EXPECT_FALSE(config.enable_audio.is_set);
            EXPECT_EQ(audio_unit_info.output_channels, DEFAULT);
        }
        // Both limits are themselves valid.
        audio(-1, 127, 48000, 512, -1, -1, true);
        EXPECT_EQ(audio_unit_info.output_channels, 127);
        EXPECT_TRUE(config.enable_audio.value);
    });
}

TEST_F(SettingsCalls, AudioFormsWriteTheirFieldsAndTheLastCallWins) {
    in_a_fresh_process([&] {
        audio(1, 2, 44100, 256, 3, 4, false);
        EXPECT_EQ(audio_unit_info.input_device_id, 3);
        EXPECT_EQ(audio_unit_info.output_device_id, 4);
        EXPECT_FALSE(audio_unit_info.threaded);

        audio(0, 2, 48000, 512, "", "Speakers", true);
        // The form with device names overwrites the ids 3 and 4 left by the previous call, so no
        // old id survives beside a new name.
        EXPECT_EQ(audio_unit_info.input_device_id, -2);
        EXPECT_EQ(audio_unit_info.output_device_id, -2);
        EXPECT_EQ(audio_unit_info.output_device_name, "Speakers");
        EXPECT_EQ(audio_unit_info.sample_rate, 48000u);
        EXPECT_EQ(audio_unit_info.input_channels, 0);

        // Different numbers on the two sides, 17 here and 99 in `info`, show which one survives
        // the copy.
        audio_unit_info.physical_id = 17;
        AudioUnitInfo info;
        info.sample_rate = 96000;
        info.output_channels = 8;
        info.physical_id = 99;
        audio(info);
        EXPECT_EQ(audio_unit_info.sample_rate, 96000u);
        EXPECT_EQ(audio_unit_info.output_channels, 8);
        // "Speakers" is gone: apart from the physical id, the record form leaves nothing from the
        // earlier call in the checked fields.
        EXPECT_EQ(audio_unit_info.output_device_name, "");
        EXPECT_EQ(audio_unit_info.physical_id, 17);  // only device listing fills it in
    });
}

TEST_F(SettingsCalls, GettersWarnOnceBeforeStartupAndReadTheMainUnitAfter) {
    in_a_fresh_process([&] {
        Log log;
        // Three calls, one warning. The buffer size getter below still gives its own, so the limit
        // is per function.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(get_audio_sample_rate(), 0);
        EXPECT_EQ(get_audio_buffer_size(), 0);
        EXPECT_EQ(log.warnings,
                  (std::vector<std::string>{
                      "'get_audio_sample_rate' :: only call function after `settings()` e.g in `setup()` or later",
                      "'get_audio_buffer_size' :: only call function after `settings()` e.g in `setup()` or later"}));
        EXPECT_EQ(createAudio(&audio_unit_info), nullptr);

        start_with_records();
        EXPECT_EQ(get_audio_sample_rate(), 48000);
        EXPECT_EQ(get_audio_input_channels(), 0);
        EXPECT_EQ(get_audio_output_channels(), 2);
        EXPECT_EQ(get_audio_buffer_size(), 512);
        // Null means the main unit here. The fake journals "audio.stop null" when it is handed
        // null, so the plain entries expected below prove that the unit was filled in before the
        // record was called.
        audio_stop(nullptr);
        audio_start(nullptr);
        // The prefix matches both "audio.stop" and "audio.start", which keeps their relative order
        // in one list.
        EXPECT_EQ(entries_with("audio.st"), (std::vector<std::string>{"audio.stop", "audio.start"}));
        EXPECT_NE(createAudio(&audio_unit_info), nullptr);
    });
}

TEST_F(SettingsCalls, WithAudioNeverEnabledTheCallsYieldNothing) {
    in_a_fresh_process([&] {
        Log log;
        // Nothing has called `audio()`, so start-up runs without audio.
        ASSERT_EQ(fakes::start(), 0);
        EXPECT_EQ(get_audio_buffer_size(), 0);
        EXPECT_EQ(createAudio(&audio_unit_info), nullptr);
        audio_start(nullptr);
        // After start-up a getter without audio returns 0 silently; the "only call function after"
        // warning is for calls made too early.
        EXPECT_TRUE(log.warnings.empty());
    });
}

TEST_F(SettingsCalls, ImageFormsOfWindowShapeAndCursorRefuseBadArguments) {
    in_a_fresh_process([&] {
        Log log;
        PImage mask(4, 4);
        window_shape(&mask, false);  // shaped_window was not set
        cursor(&mask, 0, 0, 0.0f);
        // NaN is neither above 0 nor at or below it, so the check has to be written in a form that
        // refuses it.
        cursor(&mask, 0, 0, std::nanf(""));
        EXPECT_EQ(log.warnings, (std::vector<std::string>{
                                    "window_shape: config.shaped_window(true) was not set in settings(). Call ignored.",
                                    "cursor: density must be greater than 0 (0); ignoring",
                                    "cursor: density must be greater than 0 (nan); ignoring"}));
    });
}

TEST_F(SettingsCalls, FrameStatisticsAreZerosWithoutAGraphics) {
    in_a_fresh_process([&] {
        // No start-up here, so there is no main graphics to ask and the call must answer with
        // zeros.
        const FrameStatistics stats = get_frame_statistics();
        EXPECT_EQ(stats.draw_calls, 0u);
        EXPECT_EQ(stats.bytes_uploaded, 0u);
    });
}

}  // namespace
