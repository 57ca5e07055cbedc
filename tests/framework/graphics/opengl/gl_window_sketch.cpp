// A sketch with a 640 x 360 window for the end-to-end test. It counts frames in `post()` (which runs with or
// without a main graphics) and quits after `--frames=N` (100 by default).
//   --antialiasing=N         the `antialiasing` setting
//   --missing-gl-entry=NAME  hides one GL entry point from the loader, so the graphics subsystem cannot start
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/api/files.h"
#include "framework/api/settings_calls.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/ostrel.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/app_entry.h"
#include "framework/runtime/settings.h"

namespace {

int frames_to_run = 100;
int antialiasing = 0;
std::string missing_entry;

SDL_FunctionPointer lookup_without_missing_entry(const char* name) {
    return missing_entry == name ? nullptr : SDL_GL_GetProcAddress(name);
}

std::string value_of(const std::string& arg) { return arg.substr(arg.find('=') + 1); }

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--frames=", 0) == 0) frames_to_run = ostrel::get_int_from_argument(arg);
        if (arg.rfind("--antialiasing=", 0) == 0) antialiasing = ostrel::get_int_from_argument(arg);
        if (arg.rfind("--missing-gl-entry=", 0) == 0) missing_entry = value_of(arg);
    }
}

void settings() {
    ostrel::size(640, 360);
    if (antialiasing > 0) ostrel::config.antialiasing(antialiasing);
    if (!missing_entry.empty()) ostrel::backend::sdl_calls().GL_GetProcAddress = lookup_without_missing_entry;
}

void setup() {
    if (!ostrel::OGL_functions_loaded()) return;
    // The window's own samples: setup runs inside a pass, with the main graphics' framebuffer bound.
    GLint samples = -1;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLES, &samples);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    std::printf("window samples: %d\n", samples);
    std::fflush(stdout);
}

void post() {
    if (ostrel::frameCount + 1 >= frames_to_run) ostrel::request_shutdown = true;
}

void shutdown() {
    std::printf("frames: %d\n", ostrel::frameCount);
    std::fflush(stdout);
}

OSTREL_MAIN
