// Real input on a real X11 window (under Xvfb): xdotool types and moves the mouse, SDL delivers the events,
// and they travel the framework's road: translation, immediate dispatch, queue, replay to the records.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/runtime/hid_events.h"
#include "framework/runtime/libraries.h"
#include "framework/runtime/settings.h"
#include "tests/support/x_display.h"

namespace {

using namespace ostrel;

std::vector<std::string> trace;

bool is_input(uint16_t type) { return type >= EVENT_KEY_DOWN && type <= EVENT_MOUSE_WHEEL; }

// A client library that notes which input events it sees, to show it sees them before the sketch does.
class Watcher : public LibraryListener {
public:
    void setup_pre() override {}
    void setup_post() override {}
    void update_loop() override {}
    void draw_pre() override {}
    void draw_post() override {}
    void event(const OstrelEvent*) override {}
    void event_in_update_loop(const OstrelEvent* e) override {
        if (is_input(e->type)) trace.push_back("library " + std::to_string(e->type));
    }
    void shutdown() override {}
};

std::string describe_key(const char* what) {
    return std::string(what) + " key=" + std::to_string(ostrel::key) + " keyCode=" + std::to_string(keyCode) +
           (isKeyPressed ? " down" : " up");
}

class InputWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Keyboard focus and the pointer belong to the whole X display: input cases take turns.
        const char* display = std::getenv("DISPLAY");
        const std::string lock_path = "/tmp/kelvane-input-test" + std::string(display ? display : "") + ".lock";
        lock_fd = open(lock_path.c_str(), O_CREAT | O_RDWR, 0666);
        ASSERT_GE(lock_fd, 0);
        ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);

        print_console_info_during_initialization = false;
        // xdotool speaks to the X server Xvfb provides.
        ASSERT_TRUE(kelvane_test::init_x11_video({.video = true, .events = true})) << SDL_GetError();
        // In the corner, away from the centred windows other tests open on the same display.
        window = SDL_CreateWindow("input", 200, 150, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SetWindowPosition(window, 0, 0);
        SDL_SyncWindow(window);
        backend::set_native_window(window);
        subsystem_libraries = ostrel_create_subsystem_libraries();
        subsystem_hid_events = ostrel_create_subsystem_hid();
        framework_created_subsystems() = {.libraries = true, .hid_events = true};
        add_subsystem(subsystem_libraries);
        add_subsystem(subsystem_hid_events);
        register_library(&watcher);

        set_keyPressed_callback([] { trace.push_back(describe_key("keyPressed")); });
        set_keyReleased_callback([] { trace.push_back(describe_key("keyReleased")); });
        set_mousePressed_callback([] { trace.push_back("mousePressed " + std::to_string(mouseButton)); });
        set_mouseReleased_callback([] { trace.push_back("mouseReleased " + std::to_string(mouseButton)); });
        set_mouseMoved_callback([] { trace.push_back("mouseMoved"); });
        set_mouseDragged_callback([] { trace.push_back("mouseDragged"); });

        xid = std::to_string(
            SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
        ASSERT_NE(xid, "0");
        settle();
        xdotool("windowfocus --sync " + xid);
        settle();
        trace.clear();
    }

    void TearDown() override {
        unregister_library(&watcher);
        for_each_subsystem_reverse(&Subsystem::shutdown);
        release_subsystems();
        backend::set_native_window(nullptr);
        SDL_DestroyWindow(window);
        backend::platform_quit();
        if (lock_fd >= 0) close(lock_fd);
    }

    static void xdotool(const std::string& args) {
        const std::string command = "xdotool " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // One frame step's worth of the event road: SDL events are translated and dispatched at once, then the
    // queued copies are replayed to every record in registration order.
    void step() {
        std::vector<QueuedEvent> queued;
        SDL_Event sdl;
        while (SDL_PollEvent(&sdl)) {
            const OstrelEvent e = backend::translate_event(&sdl);
            queued.push_back(QueuedEvent::from(e));
            for_each_subsystem(&Subsystem::event, &e);
        }
        for (Subsystem* s : subsystems) {
            if (s == nullptr || s->event_in_update_loop == nullptr) continue;
            for (QueuedEvent& q : queued) s->event_in_update_loop(q.for_replay());
        }
    }

    // Steps until `done` holds. The deadline only keeps a lost event from hanging the case: five seconds were
    // not enough for a typed key in a ThreadSanitizer build run beside another suite.
    void step_until(const std::function<bool()>& done, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "timed out waiting for " << what << "; traced: " << ::testing::PrintToString(trace);
            step();
            SDL_Delay(5);
        }
    }

    void settle() {
        for (int i = 0; i < 20; ++i) {
            step();
            SDL_Delay(5);
        }
    }

    // Replay hands every queued event to the libraries record before the HID record: at any point of the
    // trace the library has seen at least as many input events as the sketch's callbacks have run.
    static void expect_libraries_lead() {
        int library = 0, sketch = 0;
        for (const std::string& line : trace) {
            if (line.rfind("library", 0) == 0) {
                ++library;
            } else {
                ++sketch;
                EXPECT_LE(sketch, library) << "callback before the library saw its event: " << line;
            }
        }
    }

    static bool traced(const std::string& line) { return std::find(trace.begin(), trace.end(), line) != trace.end(); }

    // Types `keys` into the window, focusing it in the same breath so no other window takes the keys.
    void type(const std::string& keys) {
        xdotool("windowraise " + xid + " windowfocus --sync " + xid + " key --clearmodifiers " + keys);
    }

    // Raises the window and acts on it with the pointer in one go, so no other window gets in between.
    void pointer(const std::string& action) { xdotool("windowraise " + xid + " " + action); }

    SDL_Window* window = nullptr;
    std::string xid;
    int lock_fd = -1;
    Watcher watcher;
};

TEST_F(InputWindow, KeysUpdateGlobalsAndReachLibrariesFirst) {
    type("a");
    const std::string pressed =
        "keyPressed key=" + std::to_string(SDLK_A) + " keyCode=" + std::to_string(SDL_SCANCODE_A) + " down";
    const std::string released =
        "keyReleased key=" + std::to_string(SDLK_A) + " keyCode=" + std::to_string(SDL_SCANCODE_A) + " up";
    step_until([&] { return traced(released); }, released);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "library 9"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "library 10"), 1);
    EXPECT_LT(std::find(trace.begin(), trace.end(), pressed), std::find(trace.begin(), trace.end(), released));
    expect_libraries_lead();
}

// `key` is the layout's key under the event's modifiers: shift+1 gives '!' with the scancode of '1'.
TEST_F(InputWindow, KeyCarriesItsModifiers) {
    type("shift+1");
    const std::string shifted =
        "keyPressed key=" + std::to_string('!') + " keyCode=" + std::to_string(SDL_SCANCODE_1) + " down";
    step_until([&] { return traced(shifted); }, shifted);
}

TEST_F(InputWindow, MouseMovesPressesDragsAndReleases) {
    pointer("mousemove --sync --window " + xid + " 40 50");
    step_until([] { return mouseX == 40 && mouseY == 50; }, "pointer at 40, 50");
    EXPECT_TRUE(traced("mouseMoved"));

    pointer("mousedown 1");
    step_until([] { return isMousePressed; }, "button down");
    EXPECT_EQ(mouseButton, 1);
    EXPECT_TRUE(traced("mousePressed 1"));

    trace.clear();
    pointer("mousemove --sync --window " + xid + " 60 70");
    step_until([] { return mouseX == 60 && mouseY == 70; }, "pointer at 60, 70");
    EXPECT_TRUE(traced("mouseDragged"));
    EXPECT_FALSE(traced("mouseMoved"));
    EXPECT_NE(pmouseX, 60);  // the previous position of the last motion step

    pointer("mouseup 1");
    step_until([] { return !isMousePressed; }, "button up");
    EXPECT_EQ(mouseButton, -1);
    EXPECT_TRUE(traced("mouseReleased -1"));
    expect_libraries_lead();
}

}  // namespace
