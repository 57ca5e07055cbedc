// The framework's own event record and the translation of SDL events into it.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// Type codes of `OstrelEvent::type`; 0 means the SDL event has no framework equivalent.
enum OstrelEventType : uint16_t {
    EVENT_NONE = 0,
    EVENT_QUIT = 1,
    EVENT_WINDOW_RESIZED = 2,
    EVENT_WINDOW_PIXEL_SIZE_CHANGED = 3,
    EVENT_WINDOW_SHOWN = 4,
    EVENT_WINDOW_HIDDEN = 5,
    EVENT_WINDOW_MINIMIZED = 6,
    EVENT_WINDOW_MAXIMIZED = 7,
    EVENT_WINDOW_CLOSE_REQUESTED = 8,
    EVENT_KEY_DOWN = 9,
    EVENT_KEY_UP = 10,
    EVENT_MOUSE_BUTTON_DOWN = 11,
    EVENT_MOUSE_BUTTON_UP = 12,
    EVENT_MOUSE_MOTION = 13,
    EVENT_MOUSE_WHEEL = 14,
    EVENT_FINGER_DOWN = 15,
    EVENT_FINGER_UP = 16,
    EVENT_FINGER_MOTION = 17,
    EVENT_DROP_FILE = 18,
    EVENT_GAMEPAD_AXIS_MOTION = 19,
    EVENT_GAMEPAD_BUTTON_DOWN = 20,
    EVENT_GAMEPAD_BUTTON_UP = 21,
    EVENT_GAMEPAD_ADDED = 22,
    EVENT_GAMEPAD_REMOVED = 23,
    EVENT_GAMEPAD_REMAPPED = 24,
    EVENT_GAMEPAD_TOUCHPAD_DOWN = 25,
    EVENT_GAMEPAD_TOUCHPAD_MOTION = 26,
    EVENT_GAMEPAD_TOUCHPAD_UP = 27,
    EVENT_GAMEPAD_SENSOR_UPDATE = 28,
    EVENT_CAMERA_DEVICE_ADDED = 29,
    EVENT_CAMERA_DEVICE_REMOVED = 30,
    EVENT_CAMERA_DEVICE_APPROVED = 31,
    EVENT_CAMERA_DEVICE_DENIED = 32,
    EVENT_WILL_ENTER_BACKGROUND = 33,
    EVENT_DID_ENTER_FOREGROUND = 34,
    // A touch the system took back (a gesture claimed it, the window lost it): the finger is gone like after
    // a finger-up, but nothing was released on purpose.
    EVENT_FINGER_CANCELED = 35,
};

struct EventWindowSize {
    int32_t width;
    int32_t height;
};

struct EventKeyboard {
    uint32_t scancode;
    uint32_t keycode;  // the key of the scancode under the event's own modifiers
    bool repeat;
    uint16_t modifiers;  // the modifiers held with the event (SDL_Keymod bits)
};

struct EventMouseButton {
    uint32_t button;  // 1 = left
    float x;
    float y;
};

struct EventMouseMotion {
    float x;
    float y;
    float dx;
    float dy;
};

struct EventMouseWheel {
    float x;
    float y;
};

struct EventFinger {
    uint64_t touch_id;
    uint64_t finger_id;
    float x;  // window coordinates
    float y;
    float dx;
    float dy;
    float pressure;
};

struct EventDrop {
    const char* path;
};

struct EventGamepadAxis {
    uint32_t device_id;
    uint32_t axis;
    float value;  // in [-1, 1]
};

struct EventGamepadButton {
    uint32_t device_id;
    uint32_t button;
    bool down;
};

struct EventDevice {
    uint32_t device_id;
};

// One translated event. The payload member to read follows from `type`; what a type does not fill is zero.
struct OstrelEvent {
    uint16_t type;
    uint32_t window_id;
    union {
        EventWindowSize window_size;
        EventKeyboard keyboard;
        EventMouseButton mouse_button;
        EventMouseMotion mouse_motion;
        EventMouseWheel mouse_wheel;
        EventFinger finger;
        EventDrop drop;
        EventGamepadAxis gamepad_axis;
        EventGamepadButton gamepad_button;
        EventDevice device;
        unsigned char payload[40];
    };
    // The translated SDL_Event; valid only while SDL's event callback runs, null in queued copies.
    void* raw_event;
};
static_assert(sizeof(OstrelEvent::payload) == 40);

// The copy of an event kept for replay at the next frame step. It owns the dropped file's path, because SDL's
// text is gone by then.
struct QueuedEvent {
    OstrelEvent event;
    std::string owned_path;

    // A queued copy of `e`: no raw pointer, and for a drop the path copied into `owned_path`.
    static QueuedEvent from(const OstrelEvent& e);
    // The event as handed to `event_in_update_loop`: a drop's path points at `owned_path`.
    const OstrelEvent* for_replay();
};

namespace backend {

// Translates the SDL_Event that SDL passed to the event callback. Never fails and never allocates.
OstrelEvent translate_event(void* sdl_event);

}  // namespace backend
}  // namespace ostrel
