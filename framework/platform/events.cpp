/*
 * Turns SDL events into the framework's flat records and makes copies of them that outlive SDL's
 * callback. translate_event clears a record, finds the window the event belongs to and fills the
 * union member that fits the type; events that need only a type code go through simple_type. The
 * result still borrows SDL's memory through the raw pointer and a dropped file's path. Keeping an
 * event therefore takes two steps: QueuedEvent::from while that memory is valid, then for_replay
 * on the stored copy before it is read.
 */
#include "framework/platform/events.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>

#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace ostrel {

QueuedEvent QueuedEvent::from(const OstrelEvent& e) {
    QueuedEvent q{e, {}};
    // Cleared because SDL's event is gone by the time the copy is replayed.
    q.event.raw_event = nullptr;
    if (e.type == EVENT_DROP_FILE) {
        // A null path leaves `owned_path` empty, so the replayed event carries an empty string
        // instead of null.
        if (e.drop.path != nullptr) q.owned_path = e.drop.path;
        q.event.drop.path = nullptr;
    }
    return q;
}

// The pointer is set here and not in `from`, because copying or moving a QueuedEvent, for example
// when its container grows, can relocate the text. The returned pointer refers to this object and
// is good only while the object stays where it is.
const OstrelEvent* QueuedEvent::for_replay() {
    if (event.type == EVENT_DROP_FILE) event.drop.path = owned_path.c_str();
    return &event;
}

namespace backend {
namespace {

// SDL_Event is a union, so the id has to be read through the member that matches the type. Window
// and drop events are recognised by SDL's contiguous number ranges, the others one by one. The
// result is 0 for events tied to no window, such as those of gamepads.
uint32_t window_id_of(const SDL_Event& e) {
    const uint32_t t = e.type;
    if (t >= SDL_EVENT_WINDOW_FIRST && t <= SDL_EVENT_WINDOW_LAST) return e.window.windowID;
    switch (t) {
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
            return e.key.windowID;
        case SDL_EVENT_MOUSE_MOTION:
            return e.motion.windowID;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            return e.button.windowID;
        case SDL_EVENT_MOUSE_WHEEL:
            return e.wheel.windowID;
        case SDL_EVENT_FINGER_DOWN:
        case SDL_EVENT_FINGER_UP:
        case SDL_EVENT_FINGER_MOTION:
        case SDL_EVENT_FINGER_CANCELED:
            return e.tfinger.windowID;
        default:
            break;
    }
    // The range also takes in drops that have no framework type, such as dropped text; they come
    // out as EVENT_NONE but keep their window id.
    if (t >= SDL_EVENT_DROP_FILE && t <= SDL_EVENT_DROP_POSITION) return e.drop.windowID;
    return 0;
}

// Finger positions arrive as fractions of the window; the framework works in window coordinates.
void translate_finger(const SDL_TouchFingerEvent& f, EventFinger& out) {
    out.touch_id = f.touchID;
    out.finger_id = f.fingerID;
    out.pressure = f.pressure;
    int w = 0;
    int h = 0;
    auto* window = static_cast<SDL_Window*>(get_native_window());
    // On this return the position and movement stay zero from the clearing in translate_event,
    // while the ids and pressure are already set. Otherwise, in an 800×600 window, a touch at
    // (0.25, 0.5) becomes (200, 300).
    if (window == nullptr || !sdl_calls().GetWindowSize(window, &w, &h)) return;
    out.x = f.x * static_cast<float>(w);
    out.dx = f.dx * static_cast<float>(w);
    out.y = f.y * static_cast<float>(h);
    out.dy = f.dy * static_cast<float>(h);
}

// For events passed on without a payload. Gamepad touchpad and sensor events are among them, so
// their details can be read only through `raw_event`. A new event that carries data needs its own
// case in translate_event instead.
uint16_t simple_type(uint32_t sdl_type) {
    switch (sdl_type) {
        case SDL_EVENT_QUIT:
            return EVENT_QUIT;
        case SDL_EVENT_WINDOW_SHOWN:
            return EVENT_WINDOW_SHOWN;
        case SDL_EVENT_WINDOW_HIDDEN:
            return EVENT_WINDOW_HIDDEN;
        case SDL_EVENT_WINDOW_MINIMIZED:
            return EVENT_WINDOW_MINIMIZED;
        case SDL_EVENT_WINDOW_MAXIMIZED:
            return EVENT_WINDOW_MAXIMIZED;
        case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
            return EVENT_WINDOW_CLOSE_REQUESTED;
        case SDL_EVENT_GAMEPAD_TOUCHPAD_DOWN:
            return EVENT_GAMEPAD_TOUCHPAD_DOWN;
        case SDL_EVENT_GAMEPAD_TOUCHPAD_MOTION:
            return EVENT_GAMEPAD_TOUCHPAD_MOTION;
        case SDL_EVENT_GAMEPAD_TOUCHPAD_UP:
            return EVENT_GAMEPAD_TOUCHPAD_UP;
        case SDL_EVENT_GAMEPAD_SENSOR_UPDATE:
            return EVENT_GAMEPAD_SENSOR_UPDATE;
        case SDL_EVENT_WILL_ENTER_BACKGROUND:
            return EVENT_WILL_ENTER_BACKGROUND;
        case SDL_EVENT_DID_ENTER_FOREGROUND:
            return EVENT_DID_ENTER_FOREGROUND;
        default:
            return EVENT_NONE;
    }
}

}  // namespace

// A null input gives EVENT_NONE with the other fields zero. The record is returned by value, but
// its raw pointer and drop path still refer to the SDL event passed in.
OstrelEvent translate_event(void* sdl_event) {
    OstrelEvent out;
    // Clears the whole union, not just one member, so fields that a case below does not write read
    // as zero. The early return in translate_finger depends on this.
    std::memset(&out, 0, sizeof out);
    out.raw_event = sdl_event;
    if (sdl_event == nullptr) return out;
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
    // Set before the switch, so that events without a framework type carry it too.
    out.window_id = window_id_of(e);

    switch (e.type) {
        case SDL_EVENT_WINDOW_RESIZED:
        case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
            out.type = e.type == SDL_EVENT_WINDOW_RESIZED ? EVENT_WINDOW_RESIZED : EVENT_WINDOW_PIXEL_SIZE_CHANGED;
            // For these two events SDL puts the new width in data1 and the new height in data2:
            // window coordinates for a resize, pixels for a pixel size change.
            out.window_size = {e.window.data1, e.window.data2};
            break;
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
            out.type = e.type == SDL_EVENT_KEY_DOWN ? EVENT_KEY_DOWN : EVENT_KEY_UP;
            out.keyboard.scancode = static_cast<uint32_t>(e.key.scancode);
            // Looked up from the scancode with the event's modifiers instead of taken from the
            // event's own key field: on a US layout, Shift with the A key gives 'A', not 'a'.
            out.keyboard.keycode = SDL_GetKeyFromScancode(e.key.scancode, e.key.mod, false);
            out.keyboard.repeat = e.key.repeat;
            out.keyboard.modifiers = e.key.mod;
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            out.type = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? EVENT_MOUSE_BUTTON_DOWN : EVENT_MOUSE_BUTTON_UP;
            out.mouse_button = {e.button.button, e.button.x, e.button.y};
            break;
        case SDL_EVENT_MOUSE_MOTION:
            out.type = EVENT_MOUSE_MOTION;
            out.mouse_motion = {e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel};
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            out.type = EVENT_MOUSE_WHEEL;
            out.mouse_wheel = {e.wheel.x, e.wheel.y};
            break;
        case SDL_EVENT_FINGER_DOWN:
        case SDL_EVENT_FINGER_UP:
        case SDL_EVENT_FINGER_MOTION:
        case SDL_EVENT_FINGER_CANCELED:
            out.type = e.type == SDL_EVENT_FINGER_DOWN     ? EVENT_FINGER_DOWN
                       : e.type == SDL_EVENT_FINGER_UP     ? EVENT_FINGER_UP
                       : e.type == SDL_EVENT_FINGER_MOTION ? EVENT_FINGER_MOTION
                                                           : EVENT_FINGER_CANCELED;
            translate_finger(e.tfinger, out.finger);
            break;
        case SDL_EVENT_DROP_FILE:
            out.type = EVENT_DROP_FILE;
            // Borrowed from SDL, not copied, which keeps translation free of allocations;
            // QueuedEvent::from makes the lasting copy.
            out.drop.path = e.drop.data;
            break;
        case SDL_EVENT_GAMEPAD_AXIS_MOTION:
            out.type = EVENT_GAMEPAD_AXIS_MOTION;
            // SDL's range is [-32768, 32767]; the lowest value would land just below -1.
            out.gamepad_axis = {e.gaxis.which, e.gaxis.axis,
                                std::max(-1.0f, static_cast<float>(e.gaxis.value / 32767.0))};
            break;
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        case SDL_EVENT_GAMEPAD_BUTTON_UP:
            out.type = e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ? EVENT_GAMEPAD_BUTTON_DOWN : EVENT_GAMEPAD_BUTTON_UP;
            out.gamepad_button = {e.gbutton.which, e.gbutton.button, e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN};
            break;
        case SDL_EVENT_GAMEPAD_ADDED:
        case SDL_EVENT_GAMEPAD_REMOVED:
        case SDL_EVENT_GAMEPAD_REMAPPED:
            out.type = e.type == SDL_EVENT_GAMEPAD_ADDED     ? EVENT_GAMEPAD_ADDED
                       : e.type == SDL_EVENT_GAMEPAD_REMOVED ? EVENT_GAMEPAD_REMOVED
                                                             : EVENT_GAMEPAD_REMAPPED;
            out.device.device_id = e.gdevice.which;
            break;
        case SDL_EVENT_CAMERA_DEVICE_ADDED:
        case SDL_EVENT_CAMERA_DEVICE_REMOVED:
        case SDL_EVENT_CAMERA_DEVICE_APPROVED:
        case SDL_EVENT_CAMERA_DEVICE_DENIED:
            // Works because both enums list the four camera events in the same order without gaps.
            // A denied camera is 3 above the added event in SDL, which gives 29 + 3 = 32,
            // EVENT_CAMERA_DEVICE_DENIED. Reordering either list would break this.
            out.type = static_cast<uint16_t>(EVENT_CAMERA_DEVICE_ADDED + (e.type - SDL_EVENT_CAMERA_DEVICE_ADDED));
            out.device.device_id = e.cdevice.which;
            break;
        default:
            out.type = simple_type(e.type);
            break;
    }
    return out;
}

}  // namespace backend
}  // namespace ostrel
