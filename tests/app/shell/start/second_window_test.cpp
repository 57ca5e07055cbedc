// Opening the second window through fake framework calls: size, title, display choice, close.
#include "app/shell/second_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/command_line.h"
#include "tests/support/warning_capture.h"

namespace {

// What the fake framework was asked, in order.
std::vector<std::string> calls;
// The display count the fake reports; a case sets it before opening the window.
int displays = 1;
// When false, the create hook returns null, which is how these tests play a framework that cannot
// make a second window.
bool creatable = true;
// Holds whatever callback open_second_window registers, so a test can fire the close itself.
void (*close_callback)() = nullptr;
int window_object = 0;
// The address of an int serves as a distinct non-null window. It may be compared but never
// dereferenced as a window, and the fake hooks ignore it.
ostrel::PWindow* const fake_window = reinterpret_cast<ostrel::PWindow*>(&window_object);

// The lambdas fill the struct by position, so they must stay in its member order: create,
// resizable, display, fullscreen, close callback, display count. They capture nothing and reach
// their state through the globals above.
const KelvaneSecondWindowHooks fake_hooks = {
    [](int w, int h, const char* title) -> ostrel::PWindow* {
        calls.push_back("create " + std::to_string(w) + "x" + std::to_string(h) + " " + title);
        return creatable ? fake_window : nullptr;
    },
    [](ostrel::PWindow*, bool on) { calls.push_back(on ? "resizable" : "fixed"); },
    [](ostrel::PWindow*, int d) { calls.push_back("display " + std::to_string(d)); },
    [](ostrel::PWindow*, bool on) { calls.push_back(on ? "fullscreen" : "windowed"); },
    [](ostrel::PWindow*, void (*callback)()) {
        calls.push_back("on_close");
        close_callback = callback;
    },
    []() {
        calls.push_back("count displays");
        return displays;
    },
};

class SecondWindow : public WarningCapture {
protected:
    std::vector<std::string> console_lines;
    void SetUp() override {
        WarningCapture::SetUp();
        // The lambda captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        ostrel::set_console_output_function([this](const std::string& line) { console_lines.push_back(line); });
        // The record, the fake's settings and the second_window variables are globals that outlive
        // a test, so each one is put back to a known start here.
        calls.clear();
        displays = 1;
        creatable = true;
        close_callback = nullptr;
        second_window = nullptr;
        second_window_width = 960;
        second_window_height = 540;
        // -1 asks for no display, which leaves the window windowed.
        second_window_display = -1;
    }
    void TearDown() override {
        ostrel::set_console_output_function({});
        second_window = nullptr;
        WarningCapture::TearDown();
    }
};

TEST_F(SecondWindow, OpensAsRequested) {
    const struct {
        int width, height, display, displays;
        std::vector<std::string> calls;
        std::string warning, console;
    } cases[] = {
        // Windowed: the displays are not asked about.
        {960, 540, -1, 1, {"create 960x540 kelvane", "resizable", "on_close"}, "", ""},
        {1280, 720, -1, 3, {"create 1280x720 kelvane", "resizable", "on_close"}, "", ""},
        // "--second-window-fullscreen" on a machine with one display asks for display 1.
        {960,
         540,
         1,
         1,
         {"create 960x540 kelvane", "resizable", "count displays", "on_close"},
         "second window: display 1 not available ( 1 connected ). staying windowed.",
         ""},
        {960,
         540,
         1,
         2,
         {"create 960x540 kelvane", "resizable", "count displays", "display 1", "fullscreen", "on_close"},
         "",
         "second window: fullscreen on display 1"},
        {960,
         540,
         0,
         1,
         {"create 960x540 kelvane", "resizable", "count displays", "display 0", "fullscreen", "on_close"},
         "",
         "second window: fullscreen on display 0"},
        {960,
         540,
         2,
         0,
         {"create 960x540 kelvane", "resizable", "count displays", "on_close"},
         "second window: display 2 not available ( 0 connected ). staying windowed.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.display) + " of " + std::to_string(c.displays));
        // gtest has already run SetUp once for the test; running it again per case empties the
        // call record and forgets the window of the previous case. It leaves console_lines alone,
        // hence the clear below.
        SetUp();
        warnings.clear();
        console_lines.clear();
        second_window_width = c.width;
        second_window_height = c.height;
        second_window_display = c.display;
        displays = c.displays;
        open_second_window(fake_hooks);
        EXPECT_EQ(second_window, fake_window);
        // The whole list is compared in order, so an extra, missing or swapped call fails. Display
        // 1 of 2, for example, must be chosen before fullscreen is switched on.
        EXPECT_EQ(calls, c.calls);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_TRUE(warned(c.warning));
        }
        // Checked both ways: a case without console text must print nothing at all.
        EXPECT_EQ(!c.console.empty(), !console_lines.empty());
        if (!c.console.empty()) {
            EXPECT_NE(console_lines.back().find(c.console), std::string::npos) << console_lines.back();
        }
    }
}

TEST_F(SecondWindow, ClosingForgetsTheWindow) {
    open_second_window(fake_hooks);
    ASSERT_EQ(second_window, fake_window);
    ASSERT_NE(close_callback, nullptr);
    // Called directly, as the framework would when the user closes the window.
    close_callback();
    EXPECT_EQ(second_window, nullptr);
}

TEST_F(SecondWindow, WithoutSecondaryWindowsTheMainWindowRunsAlone) {
    creatable = false;
    second_window_display = 1;
    open_second_window(fake_hooks);
    EXPECT_EQ(second_window, nullptr);
    // Display 1 was requested, yet the display count is not asked for: after a failed creation no
    // further hook is called.
    EXPECT_EQ(calls, std::vector<std::string>{"create 960x540 kelvane"});
    EXPECT_TRUE(warned("no second window available: running with the main window only"));
    // The framework as it is says why before the same warning.
    warnings.clear();
    // These are the real hooks, so the first of the two warnings comes from the framework and the
    // second from the program.
    open_second_window(framework_second_window_hooks());
    EXPECT_EQ(second_window, nullptr);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("no second window available"), std::string::npos);
}

}  // namespace
