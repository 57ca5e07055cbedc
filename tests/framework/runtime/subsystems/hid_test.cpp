// The HID-events subsystem fed with framework events, as the frame loop's replay hands them over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/hid_events.h"
#include "framework/runtime/settings.h"

namespace {

using namespace ostrel;

std::vector<std::string> log_lines;
std::vector<std::vector<TouchPoint>> touch_lists;

OstrelEvent make(uint16_t type, uint32_t window = 0) {
    OstrelEvent e{};
    e.type = type;
    e.window_id = window;
    return e;
}

OstrelEvent key(uint16_t type, uint32_t scancode, uint32_t keycode, bool repeat = false, uint16_t modifiers = 0) {
    OstrelEvent e = make(type);
    e.keyboard = {scancode, keycode, repeat, modifiers};
    return e;
}

OstrelEvent button(uint16_t type, uint32_t b) {
    OstrelEvent e = make(type);
    e.mouse_button = {b, 99, 99};
    return e;
}

OstrelEvent motion(float x, float y) {
    OstrelEvent e = make(EVENT_MOUSE_MOTION);
    e.mouse_motion = {x, y, 1, 1};
    return e;
}

OstrelEvent finger(uint16_t type, uint64_t id, float x, float y, float pressure = 0.5f) {
    OstrelEvent e = make(type);
    e.finger = {1, id, x, y, 0.5f, -0.5f, pressure};
    return e;
}

class Hid : public ::testing::Test {
protected:
    void SetUp() override {
        log_lines.clear();
        touch_lists.clear();
        record.reset(ostrel_create_subsystem_hid());
        set_keyPressed_callback([] { log_lines.push_back("keyPressed " + std::to_string(ostrel::key)); });
        set_keyReleased_callback([] { log_lines.push_back("keyReleased " + std::to_string(ostrel::key)); });
        set_mousePressed_callback([] { log_lines.push_back("mousePressed " + std::to_string(mouseButton)); });
        set_mouseReleased_callback([] { log_lines.push_back("mouseReleased " + std::to_string(mouseButton)); });
        set_mouseDragged_callback([] { log_lines.push_back("mouseDragged"); });
        set_mouseMoved_callback([] { log_lines.push_back("mouseMoved"); });
        set_mouseWheel_callback(
            [](float x, float y) { log_lines.push_back("wheel " + std::to_string(x) + " " + std::to_string(y)); });
        set_dropped_callback([](const char* p) { log_lines.push_back(std::string("dropped ") + p); });
        set_multitouch_callback([](const std::vector<TouchPoint>& t) { touch_lists.push_back(t); });
    }
    // The subsystem's state and the input globals belong to the process: the next case finds them as a run starts.
    void TearDown() override {
        subsystem::hid_handle_events_in_loop(true);
        subsystem::hid_set_pointer_scale(1, 1);
        config.ignore_key_repeat.is_set = false;
        while (!subsystem::hid_touch_points().empty()) {
            replay(finger(EVENT_FINGER_UP, static_cast<uint32_t>(subsystem::hid_touch_points().front().id), 0, 0));
        }
        replay(button(EVENT_MOUSE_BUTTON_UP, 1));
        mouseX = mouseY = pmouseX = pmouseY = 0;
        ostrel::key = keyCode = keyModifiers = 0;
        isKeyPressed = false;
    }
    void replay(const OstrelEvent& e) { record->event_in_update_loop(&e); }
    std::unique_ptr<Subsystem> record;
};

TEST_F(Hid, KeysSetGlobalsAndCallbacks) {
    replay(key(EVENT_KEY_DOWN, 4, 'a'));
    EXPECT_EQ(ostrel::key, 'a');
    EXPECT_EQ(keyCode, 4);
    EXPECT_TRUE(isKeyPressed);
    replay(key(EVENT_KEY_UP, 5, 'b'));
    EXPECT_EQ(keyCode, 5);
    EXPECT_FALSE(isKeyPressed);
    EXPECT_EQ(log_lines, (std::vector<std::string>{"keyPressed 97", "keyReleased 98"}));
}

// Events are replayed after the frame, when a modifier typed with a key may be up again: each key
// callback sees the modifiers of its own event.
TEST_F(Hid, KeysCarryTheirOwnModifiers) {
    static std::vector<int> seen;
    seen.clear();
    set_keyPressed_callback([] { seen.push_back(keyModifiers); });
    set_keyReleased_callback([] { seen.push_back(keyModifiers); });
    replay(key(EVENT_KEY_DOWN, 227, 0x400000e3, false, 0x0400));
    replay(key(EVENT_KEY_DOWN, 22, 's', false, 0x0400));
    replay(key(EVENT_KEY_UP, 22, 's', false, 0x0400));
    replay(key(EVENT_KEY_UP, 227, 0x400000e3, false, 0));
    EXPECT_EQ(seen, (std::vector<int>{0x0400, 0x0400, 0x0400, 0}));
}

// Held keys repeat: with ignore_key_repeat the callback runs once, but the globals follow every repeat.
TEST_F(Hid, KeyRepeatIsIgnoredOnlyForTheCallback) {
    config.ignore_key_repeat(true);
    replay(key(EVENT_KEY_DOWN, 4, 'a'));
    isKeyPressed = false;
    replay(key(EVENT_KEY_DOWN, 5, 'b', true));
    EXPECT_EQ(ostrel::key, 'b');
    EXPECT_EQ(keyCode, 5);
    EXPECT_TRUE(isKeyPressed);
    EXPECT_EQ(log_lines, std::vector<std::string>{"keyPressed 97"});
}

TEST_F(Hid, RepeatsReachTheCallbackByDefault) {
    replay(key(EVENT_KEY_DOWN, 4, 'a'));
    replay(key(EVENT_KEY_DOWN, 4, 'a', true));
    EXPECT_EQ(log_lines.size(), 2u);
}

TEST_F(Hid, MouseSequenceDragsOnlyWhilePressed) {
    replay(motion(10, 20));  // the first motion: pmouse from the initial 0
    EXPECT_EQ(pmouseX, 0);
    EXPECT_EQ(pmouseY, 0);
    replay(button(EVENT_MOUSE_BUTTON_DOWN, 1));
    EXPECT_TRUE(isMousePressed);
    EXPECT_EQ(mouseX, 10);  // buttons do not move the position
    replay(button(EVENT_MOUSE_BUTTON_DOWN, 3));
    replay(motion(15, 25));
    EXPECT_EQ(pmouseX, 10);
    EXPECT_EQ(pmouseY, 20);
    EXPECT_EQ(mouseX, 15);
    replay(button(EVENT_MOUSE_BUTTON_UP, 3));  // any release clears, though button 1 is still held
    EXPECT_EQ(mouseButton, -1);
    EXPECT_FALSE(isMousePressed);
    replay(motion(16, 26));
    EXPECT_EQ(log_lines, (std::vector<std::string>{"mouseMoved", "mousePressed 1", "mousePressed 3", "mouseDragged",
                                                   "mouseReleased -1", "mouseMoved"}));
}

TEST_F(Hid, PointerScaleAppliesToPositionsNotWheel) {
    subsystem::hid_set_pointer_scale(2, 2);
    replay(motion(10, 20));
    EXPECT_EQ(mouseX, 20);
    EXPECT_EQ(mouseY, 40);
    OstrelEvent wheel = make(EVENT_MOUSE_WHEEL);
    wheel.mouse_wheel = {1.5f, -1};
    replay(wheel);
    EXPECT_EQ(log_lines.back(), "wheel 1.500000 -1.000000");

    for (auto [sx, sy] : {std::pair{0.0f, -1.0f}, std::pair{NAN, NAN}}) {
        subsystem::hid_set_pointer_scale(2, 2);
        subsystem::hid_set_pointer_scale(sx, sy);  // invalid scales fall back to 1
        replay(motion(10, 20));
        EXPECT_EQ(mouseX, 10);
        EXPECT_EQ(mouseY, 20);
    }
}

TEST_F(Hid, TouchListFollowsFingers) {
    subsystem::hid_set_pointer_scale(2, 1);
    replay(finger(EVENT_FINGER_DOWN, 1, 10, 10));
    replay(finger(EVENT_FINGER_DOWN, 2, 20, 20));
    replay(finger(EVENT_FINGER_DOWN, 1, 30, 30, 0.9f));  // same id: replaced in place
    replay(finger(EVENT_FINGER_MOTION, 7, 5, 5));        // unknown finger: not added
    replay(finger(EVENT_FINGER_MOTION, 2, 40, 40));
    const auto& now = subsystem::hid_touch_points();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].id, 1);
    EXPECT_EQ(now[0].x, 60);
    EXPECT_EQ(now[0].y, 30);
    EXPECT_EQ(now[0].dx, 1);
    EXPECT_EQ(now[0].dy, -0.5f);
    EXPECT_EQ(now[0].pressure, 0.9f);
    EXPECT_EQ(now[1].x, 80);
    replay(finger(EVENT_FINGER_UP, 9, 0, 0));  // not in the list: unchanged, still reported
    replay(finger(EVENT_FINGER_UP, 1, 0, 0));
    ASSERT_EQ(touch_lists.size(), 7u);
    EXPECT_EQ(touch_lists[5].size(), 2u);
    ASSERT_EQ(touch_lists[6].size(), 1u);
    EXPECT_EQ(touch_lists[6][0].id, 2);
}

// A cancelled touch must leave the list, or it would stay there for the rest of the run.
TEST_F(Hid, CancelledFingerIsRemovedLikeFingerUp) {
    replay(finger(EVENT_FINGER_DOWN, 1, 10, 10));
    replay(finger(EVENT_FINGER_DOWN, 2, 20, 20));
    replay(finger(EVENT_FINGER_CANCELED, 1, 0, 0));
    ASSERT_EQ(subsystem::hid_touch_points().size(), 1u);
    EXPECT_EQ(subsystem::hid_touch_points()[0].id, 2);
    EXPECT_EQ(touch_lists.back().size(), 1u);
}

TEST_F(Hid, FingerIdKeepsItsLow32Bits) {
    replay(finger(EVENT_FINGER_DOWN, 0x1'0000'0005ull, 1, 1));
    EXPECT_EQ(subsystem::hid_touch_points()[0].id, 5);
}

TEST_F(Hid, DropAndIgnoredTypes) {
    std::string path = "/tmp/x.wav";
    OstrelEvent drop = make(EVENT_DROP_FILE);
    drop.drop.path = path.c_str();
    replay(drop);
    for (uint16_t type : {EVENT_QUIT, EVENT_WINDOW_RESIZED, EVENT_GAMEPAD_BUTTON_DOWN, EVENT_NONE}) {
        replay(make(type));
    }
    EXPECT_EQ(log_lines, std::vector<std::string>{"dropped /tmp/x.wav"});
}

// Each input event is handled exactly once: in the loop by default, at once when switched.
TEST_F(Hid, HandlingModeChoosesImmediateOrLoop) {
    const OstrelEvent down = key(EVENT_KEY_DOWN, 4, 'a');
    record->event(&down);
    EXPECT_TRUE(log_lines.empty());
    replay(down);
    EXPECT_EQ(log_lines.size(), 1u);
    subsystem::hid_handle_events_in_loop(false);
    replay(down);
    EXPECT_EQ(log_lines.size(), 1u);
    record->event(&down);
    EXPECT_EQ(log_lines.size(), 2u);
    subsystem::hid_handle_events_in_loop(true);
}

// Events of a secondary window are left to it; window id 0 or no main window count as the main window.
TEST_F(Hid, OnlyMainWindowEventsAreHandled) {
    const OstrelEvent other = [] {
        OstrelEvent e = key(EVENT_KEY_DOWN, 4, 'a');
        e.window_id = 5;
        return e;
    }();
    replay(other);  // no main window registered
    EXPECT_EQ(log_lines.size(), 1u);

    int fake_window = 0;
    backend::sdl_calls().GetWindowID = [](SDL_Window*) -> SDL_WindowID { return 77; };
    backend::set_native_window(&fake_window);
    replay(other);
    EXPECT_EQ(log_lines.size(), 1u);
    OstrelEvent mine = other;
    mine.window_id = 77;
    replay(mine);
    mine.window_id = 0;
    replay(mine);
    EXPECT_EQ(log_lines.size(), 3u);
    backend::set_native_window(nullptr);
    backend::reset_sdl_calls();
}

}  // namespace
