// The start-up steps after the visual resources, without window or audio device: the remembered state
// comes before the project, the project or the resource folder's library is loaded, and the services
// stay off unless remembered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/control/kelvane_osc.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/reverb.h"
#include "app/shell/app_globals.h"
#include "app/shell/app_state.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "app/shell/startup.h"
#include "tests/support/warning_capture.h"

namespace fs = std::filesystem;

namespace {

class SceneStart : public WarningCapture {
protected:
    fs::path temp;

    void SetUp() override {
        WarningCapture::SetUp();
        char pattern[] = "/tmp/kelvane-scene-start-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp = pattern;
        resource_path = (temp / "resources").string();
        // Remembered: no snap, a grid of 7, both panels hidden.
        app_state = AppState{};
        app_state.snap = false;
        app_state.grid = 7;
        app_state.show_info = app_state.show_ops = false;
        show_osd_info = show_osd_ops = true;
    }
    void TearDown() override {
        root_room.clear();
        free_samplers(kelvane_samplers);
        project_path.clear();
        project_to_open.clear();
        osd_console_lines.clear();
        global_settings = KelvaneGlobalSettings{};
        delete reverb;
        reverb = nullptr;
        fs::remove_all(temp);
        WarningCapture::TearDown();
    }
};

TEST_F(SceneStart, UntitledStartTakesTheRememberedStateAndTheResourceLibrary) {
    fs::create_directories(resource_file("samples"));
    const fs::path demo_samples = fs::path(std::getenv("KELVANE_SOURCE_DIR")) / "examples/demo.kelvane/samples";
    fs::copy_file(fs::directory_iterator(demo_samples)->path(), resource_file("samples/one.wav"));
    start_scene_and_services();
    EXPECT_TRUE(fs::is_directory(resource_file("projects")));
    EXPECT_FALSE(show_osd_info || show_osd_ops);
    EXPECT_FALSE(global_settings.snap);
    EXPECT_EQ(global_settings.grid, 7);
    EXPECT_TRUE(project_path.empty());
    ASSERT_EQ(kelvane_samplers.size(), 1u);
    EXPECT_NE(reverb, nullptr);
    // Without a device the output buffers wait for one.
    EXPECT_TRUE(audio_left_buffer.empty());
    EXPECT_FALSE(osc_control.is_listening());
}

TEST_F(SceneStart, AProjectReplacesTheRememberedSnapAndGrid) {
    project_to_open = std::string(std::getenv("KELVANE_SOURCE_DIR")) + "/examples/demo.kelvane";
    start_scene_and_services();
    EXPECT_EQ(project_path, fs::canonical(project_to_open).string());
    EXPECT_TRUE(global_settings.snap);
    EXPECT_EQ(global_settings.grid, 32);
    EXPECT_FALSE(show_osd_info);
    EXPECT_FALSE(root_room.generators.empty());
}

TEST_F(SceneStart, AnUnreadableProjectStartsUntitled) {
    project_to_open = (temp / "nothing.kelvane").string();
    start_scene_and_services();
    EXPECT_TRUE(project_path.empty());
    EXPECT_TRUE(warned("is not a project"));
    EXPECT_EQ(global_settings.grid, 7);
    // The window says so too, not only the console.
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              std::vector<std::string>{"OPEN FAILED. STARTING UNTITLED"});
}

}  // namespace
