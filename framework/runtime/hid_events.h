// The HID-events subsystem: keyboard, mouse, touch and file-drop events become the sketch's input globals and
// input callbacks.
#pragma once

#include <vector>

#include "framework/runtime/sketch_callbacks.h"
#include "framework/runtime/subsystem.h"

// A new HID-events record, owned by the caller.
ostrel::Subsystem* ostrel_create_subsystem_hid();

namespace ostrel::subsystem {

// True (the default): input is handled when queued events are replayed in the frame loop; false: at once in
// SDL's event callback.
void hid_handle_events_in_loop(bool in_loop);
// Scale applied to mouse positions and touch coordinates; a value not above 0 (or NaN) becomes 1.
void hid_set_pointer_scale(float x_scale, float y_scale);
// The current touch points, in order of first touch.
const std::vector<TouchPoint>& hid_touch_points();

}  // namespace ostrel::subsystem
