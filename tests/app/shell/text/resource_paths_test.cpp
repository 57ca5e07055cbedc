// Where the resource folder is when the command line does not say: documents folder, HOME or
// USERPROFILE, or the program's folder with a warning; and joins that never double a separator.
#include "app/shell/resource_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/api/files.h"
#include "framework/console/console.h"

namespace {

TEST(ResourcePaths, Joins) {
    struct Case {
        std::string left, right, expected;
    };
    const Case cases[] = {
        {"/res", "samples", "/res/samples"},
        {"/res/", "samples", "/res/samples"},
        {"res", "app-state.json", "res/app-state.json"},
        {"/res", "/elsewhere/x", "/elsewhere/x"},  // an absolute right side replaces the left
        {"", "samples", "samples"},
    };
    for (const Case& c : cases) EXPECT_EQ(join_path(c.left, c.right), c.expected) << c.left << " + " << c.right;
    resource_path = "/some/folder/";
    EXPECT_EQ(resource_file("samples"), "/some/folder/samples");
}

// Each case runs in its own process (the suite discovers cases one by one), so the environment
// can be changed freely.
class DefaultResourcePath : public ::testing::Test {
protected:
    std::filesystem::path home;
    std::vector<std::string> warnings;
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("kelvane_home_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        // No user-dirs file: the platform reports no documents folder.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        resource_path.clear();
        ostrel::set_warning_output_function([this](const std::string& line) { warnings.push_back(line); });
    }
    void TearDown() override {
        ostrel::set_warning_output_function({});
        std::filesystem::remove_all(home);
    }
};

TEST_F(DefaultResourcePath, GivenFolderIsKept) {
    resource_path = "mine/";
    setenv("HOME", home.c_str(), 1);
    default_resource_path();
    EXPECT_EQ(resource_path, "mine/");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(DefaultResourcePath, HomeDocuments) {
    setenv("HOME", home.c_str(), 1);
    default_resource_path();
    EXPECT_EQ(resource_path, (home / "Documents" / "kelvane").string());
}

TEST_F(DefaultResourcePath, UserProfileWhenHomeIsEmpty) {
    setenv("HOME", "", 1);
    setenv("USERPROFILE", "/profiles/ann", 1);
    default_resource_path();
    EXPECT_EQ(resource_path, "/profiles/ann/Documents/kelvane");
}

TEST_F(DefaultResourcePath, SketchFolderWithAWarningWhenNothingIsSet) {
    unsetenv("HOME");
    unsetenv("USERPROFILE");
    default_resource_path();
    EXPECT_EQ(resource_path, ostrel::sketchPath());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("neither HOME nor USERPROFILE is set. using the sketch folder as resource path."),
              std::string::npos);
}

}  // namespace
