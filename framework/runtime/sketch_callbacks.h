// The sketch's callbacks: free functions with fixed names that a sketch defines and the framework calls.
//
// The framework links an empty weak default for each entry point; a sketch's own definition replaces it at
// link time. That only works when the sketch's object files go into the executable itself: a definition left
// in a static archive is never pulled in, because the weak default already satisfies the reference. Link
// sketch code as object files (or the archive with WHOLE_ARCHIVE).
//
// Start-up installs the linked entry points into a table of slots (`install_sketch_callbacks`); the framework
// calls the slots through `run_<name>_callback`, and `set_<name>_callback` replaces a slot at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

namespace ostrel {

class OscMessage;
class PAudio;
class Movie;
class Capture;

// One current touch, in window coordinates times the pointer scale.
struct TouchPoint {
    int32_t id;
    float x;
    float y;
    float dx;
    float dy;
    float pressure;
};

}  // namespace ostrel

// Entry points a sketch may define (global namespace).
void settings();
void arguments(const std::vector<std::string>& args);
void setup();
void draw();
void update();
void windowResized(int width, int height);
void post();
void shutdown();
void audioEvent(const ostrel::PAudio& audio);
void audioEvent(float& left, float& right);
void audioEvent(const float& in_left, const float& in_right, float& out_left, float& out_right);
void keyPressed();
void keyReleased();
void mousePressed();
void mouseReleased();
void mouseDragged();
void mouseMoved();
void mouseWheel(float x, float y);
void windowClosed();
void dropped(const char* path);
bool sdl_event(const SDL_Event& event);
void oscEvent(const ostrel::OscMessage& message);
void movieEvent(ostrel::Movie* movie);
void captureEvent(ostrel::Capture& capture);
void multitouch(const std::vector<ostrel::TouchPoint>& touches);

namespace ostrel {

// Installs every linked entry point (the sketch's or the framework's default) into its slot.
void install_sketch_callbacks();

// A null function restores the slot's empty default.
void set_settings_callback(void (*fn)());
void set_arguments_callback(void (*fn)(const std::vector<std::string>&));
void set_setup_callback(void (*fn)());
void set_draw_callback(void (*fn)());
void set_update_callback(void (*fn)());
void set_windowResized_callback(void (*fn)(int, int));
void set_post_callback(void (*fn)());
void set_shutdown_callback(void (*fn)());
void set_audioEventPAudio_callback(void (*fn)(const PAudio&));
void set_audioEventFloatRef_2_callback(void (*fn)(float&, float&));
void set_audioEventFloatRef_4_callback(void (*fn)(const float&, const float&, float&, float&));
void set_keyPressed_callback(void (*fn)());
void set_keyReleased_callback(void (*fn)());
void set_mousePressed_callback(void (*fn)());
void set_mouseReleased_callback(void (*fn)());
void set_mouseDragged_callback(void (*fn)());
void set_mouseMoved_callback(void (*fn)());
void set_mouseWheel_callback(void (*fn)(float, float));
void set_windowClosed_callback(void (*fn)());
void set_dropped_callback(void (*fn)(const char*));
void set_sdl_event_callback(bool (*fn)(const SDL_Event&));
void set_osc_event_callback(void (*fn)(const OscMessage&));
void set_movieEvent_callback(void (*fn)(Movie*));
void set_captureEvent_callback(void (*fn)(Capture&));
void set_multitouch_callback(void (*fn)(const std::vector<TouchPoint>&));

void run_settings_callback();
void run_arguments_callback(const std::vector<std::string>& args);
void run_setup_callback();
void run_draw_callback();
void run_update_callback();
void run_windowResized_callback(int width, int height);
void run_post_callback();
void run_shutdown_callback();
void run_audioEventPAudio_callback(const PAudio& audio);
void run_audioEventFloatRef_2_callback(float& left, float& right);
void run_audioEventFloatRef_4_callback(const float& in_left, const float& in_right, float& out_left, float& out_right);
void run_keyPressed_callback();
void run_keyReleased_callback();
void run_mousePressed_callback();
void run_mouseReleased_callback();
void run_mouseDragged_callback();
void run_mouseMoved_callback();
void run_mouseWheel_callback(float x, float y);
void run_windowClosed_callback();
void run_dropped_callback(const char* path);
bool run_sdl_event_callback(const SDL_Event& event);
void run_osc_event_callback(const OscMessage& message);
void run_movieEvent_callback(Movie* movie);
void run_captureEvent_callback(Capture& capture);
void run_multitouch_callback(const std::vector<TouchPoint>& touches);

}  // namespace ostrel
