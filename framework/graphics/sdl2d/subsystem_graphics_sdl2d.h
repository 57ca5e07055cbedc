// The SDL 2D graphics subsystem (renderer 184): the main window with an SDL 2D renderer instead of an OpenGL
// context, the main graphics drawn straight into it, and the presentation of each frame.
#pragma once

#include "framework/runtime/subsystem.h"

// A new graphics record of this subsystem, owned by the caller.
ostrel::Subsystem* ostrel_create_subsystem_graphics_sdl2d();

namespace ostrel {

// How the renderer maps the sketch's window coordinates onto its output.
struct SDL2DPresentation {
    bool logical = false;  // a logical size of the window's size that SDL stretches over the output
    float scale = 1.0f;    // otherwise this render scale on both axes
};

// The rule for a window of this pixel density: with high density allowed and a density above 1 the sketch keeps
// drawing in window coordinates on a logical size; otherwise the renderer scales by the density.
SDL2DPresentation choose_presentation(bool high_pixel_density, float density);

}  // namespace ostrel
