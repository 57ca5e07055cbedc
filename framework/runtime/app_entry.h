// The process entry through SDL's application callbacks, the dispatch of every SDL event, and the sketch's
// window-control functions.
#pragma once

#include <SDL3/SDL_init.h>

#include <string>

#include "framework/platform/events.h"

namespace ostrel {

// Runs the program: SDL_RunApp, which enters SDL's callback loop with the four callbacks below.
int run_app(int argc, char* argv[]);

// SDL's application callbacks; the application state pointer is not used.
SDL_AppResult SDL_AppInit(void** appstate, int argc, char* argv[]);
SDL_AppResult SDL_AppIterate(void* appstate);
SDL_AppResult SDL_AppEvent(void* appstate, SDL_Event* event);
void SDL_AppQuit(void* appstate, SDL_AppResult result);

// The framework's handling of one translated event: queue a copy for the next step, hand it to every record,
// then act on quit, resize, close, ESC and background changes.
void ostrel_dispatch_event(const OstrelEvent& e);

void setTitle(const std::string& title);
// The main window's title, or the application title without one.
std::string getTitle();
void setLocation(int x, int y);
void getLocation(int& x, int& y);
void setWindowSize(int width, int height);
void getWindowSize(int& width, int& height);

}  // namespace ostrel

// Defines the program's `main`: put `OSTREL_MAIN` in exactly one source file of a sketch. The framework library
// cannot carry `main` itself, or every program linked with it (tests included) would start the sketch loop.
#define OSTREL_MAIN \
    int main(int argc, char* argv[]) { return ::ostrel::run_app(argc, argv); }
