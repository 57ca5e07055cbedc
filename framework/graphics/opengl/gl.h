// OpenGL for the renderer: the core declarations of GL/glcorearb.h, with every GL function name calling through
// the loaded table `ostrel::gl_functions`.
#pragma once

// The names must be defined after the table they name.
// clang-format off
#include "framework/graphics/opengl/gl_functions.h"
#include "framework/graphics/opengl/gl_call_names.inc"
// clang-format on
