#include "framework/platform/events.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace {

using namespace ostrel;

SDL_Event zeroed(uint32_t type) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
}

// A hand-built SDL event and the framework record it must become.
struct Case {
    const char* name;
    SDL_Event sdl;
    uint16_t type;
    uint32_t window_id;
    void (*check)(const OstrelEvent&);
};

std::vector<Case> cases() {
    std::vector<Case> out;
    auto add = [&](const char* name, SDL_Event e, uint16_t type, uint32_t window, void (*check)(const OstrelEvent&)) {
        out.push_back({name, e, type, window, check});
    };
    auto none = [](const OstrelEvent&) {};

    add("quit", zeroed(SDL_EVENT_QUIT), EVENT_QUIT, 0, none);
    {
        SDL_Event e = zeroed(SDL_EVENT_WINDOW_RESIZED);
        e.window.windowID = 7;
        e.window.data1 = 800;
        e.window.data2 = 600;
        add("resized", e, EVENT_WINDOW_RESIZED, 7, [](const OstrelEvent& o) {
            EXPECT_EQ(o.window_size.width, 800);
            EXPECT_EQ(o.window_size.height, 600);
        });
        e.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
        add("pixel size", e, EVENT_WINDOW_PIXEL_SIZE_CHANGED, 7, [](const OstrelEvent& o) {
            EXPECT_EQ(o.window_size.width, 800);
            EXPECT_EQ(o.window_size.height, 600);
        });
    }
    const std::pair<uint32_t, uint16_t> plain_window[] = {
        {SDL_EVENT_WINDOW_SHOWN, EVENT_WINDOW_SHOWN},
        {SDL_EVENT_WINDOW_HIDDEN, EVENT_WINDOW_HIDDEN},
        {SDL_EVENT_WINDOW_MINIMIZED, EVENT_WINDOW_MINIMIZED},
        {SDL_EVENT_WINDOW_MAXIMIZED, EVENT_WINDOW_MAXIMIZED},
        {SDL_EVENT_WINDOW_CLOSE_REQUESTED, EVENT_WINDOW_CLOSE_REQUESTED},
        // Window events without a framework code keep their window id.
        {SDL_EVENT_WINDOW_MOVED, EVENT_NONE},
        {SDL_EVENT_WINDOW_EXPOSED, EVENT_NONE}};
    for (auto [sdl_type, type] : plain_window) {
        SDL_Event e = zeroed(sdl_type);
        e.window.windowID = 3;
        e.window.data1 = 11;  // not carried for these
        add("window event", e, type, 3, [](const OstrelEvent& o) { EXPECT_EQ(o.window_size.width, 0); });
    }
    {
        SDL_Event e = zeroed(SDL_EVENT_KEY_DOWN);
        e.key.windowID = 2;
        e.key.scancode = SDL_SCANCODE_A;
        e.key.key = SDLK_Z;  // ignored: the key is recomputed from scancode and modifiers
        e.key.repeat = true;
        add("key down", e, EVENT_KEY_DOWN, 2, [](const OstrelEvent& o) {
            EXPECT_EQ(o.keyboard.scancode, static_cast<uint32_t>(SDL_SCANCODE_A));
            EXPECT_EQ(o.keyboard.keycode, SDLK_A);
            EXPECT_TRUE(o.keyboard.repeat);
            EXPECT_EQ(o.keyboard.modifiers, 0);
        });
        e = zeroed(SDL_EVENT_KEY_UP);
        e.key.windowID = 2;
        e.key.scancode = SDL_SCANCODE_1;
        e.key.mod = SDL_KMOD_LSHIFT;
        add("key up with shift", e, EVENT_KEY_UP, 2, [](const OstrelEvent& o) {
            EXPECT_EQ(o.keyboard.scancode, static_cast<uint32_t>(SDL_SCANCODE_1));
            EXPECT_EQ(o.keyboard.keycode, SDL_GetKeyFromScancode(SDL_SCANCODE_1, SDL_KMOD_LSHIFT, false));
            EXPECT_NE(o.keyboard.keycode, SDLK_1);
            EXPECT_FALSE(o.keyboard.repeat);
            EXPECT_EQ(o.keyboard.modifiers, SDL_KMOD_LSHIFT);
        });
    }
    {
        SDL_Event e = zeroed(SDL_EVENT_MOUSE_BUTTON_DOWN);
        e.button.windowID = 4;
        e.button.button = SDL_BUTTON_RIGHT;
        e.button.x = 10.5f;
        e.button.y = 20.25f;
        add("button down", e, EVENT_MOUSE_BUTTON_DOWN, 4, [](const OstrelEvent& o) {
            EXPECT_EQ(o.mouse_button.button, 3u);
            EXPECT_FLOAT_EQ(o.mouse_button.x, 10.5f);
            EXPECT_FLOAT_EQ(o.mouse_button.y, 20.25f);
        });
        e.type = SDL_EVENT_MOUSE_BUTTON_UP;
        add("button up", e, EVENT_MOUSE_BUTTON_UP, 4,
            [](const OstrelEvent& o) { EXPECT_EQ(o.mouse_button.button, 3u); });
    }
    {
        SDL_Event e = zeroed(SDL_EVENT_MOUSE_MOTION);
        e.motion.windowID = 4;
        e.motion.x = 1;
        e.motion.y = 2;
        e.motion.xrel = -3;
        e.motion.yrel = 4;
        e.motion.state = SDL_BUTTON_LMASK;
        add("motion", e, EVENT_MOUSE_MOTION, 4, [](const OstrelEvent& o) {
            EXPECT_FLOAT_EQ(o.mouse_motion.x, 1);
            EXPECT_FLOAT_EQ(o.mouse_motion.y, 2);
            EXPECT_FLOAT_EQ(o.mouse_motion.dx, -3);
            EXPECT_FLOAT_EQ(o.mouse_motion.dy, 4);
        });
    }
    {
        SDL_Event e = zeroed(SDL_EVENT_MOUSE_WHEEL);
        e.wheel.windowID = 4;
        e.wheel.x = 0.5f;
        e.wheel.y = -2;
        e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // not applied
        add("wheel", e, EVENT_MOUSE_WHEEL, 4, [](const OstrelEvent& o) {
            EXPECT_FLOAT_EQ(o.mouse_wheel.x, 0.5f);
            EXPECT_FLOAT_EQ(o.mouse_wheel.y, -2);
        });
    }
    const std::pair<uint32_t, uint16_t> fingers[] = {{SDL_EVENT_FINGER_DOWN, EVENT_FINGER_DOWN},
                                                     {SDL_EVENT_FINGER_UP, EVENT_FINGER_UP},
                                                     {SDL_EVENT_FINGER_MOTION, EVENT_FINGER_MOTION},
                                                     {SDL_EVENT_FINGER_CANCELED, EVENT_FINGER_CANCELED}};
    for (auto [sdl_type, type] : fingers) {
        SDL_Event e = zeroed(sdl_type);
        e.tfinger.windowID = 5;
        e.tfinger.touchID = 0x1122334455ull;
        e.tfinger.fingerID = 0x600000009ull;
        e.tfinger.x = 0.5f;
        e.tfinger.y = 0.25f;
        e.tfinger.dx = 0.1f;
        e.tfinger.pressure = 0.75f;
        // No main window registered: positions stay 0, ids and pressure are copied.
        add("finger", e, type, 5, [](const OstrelEvent& o) {
            EXPECT_EQ(o.finger.touch_id, 0x1122334455ull);
            EXPECT_EQ(o.finger.finger_id, 0x600000009ull);
            EXPECT_FLOAT_EQ(o.finger.x, 0);
            EXPECT_FLOAT_EQ(o.finger.y, 0);
            EXPECT_FLOAT_EQ(o.finger.dx, 0);
            EXPECT_FLOAT_EQ(o.finger.pressure, 0.75f);
        });
    }
    {
        static char path[] = "/tmp/dropped.wav";
        SDL_Event e = zeroed(SDL_EVENT_DROP_FILE);
        e.drop.windowID = 6;
        e.drop.data = path;
        add("drop file", e, EVENT_DROP_FILE, 6, [](const OstrelEvent& o) { EXPECT_EQ(o.drop.path, path); });
        e.type = SDL_EVENT_DROP_TEXT;
        add("drop text", e, EVENT_NONE, 6, [](const OstrelEvent& o) { EXPECT_EQ(o.drop.path, nullptr); });
    }
    {
        SDL_Event e = zeroed(SDL_EVENT_GAMEPAD_AXIS_MOTION);
        e.gaxis.which = 9;
        e.gaxis.axis = SDL_GAMEPAD_AXIS_LEFTY;
        e.gaxis.value = -32768;
        add("axis minimum clamps to -1", e, EVENT_GAMEPAD_AXIS_MOTION, 0, [](const OstrelEvent& o) {
            EXPECT_EQ(o.gamepad_axis.device_id, 9u);
            EXPECT_EQ(o.gamepad_axis.axis, static_cast<uint32_t>(SDL_GAMEPAD_AXIS_LEFTY));
            EXPECT_EQ(o.gamepad_axis.value, -1.0f);
        });
        e.gaxis.value = 32767;
        add("axis maximum", e, EVENT_GAMEPAD_AXIS_MOTION, 0,
            [](const OstrelEvent& o) { EXPECT_EQ(o.gamepad_axis.value, 1.0f); });
        e.gaxis.value = -16384;
        add("axis middle", e, EVENT_GAMEPAD_AXIS_MOTION, 0,
            [](const OstrelEvent& o) { EXPECT_FLOAT_EQ(o.gamepad_axis.value, -16384 / 32767.0f); });
    }
    {
        SDL_Event e = zeroed(SDL_EVENT_GAMEPAD_BUTTON_DOWN);
        e.gbutton.which = 9;
        e.gbutton.button = SDL_GAMEPAD_BUTTON_SOUTH;
        e.gbutton.down = true;
        add("pad button down", e, EVENT_GAMEPAD_BUTTON_DOWN, 0, [](const OstrelEvent& o) {
            EXPECT_EQ(o.gamepad_button.device_id, 9u);
            EXPECT_EQ(o.gamepad_button.button, static_cast<uint32_t>(SDL_GAMEPAD_BUTTON_SOUTH));
            EXPECT_TRUE(o.gamepad_button.down);
        });
        e.type = SDL_EVENT_GAMEPAD_BUTTON_UP;
        add("pad button up", e, EVENT_GAMEPAD_BUTTON_UP, 0,
            [](const OstrelEvent& o) { EXPECT_FALSE(o.gamepad_button.down); });
    }
    const std::pair<uint32_t, uint16_t> devices[] = {{SDL_EVENT_GAMEPAD_ADDED, EVENT_GAMEPAD_ADDED},
                                                     {SDL_EVENT_GAMEPAD_REMOVED, EVENT_GAMEPAD_REMOVED},
                                                     {SDL_EVENT_GAMEPAD_REMAPPED, EVENT_GAMEPAD_REMAPPED},
                                                     {SDL_EVENT_CAMERA_DEVICE_ADDED, EVENT_CAMERA_DEVICE_ADDED},
                                                     {SDL_EVENT_CAMERA_DEVICE_REMOVED, EVENT_CAMERA_DEVICE_REMOVED},
                                                     {SDL_EVENT_CAMERA_DEVICE_APPROVED, EVENT_CAMERA_DEVICE_APPROVED},
                                                     {SDL_EVENT_CAMERA_DEVICE_DENIED, EVENT_CAMERA_DEVICE_DENIED}};
    for (auto [sdl_type, type] : devices) {
        SDL_Event e = zeroed(sdl_type);
        if (sdl_type >= SDL_EVENT_CAMERA_DEVICE_ADDED) {
            e.cdevice.which = 42;
        } else {
            e.gdevice.which = 42;
        }
        add("device", e, type, 0, [](const OstrelEvent& o) { EXPECT_EQ(o.device.device_id, 42u); });
    }
    const std::pair<uint32_t, uint16_t> bare[] = {{SDL_EVENT_GAMEPAD_TOUCHPAD_DOWN, EVENT_GAMEPAD_TOUCHPAD_DOWN},
                                                  {SDL_EVENT_GAMEPAD_TOUCHPAD_MOTION, EVENT_GAMEPAD_TOUCHPAD_MOTION},
                                                  {SDL_EVENT_GAMEPAD_TOUCHPAD_UP, EVENT_GAMEPAD_TOUCHPAD_UP},
                                                  {SDL_EVENT_GAMEPAD_SENSOR_UPDATE, EVENT_GAMEPAD_SENSOR_UPDATE},
                                                  {SDL_EVENT_WILL_ENTER_BACKGROUND, EVENT_WILL_ENTER_BACKGROUND},
                                                  {SDL_EVENT_DID_ENTER_FOREGROUND, EVENT_DID_ENTER_FOREGROUND},
                                                  {SDL_EVENT_TEXT_INPUT, EVENT_NONE},
                                                  {SDL_EVENT_AUDIO_DEVICE_ADDED, EVENT_NONE},
                                                  {SDL_EVENT_TERMINATING, EVENT_NONE}};
    for (auto [sdl_type, type] : bare) {
        SDL_Event e = zeroed(sdl_type);
        // Junk in the SDL payload must not leak into the framework payload.
        std::memset(reinterpret_cast<char*>(&e) + 16, 0x5A, 32);
        add("payload-less", e, type, 0, [](const OstrelEvent& o) {
            for (unsigned char b : o.payload) ASSERT_EQ(b, 0);
        });
    }
    return out;
}

TEST(TranslateEvent, TableOfSdlEvents) {
    for (Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " (SDL type " + std::to_string(c.sdl.type) + ")");
        const OstrelEvent o = backend::translate_event(&c.sdl);
        EXPECT_EQ(o.type, c.type);
        EXPECT_EQ(o.window_id, c.window_id);
        EXPECT_EQ(o.raw_event, &c.sdl);
        c.check(o);
    }
}

TEST(TranslateEvent, EachRecordIsCompleteByItself) {
    SDL_Event wheel = zeroed(SDL_EVENT_MOUSE_WHEEL);
    wheel.wheel.windowID = 8;
    wheel.wheel.x = 3;
    SDL_Event quit = zeroed(SDL_EVENT_QUIT);
    const OstrelEvent first = backend::translate_event(&wheel);
    const OstrelEvent second = backend::translate_event(&quit);
    EXPECT_EQ(second.window_id, 0u);
    EXPECT_FLOAT_EQ(second.mouse_wheel.x, 0);
    EXPECT_FLOAT_EQ(first.mouse_wheel.x, 3);
}

// Finger positions are fractions of the main window, turned into window coordinates.
TEST(TranslateEvent, FingerScaledByMainWindowSize) {
    backend::sdl_calls().GetWindowSize = [](SDL_Window*, int* w, int* h) {
        *w = 640;
        *h = 480;
        return true;
    };
    int fake_window = 0;
    backend::set_native_window(&fake_window);
    SDL_Event e = zeroed(SDL_EVENT_FINGER_MOTION);
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    e.tfinger.dx = -0.1f;
    e.tfinger.dy = 0.5f;
    const OstrelEvent o = backend::translate_event(&e);
    backend::set_native_window(nullptr);
    backend::reset_sdl_calls();
    EXPECT_FLOAT_EQ(o.finger.x, 320);
    EXPECT_FLOAT_EQ(o.finger.y, 120);
    EXPECT_FLOAT_EQ(o.finger.dx, -64);
    EXPECT_FLOAT_EQ(o.finger.dy, 240);
}

TEST(QueuedEvent, OwnsTheDroppedPathAndDropsTheRawPointer) {
    char path[] = "/tmp/a file.wav";
    SDL_Event e = zeroed(SDL_EVENT_DROP_FILE);
    e.drop.data = path;
    QueuedEvent q = QueuedEvent::from(backend::translate_event(&e));
    std::memset(path, 'x', sizeof path - 1);  // SDL's text is gone after the callback
    EXPECT_EQ(q.event.raw_event, nullptr);
    EXPECT_EQ(q.event.drop.path, nullptr);
    const OstrelEvent* replayed = q.for_replay();
    EXPECT_STREQ(replayed->drop.path, "/tmp/a file.wav");

    SDL_Event no_path = zeroed(SDL_EVENT_DROP_FILE);
    QueuedEvent empty = QueuedEvent::from(backend::translate_event(&no_path));
    EXPECT_STREQ(empty.for_replay()->drop.path, "");
}

TEST(QueuedEvent, KeepsOtherPayloadsUnchanged) {
    SDL_Event e = zeroed(SDL_EVENT_MOUSE_MOTION);
    e.motion.x = 5;
    QueuedEvent q = QueuedEvent::from(backend::translate_event(&e));
    EXPECT_EQ(q.event.raw_event, nullptr);
    EXPECT_TRUE(q.owned_path.empty());
    EXPECT_FLOAT_EQ(q.for_replay()->mouse_motion.x, 5);
}

}  // namespace
