/*
 * Fills the global table of GL entry points through a caller's lookup, all or nothing, and empties
 * it again, with one flag telling which of the two happened last.
 */
#include "framework/graphics/opengl/gl_functions.h"

#include "framework/console/console.h"

namespace ostrel {

GLFunctions gl_functions;

namespace {
bool loaded = false;
}

int OGL_load_functions(GLProcLookup lookup) {
    OGL_unload_functions();
    if (lookup == nullptr) return 0;
    // Built aside and copied only when no core name is missing; absent optional entries stay null
    // and raise no warning.
    GLFunctions table;
    const char* missing = nullptr;
#define OSTREL_GL_CORE(type, name)                      \
    table.name = reinterpret_cast<type>(lookup(#name)); \
    if (table.name == nullptr && missing == nullptr) missing = #name;
#define OSTREL_GL_OPTIONAL(type, name) table.name = reinterpret_cast<type>(lookup(#name));
#include "framework/graphics/opengl/gl_function_list.inc"
#undef OSTREL_GL_CORE
#undef OSTREL_GL_OPTIONAL
    if (missing != nullptr) {
        warning("'OGL_load_functions' :: the driver has no entry point ", missing, ".");
        return 0;
    }
    gl_functions = table;
    loaded = true;
    return 1;
}

void OGL_unload_functions() {
    gl_functions = GLFunctions{};
    loaded = false;
}

bool OGL_functions_loaded() { return loaded; }

}  // namespace ostrel
