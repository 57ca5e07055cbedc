// The framework's weak defaults of the sketch entry points; a sketch's own definition takes their place at
// link time. Kept apart from the callback table so nothing here can be inlined into its callers.
#include "framework/runtime/sketch_callbacks.h"

#define OSTREL_WEAK __attribute__((weak))

OSTREL_WEAK void settings() {}
OSTREL_WEAK void arguments(const std::vector<std::string>&) {}
OSTREL_WEAK void setup() {}
OSTREL_WEAK void draw() {}
OSTREL_WEAK void update() {}
OSTREL_WEAK void windowResized(int, int) {}
OSTREL_WEAK void post() {}
OSTREL_WEAK void shutdown() {}
OSTREL_WEAK void audioEvent(const ostrel::PAudio&) {}
OSTREL_WEAK void audioEvent(float&, float&) {}
OSTREL_WEAK void audioEvent(const float&, const float&, float&, float&) {}
OSTREL_WEAK void keyPressed() {}
OSTREL_WEAK void keyReleased() {}
OSTREL_WEAK void mousePressed() {}
OSTREL_WEAK void mouseReleased() {}
OSTREL_WEAK void mouseDragged() {}
OSTREL_WEAK void mouseMoved() {}
OSTREL_WEAK void mouseWheel(float, float) {}
OSTREL_WEAK void windowClosed() {}
OSTREL_WEAK void dropped(const char*) {}
OSTREL_WEAK bool sdl_event(const SDL_Event&) { return false; }
OSTREL_WEAK void oscEvent(const ostrel::OscMessage&) {}
OSTREL_WEAK void movieEvent(ostrel::Movie*) {}
OSTREL_WEAK void captureEvent(ostrel::Capture&) {}
OSTREL_WEAK void multitouch(const std::vector<ostrel::TouchPoint>&) {}
