// SDL loads the X11, D-Bus and udev libraries at run time and unloads them in SDL_Quit. Memory those libraries
// keep for the whole process then looks leaked to LeakSanitizer, because the globals pointing at it are
// unmapped. Loading them once more, never to be unloaded, keeps their globals visible.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepSystemLibraries {
    KeepSystemLibraries() {
        for (const char* name : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXfixes.so.3",
                                 "libXrandr.so.2", "libXss.so.1", "libdbus-1.so.3", "libudev.so.1"}) {
            dlopen(name, RTLD_LAZY | RTLD_NODELETE);
        }
    }
} keep_system_libraries;

}  // namespace

// D-Bus keeps a per-process connection buffer that it frees only at exit. Read by LeakSanitizer when present.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
