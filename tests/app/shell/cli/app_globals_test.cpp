#include "app/shell/app_globals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/entities/generator_oscillator.h"
#include "app/media/sample_library.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/reverb.h"
#include "app/shell/app_state.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/audio_unit.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"
#include "tests/app/shell/cli/child_process.h"

namespace {

TEST(AppSettings, HandsTheCommandLineToTheFramework) {
    window_width = 1280;
    window_height = 720;
    start_app_in_fullscreen = true;
    audio_sample_rate = 48000;
    audio_buffer_size = 256;
    ASSERT_FALSE(ostrel::config.locked);
    settings();
    EXPECT_TRUE(ostrel::config.enable_graphics.value_or(false));
    EXPECT_EQ(ostrel::width, 1280.0f);
    EXPECT_EQ(ostrel::height, 720.0f);
    EXPECT_EQ(ostrel::renderer, -1);
    EXPECT_TRUE(ostrel::config.ignore_key_repeat.is_set && ostrel::config.ignore_key_repeat.value);
    EXPECT_TRUE(ostrel::config.fullscreen.is_set && ostrel::config.fullscreen.value);
    EXPECT_EQ(ostrel::audio_unit_info.input_channels, 0);
    EXPECT_EQ(ostrel::audio_unit_info.output_channels, 2);
    EXPECT_EQ(ostrel::audio_unit_info.sample_rate, 48000u);
    EXPECT_EQ(ostrel::audio_unit_info.buffer_size, 256u);
    EXPECT_EQ(ostrel::audio_unit_info.input_device_id, -1);
    EXPECT_EQ(ostrel::audio_unit_info.output_device_id, -1);
    EXPECT_TRUE(ostrel::audio_unit_info.threaded);
    EXPECT_FALSE(ostrel::use_esc_key_to_quit);
}

TEST(AppSettings, UnsetRateAndBufferAreLeftToTheDevice) {
    start_app_in_fullscreen = false;
    audio_sample_rate = -1;
    audio_buffer_size = -1;
    settings();
    EXPECT_TRUE(ostrel::config.fullscreen.is_set);
    EXPECT_FALSE(ostrel::config.fullscreen.value);
    EXPECT_EQ(static_cast<int>(ostrel::audio_unit_info.sample_rate), -1);
    EXPECT_EQ(static_cast<int>(ostrel::audio_unit_info.buffer_size), -1);
}

// Shutdown reads and saves the program's globals: each case sets its own and puts back what it found, or the next
// case (and the runs forked by the command-line cases) would start from this one's state.
class AppShutdown : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override {
        saved_state = app_state;
        saved_settings = global_settings;
        saved_resource_path = resource_path;
        saved_info = show_osd_info;
        saved_ops = show_osd_ops;
        saved_applied = app_state_applied;
        folder = make_temp_folder();
        resource_path = folder;
        // A scene, a reverb and a library for shutdown to free; the sanitizer build reports leaks.
        reverb = new Reverb();
        root_room.generators.push_back(new KelvaneGeneratorOscillator(48000));
        root_room.update_capacity();
        std::shared_ptr<float[]> samples(new float[16]());
        kelvane_samplers.push_back(new ostrel::SamplerT<float>(samples, 16, 48000));
        global_settings.snap = false;
        global_settings.grid = 16;
        show_osd_info = false;
        app_state_applied = true;
        app_state.osc = true;
        app_state.osc_port = 9000;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        app_state = saved_state;
        global_settings = saved_settings;
        resource_path = saved_resource_path;
        show_osd_info = saved_info;
        show_osd_ops = saved_ops;
        app_state_applied = saved_applied;
        // The recorder holds atomics and cannot be assigned: a new one is made in its place.
        std::destroy_at(&benchmark);
        std::construct_at(&benchmark);
    }
    void expect_everything_freed() {
        EXPECT_EQ(reverb, nullptr);
        EXPECT_TRUE(root_room.generators.empty());
        EXPECT_TRUE(kelvane_samplers.empty());
    }

private:
    AppState saved_state;
    KelvaneGlobalSettings saved_settings;
    std::string saved_resource_path;
    bool saved_info = false, saved_ops = false, saved_applied = false;
};

TEST_F(AppShutdown, SavesTheStateAndFreesTheScene) {
    shutdown();
    expect_everything_freed();
    AppState saved;
    saved.osc_port = 1;
    ASSERT_TRUE(read_app_state(saved, folder + "/app-state.json"));
    EXPECT_FALSE(saved.snap);
    EXPECT_EQ(saved.grid, 16);
    EXPECT_FALSE(saved.show_info);
    EXPECT_TRUE(saved.show_ops);
    EXPECT_TRUE(saved.osc);
    EXPECT_EQ(saved.osc_port, 9000);
}

// A run whose window could not be made ends before setup: the settings it never loaded are not saved over the
// remembered ones.
TEST_F(AppShutdown, RunEndedBeforeSetupKeepsTheRememberedDisplayAndGrid) {
    app_state_applied = false;
    app_state.show_info = false;
    app_state.show_ops = false;
    app_state.snap = true;
    app_state.grid = 64;
    show_osd_info = show_osd_ops = true;
    shutdown();
    expect_everything_freed();
    AppState saved;
    ASSERT_TRUE(read_app_state(saved, folder + "/app-state.json"));
    EXPECT_FALSE(saved.show_info);
    EXPECT_FALSE(saved.show_ops);
    EXPECT_TRUE(saved.snap);
    EXPECT_EQ(saved.grid, 64);
    EXPECT_EQ(saved.osc_port, 9000);
}

TEST_F(AppShutdown, BenchmarkRunLeavesTheStateFileAlone) {
    benchmark.enabled = true;
    shutdown();
    expect_everything_freed();
    EXPECT_FALSE(std::filesystem::exists(folder + "/app-state.json"));
}

TEST_F(AppShutdown, UnwritableResourceFolderStillShutsDown) {
    // A file where the folder should be: the state cannot be saved, the rest goes on.
    resource_path = folder + "/file";
    std::ofstream(resource_path) << "x";
    shutdown();
    expect_everything_freed();
    EXPECT_EQ(read_file(resource_path), "x");
}

}  // namespace
