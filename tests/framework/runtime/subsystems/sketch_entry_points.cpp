// A small sketch: the entry points it defines must be the ones the framework calls.
#include <SDL3/SDL_events.h>

#include <string>
#include <vector>

#include "framework/runtime/sketch_callbacks.h"

std::vector<std::string> sketch_log;

void setup() { sketch_log.push_back("setup"); }
void draw() { sketch_log.push_back("draw"); }
void keyPressed() { sketch_log.push_back("keyPressed"); }
void mouseWheel(float x, float y) {
    sketch_log.push_back("wheel " + std::to_string(int(x)) + " " + std::to_string(int(y)));
}
void arguments(const std::vector<std::string>& args) { sketch_log.push_back("args " + std::to_string(args.size())); }
bool sdl_event(const SDL_Event& e) { return e.type == SDL_EVENT_QUIT; }
void audioEvent(float& left, float& right) {
    left = 0.25f;
    right = -0.25f;
}
