// SDL loads the OpenGL libraries and Mesa its driver at run time and unloads them when the context and SDL go.
// What Mesa keeps for the whole process then looks leaked to LeakSanitizer; loading them once more, never to be
// unloaded, keeps the globals that point at that memory visible.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepGLLibraries {
    KeepGLLibraries() {
        for (const char* name : {"libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0", "libGLdispatch.so.0", "libglapi.so.0",
                                 "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
            dlopen(name, RTLD_LAZY | RTLD_NODELETE);
        }
    }
} keep_gl_libraries;

}  // namespace
