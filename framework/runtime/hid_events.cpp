/*
 * Turns key, mouse, finger and file-drop events into the input globals and the sketch's input
 * callbacks. The record carries two event hooks that apply the same tests and both end in
 * `handle`; `handle_in_loop` lets just one of them act, so an event offered to both is handled
 * once. The pointer state lives in file statics, not in the record, and therefore outlasts it.
 */
#include "framework/runtime/hid_events.h"

#include <algorithm>

#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/runtime/settings.h"

namespace ostrel::subsystem {
namespace {

bool handle_in_loop = true;
float pointer_scale_x = 1.0f;
float pointer_scale_y = 1.0f;
// Private copy of the button state: the choice between dragged and moved stays right even if a
// sketch writes to `isMousePressed`.
bool mouse_pressed = false;
std::vector<TouchPoint> touches;

// Relies on the numeric order of the event constants. A type inside the range that `handle` has no
// case for ends in its default branch.
bool is_input(uint16_t type) {
    return (type >= EVENT_KEY_DOWN && type <= EVENT_DROP_FILE) || type == EVENT_FINGER_CANCELED;
}

// Events of other windows (secondary windows) are theirs.
bool belongs_to_main_window(const OstrelEvent& e) {
    // Id 0 means no window on either side. With main window 3, events with ids 0 and 3 pass and 5
    // is refused; while the main id is 0, every event passes.
    const uint32_t main_id = backend::get_main_window_id();
    return e.window_id == 0 || main_id == 0 || e.window_id == main_id;
}

// The id keeps its low 32 bits, so 4294967298 becomes 2; lookups must use the same conversion to
// find the point again. Position and movement are both scaled, pressure is not.
TouchPoint touch_of(const EventFinger& f) {
    return {static_cast<int32_t>(static_cast<uint32_t>(f.finger_id)),
            f.x * pointer_scale_x,
            f.y * pointer_scale_y,
            f.dx * pointer_scale_x,
            f.dy * pointer_scale_y,
            f.pressure};
}

std::vector<TouchPoint>::iterator find_touch(int32_t id) {
    return std::find_if(touches.begin(), touches.end(), [id](const TouchPoint& t) { return t.id == id; });
}

// Globals are written before the callback runs, because most callbacks take no arguments and the
// sketch reads the details from the globals.
void handle(const OstrelEvent& e) {
    switch (e.type) {
        case EVENT_KEY_DOWN:
            keyCode = static_cast<int>(e.keyboard.scancode);
            key = static_cast<int>(e.keyboard.keycode);
            keyModifiers = e.keyboard.modifiers;
            isKeyPressed = true;
            // An ignored repeat skips the callback only; the key globals above are refreshed all
            // the same.
            if (!(e.keyboard.repeat && config.ignore_key_repeat.value_or(false))) run_keyPressed_callback();
            break;
        case EVENT_KEY_UP:
            keyCode = static_cast<int>(e.keyboard.scancode);
            key = static_cast<int>(e.keyboard.keycode);
            keyModifiers = e.keyboard.modifiers;
            isKeyPressed = false;
            run_keyReleased_callback();
            break;
        case EVENT_MOUSE_BUTTON_DOWN:
            mouseButton = static_cast<int>(e.mouse_button.button);
            mouse_pressed = true;
            isMousePressed = true;
            run_mousePressed_callback();
            break;
        case EVENT_MOUSE_BUTTON_UP:
            // Reset before the callback, so `mouseButton` already reads -1 inside the release
            // callback.
            mouseButton = -1;
            mouse_pressed = false;
            isMousePressed = false;
            run_mouseReleased_callback();
            break;
        case EVENT_MOUSE_MOTION:
            // The old position must be saved first. With `mouseX` at 10 and scale 2, an event at x
            // 12 gives `pmouseX` 10 and `mouseX` 24. This happens per motion event, not per frame.
            pmouseX = mouseX;
            pmouseY = mouseY;
            mouseX = e.mouse_motion.x * pointer_scale_x;
            mouseY = e.mouse_motion.y * pointer_scale_y;
            if (mouse_pressed) {
                run_mouseDragged_callback();
            } else {
                run_mouseMoved_callback();
            }
            break;
        case EVENT_MOUSE_WHEEL:
            run_mouseWheel_callback(e.mouse_wheel.x, e.mouse_wheel.y);
            break;
        case EVENT_FINGER_DOWN: {
            const TouchPoint point = touch_of(e.finger);
            auto it = find_touch(point.id);
            // A second down for a listed id replaces its point in place, which keeps ids unique
            // and the order of first touch intact.
            if (it != touches.end()) {
                *it = point;
            } else {
                touches.push_back(point);
            }
            run_multitouch_callback(touches);
            break;
        }
        case EVENT_FINGER_UP:
        case EVENT_FINGER_CANCELED: {
            // A cancelled touch ends like a lifted finger, or its point would stay in the list for good.
            auto it = find_touch(touch_of(e.finger).id);
            // The point goes before the callback, so the sketch sees only the remaining touches.
            // An unknown id removes nothing, yet the callback still runs.
            if (it != touches.end()) touches.erase(it);
            run_multitouch_callback(touches);
            break;
        }
        case EVENT_FINGER_MOTION: {
            const TouchPoint point = touch_of(e.finger);
            auto it = find_touch(point.id);
            // Motion of a finger that is not listed does not add it; only a down event does.
            if (it != touches.end()) *it = point;
            run_multitouch_callback(touches);
            break;
        }
        case EVENT_DROP_FILE:
            run_dropped_callback(e.drop.path);
            break;
        default:
            break;
    }
}

void on_event(const OstrelEvent* e) {
    if (e != nullptr && !handle_in_loop && is_input(e->type) && belongs_to_main_window(*e)) handle(*e);
}

void on_event_in_update_loop(const OstrelEvent* e) {
    if (e != nullptr && handle_in_loop && is_input(e->type) && belongs_to_main_window(*e)) handle(*e);
}

SubsystemCapabilities flags() {
    SubsystemCapabilities c;
    c.events = true;
    return c;
}

// Nothing to release, since the record owns no resources.
void do_nothing() {}
const char* name() { return "HID Events ( mouse, keyboard, drag-n-dr... )"; }

// NaN fails the comparison too and so takes the fallback.
float valid_scale(float s) { return s > 0.0f ? s : 1.0f; }

Subsystem* create_hid_record() {
    auto* s = new Subsystem{};
    s->get_flags = flags;
    s->shutdown = do_nothing;
    s->event = on_event;
    s->event_in_update_loop = on_event_in_update_loop;
    s->name = name;
    return s;
}

}  // namespace

void hid_handle_events_in_loop(bool in_loop) { handle_in_loop = in_loop; }

void hid_set_pointer_scale(float x_scale, float y_scale) {
    pointer_scale_x = valid_scale(x_scale);
    pointer_scale_y = valid_scale(y_scale);
}

// This is the live list: later finger events change it and may invalidate iterators, so copy it to
// keep a snapshot.
const std::vector<TouchPoint>& hid_touch_points() { return touches; }

}  // namespace ostrel::subsystem

ostrel::Subsystem* ostrel_create_subsystem_hid() { return ostrel::subsystem::create_hid_record(); }
