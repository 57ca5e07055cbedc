/*
 * Routes the framework's calls into the sketch through one replaceable function pointer per
 * callback. `install_sketch_callbacks` fills the slots with the sketch's global functions, the
 * `set_*` functions replace single ones, and the `run_*` functions call whatever is in the slot. A
 * slot is never null, so running one needs no check and is harmless before anything is installed.
 * The slots are plain pointers without a lock, so replacing one while another thread may be
 * running it needs synchronization by the caller.
 */
#include "framework/runtime/sketch_callbacks.h"

namespace ostrel {
namespace {

template <typename R, typename... A>
R nothing(A...) {
    return R();
}

// One callback slot; never null, a null function falls back to doing nothing.
template <typename F>
struct Slot;

// Splits a signature such as `void(int, int)` into result and argument types. Reference types stay
// references through `run`, so a callback taking `float&` writes straight to the caller's
// variable.
template <typename R, typename... A>
struct Slot<R(A...)> {
    using Fn = R (*)(A...);
    Fn fn = &nothing<R, A...>;
    // Passing null is the way to uninstall a callback; the slot then does nothing again.
    void set(Fn f) { fn = f != nullptr ? f : &nothing<R, A...>; }
    R run(A... args) const { return fn(args...); }
};

Slot<void()> settings_slot;
Slot<void(const std::vector<std::string>&)> arguments_slot;
Slot<void()> setup_slot;
Slot<void()> draw_slot;
Slot<void()> update_slot;
Slot<void(int, int)> window_resized_slot;
Slot<void()> post_slot;
Slot<void()> shutdown_slot;
Slot<void(const PAudio&)> audio_paudio_slot;
Slot<void(float&, float&)> audio_float2_slot;
Slot<void(const float&, const float&, float&, float&)> audio_float4_slot;
Slot<void()> key_pressed_slot;
Slot<void()> key_released_slot;
Slot<void()> mouse_pressed_slot;
Slot<void()> mouse_released_slot;
Slot<void()> mouse_dragged_slot;
Slot<void()> mouse_moved_slot;
Slot<void(float, float)> mouse_wheel_slot;
Slot<void()> window_closed_slot;
Slot<void(const char*)> dropped_slot;
// The one slot with a result: while it is empty, running it returns false.
Slot<bool(const SDL_Event&)> sdl_event_slot;
Slot<void(const OscMessage&)> osc_event_slot;
Slot<void(Movie*)> movie_event_slot;
Slot<void(Capture&)> capture_event_slot;
Slot<void(const std::vector<TouchPoint>&)> multitouch_slot;

}  // namespace

// Overwrites all slots, so a callback set by hand must be set after this call to last. The leading
// `::` selects the sketch's functions in the global namespace rather than names inside `ostrel`.
// Only addresses are taken; no sketch code runs here.
void install_sketch_callbacks() {
    set_settings_callback(&::settings);
    set_arguments_callback(&::arguments);
    set_setup_callback(&::setup);
    set_draw_callback(&::draw);
    set_update_callback(&::update);
    set_windowResized_callback(&::windowResized);
    set_post_callback(&::post);
    set_shutdown_callback(&::shutdown);
    // `audioEvent` is overloaded, and the parameter type of each setter picks the overload.
    // Changing a setter's signature therefore changes which function is looked up.
    set_audioEventPAudio_callback(&::audioEvent);
    set_audioEventFloatRef_2_callback(&::audioEvent);
    set_audioEventFloatRef_4_callback(&::audioEvent);
    set_keyPressed_callback(&::keyPressed);
    set_keyReleased_callback(&::keyReleased);
    set_mousePressed_callback(&::mousePressed);
    set_mouseReleased_callback(&::mouseReleased);
    set_mouseDragged_callback(&::mouseDragged);
    set_mouseMoved_callback(&::mouseMoved);
    set_mouseWheel_callback(&::mouseWheel);
    set_windowClosed_callback(&::windowClosed);
    set_dropped_callback(&::dropped);
    set_sdl_event_callback(&::sdl_event);
    set_osc_event_callback(&::oscEvent);
    set_movieEvent_callback(&::movieEvent);
    set_captureEvent_callback(&::captureEvent);
    set_multitouch_callback(&::multitouch);
}

void set_settings_callback(void (*fn)()) { settings_slot.set(fn); }
void set_arguments_callback(void (*fn)(const std::vector<std::string>&)) { arguments_slot.set(fn); }
void set_setup_callback(void (*fn)()) { setup_slot.set(fn); }
void set_draw_callback(void (*fn)()) { draw_slot.set(fn); }
void set_update_callback(void (*fn)()) { update_slot.set(fn); }
void set_windowResized_callback(void (*fn)(int, int)) { window_resized_slot.set(fn); }
void set_post_callback(void (*fn)()) { post_slot.set(fn); }
void set_shutdown_callback(void (*fn)()) { shutdown_slot.set(fn); }
void set_audioEventPAudio_callback(void (*fn)(const PAudio&)) { audio_paudio_slot.set(fn); }
void set_audioEventFloatRef_2_callback(void (*fn)(float&, float&)) { audio_float2_slot.set(fn); }
void set_audioEventFloatRef_4_callback(void (*fn)(const float&, const float&, float&, float&)) {
    audio_float4_slot.set(fn);
}
void set_keyPressed_callback(void (*fn)()) { key_pressed_slot.set(fn); }
void set_keyReleased_callback(void (*fn)()) { key_released_slot.set(fn); }
void set_mousePressed_callback(void (*fn)()) { mouse_pressed_slot.set(fn); }
void set_mouseReleased_callback(void (*fn)()) { mouse_released_slot.set(fn); }
void set_mouseDragged_callback(void (*fn)()) { mouse_dragged_slot.set(fn); }
void set_mouseMoved_callback(void (*fn)()) { mouse_moved_slot.set(fn); }
void set_mouseWheel_callback(void (*fn)(float, float)) { mouse_wheel_slot.set(fn); }
void set_windowClosed_callback(void (*fn)()) { window_closed_slot.set(fn); }
void set_dropped_callback(void (*fn)(const char*)) { dropped_slot.set(fn); }
void set_sdl_event_callback(bool (*fn)(const SDL_Event&)) { sdl_event_slot.set(fn); }
void set_osc_event_callback(void (*fn)(const OscMessage&)) { osc_event_slot.set(fn); }
void set_movieEvent_callback(void (*fn)(Movie*)) { movie_event_slot.set(fn); }
void set_captureEvent_callback(void (*fn)(Capture&)) { capture_event_slot.set(fn); }
void set_multitouch_callback(void (*fn)(const std::vector<TouchPoint>&)) { multitouch_slot.set(fn); }

void run_settings_callback() { settings_slot.run(); }
// The list is passed on by reference, not copied; a sketch that needs the arguments later must
// copy them.
void run_arguments_callback(const std::vector<std::string>& args) { arguments_slot.run(args); }
void run_setup_callback() { setup_slot.run(); }
void run_draw_callback() { draw_slot.run(); }
void run_update_callback() { update_slot.run(); }
// Forwards its parameters, not the framework globals that share their names.
void run_windowResized_callback(int width, int height) { window_resized_slot.run(width, height); }
void run_post_callback() { post_slot.run(); }
void run_shutdown_callback() { shutdown_slot.run(); }
void run_audioEventPAudio_callback(const PAudio& audio) { audio_paudio_slot.run(audio); }
// The callback changes both samples in place. With an empty slot they keep the values the caller
// put in.
void run_audioEventFloatRef_2_callback(float& left, float& right) { audio_float2_slot.run(left, right); }
// Inputs are read-only and results go to the two output references. An empty slot leaves the
// outputs untouched, so the caller must give them a value beforehand if it reads them afterwards.
void run_audioEventFloatRef_4_callback(const float& in_left, const float& in_right, float& out_left, float& out_right) {
    audio_float4_slot.run(in_left, in_right, out_left, out_right);
}
// Takes no arguments: the HID subsystem stores the key in `key`, `keyCode` and `keyModifiers`
// before it calls this.
void run_keyPressed_callback() { key_pressed_slot.run(); }
void run_keyReleased_callback() { key_released_slot.run(); }
void run_mousePressed_callback() { mouse_pressed_slot.run(); }
void run_mouseReleased_callback() { mouse_released_slot.run(); }
// A motion event leads to either this or the moved callback, depending on whether a button is
// held.
void run_mouseDragged_callback() { mouse_dragged_slot.run(); }
void run_mouseMoved_callback() { mouse_moved_slot.run(); }
// The scroll amounts reach the sketch only as arguments; the HID handler stores them in no global.
void run_mouseWheel_callback(float x, float y) { mouse_wheel_slot.run(x, y); }
void run_windowClosed_callback() { window_closed_slot.run(); }
// Only the pointer is forwarded, so a sketch that wants the path after the callback returns should
// copy the text.
void run_dropped_callback(const char* path) { dropped_slot.run(path); }
// Hands the sketch's answer back to the caller unchanged.
bool run_sdl_event_callback(const SDL_Event& event) { return sdl_event_slot.run(event); }
void run_osc_event_callback(const OscMessage& message) { osc_event_slot.run(message); }
void run_movieEvent_callback(Movie* movie) { movie_event_slot.run(movie); }
void run_captureEvent_callback(Capture& capture) { capture_event_slot.run(capture); }
// The HID subsystem passes its own live list, which the next finger event may change; keep a copy,
// not the reference.
void run_multitouch_callback(const std::vector<TouchPoint>& touches) { multitouch_slot.run(touches); }

}  // namespace ostrel
