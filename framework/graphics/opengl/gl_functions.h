// The table of OpenGL entry points the renderer calls, filled from the driver once a context is current.
//
// Code that issues GL calls includes gl.h, where every GL name calls through this table. Tests replace single
// members with counting fakes and run without a context.
#pragma once

#include <GL/glcorearb.h>

namespace ostrel {

struct GLFunctions {
#define OSTREL_GL_CORE(type, name) type name = nullptr;
#define OSTREL_GL_OPTIONAL(type, name) type name = nullptr;
#include "framework/graphics/opengl/gl_function_list.inc"
#undef OSTREL_GL_CORE
#undef OSTREL_GL_OPTIONAL
};

extern GLFunctions gl_functions;

using GLProc = void (*)();
using GLProcLookup = GLProc (*)(const char* name);

// Resolves every OpenGL 3.3 core entry point through `lookup` (and the optional later ones it has). Returns 1
// when all core ones were found; otherwise 0, with a warning naming the first missing one and the table left
// empty, so no caller can reach a half-loaded table.
int OGL_load_functions(GLProcLookup lookup);

// Empties the table (the context is gone).
void OGL_unload_functions();

// Whether the last load succeeded and the table was not emptied since.
bool OGL_functions_loaded();

}  // namespace ostrel
