// Start-up: from the command line and the sketch's settings to registered, initialised subsystems, the main
// graphics `g`, the default audio unit and the start-up report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/graphics/vertex.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

class PGraphics;

// The application's name for the platform, the main window's title and the fallback of `getTitle()`.
inline constexpr const char* application_title = "Kelvane";
// Reverse-DNS name handed to the platform with the title.
inline constexpr const char* application_identifier = "org.ostrel.sketch";
// Size of the framework's vertex record, shown in the start-up report.
inline constexpr int vertex_struct_size = static_cast<int>(sizeof(Vertex));

// Factories of the built-in back ends besides OpenGL 3.3 core, which start-up calls directly (SDL 2D, SDL
// audio). An entry stays null until its back end is part of the build; start-up then reports that no record was
// made and goes on without it.
struct BuiltinBackends {
    Subsystem* (*graphics_sdl_2d)() = nullptr;
    Subsystem* (*audio_sdl)() = nullptr;
};
BuiltinBackends& builtin_backends();

// The framework's start-up; 0 lets the program run, anything else ends it as a failure.
int ostrel_init(int argc, char** argv);

// Keeps `pixels` / `pixels_length` in step with `g`: `g`'s own array at density 1, an owned array of logical
// pixels at higher densities, nothing without `g`.
void reallocate_pixel_buffers();
// Frees an owned mirror and empties `pixels` / `pixels_length`.
void release_pixel_mirror();
// Whether `pixels` is an array of its own (true) or `g`'s (false).
bool pixel_mirror_owned();

}  // namespace ostrel
