// Preloaded (LD_PRELOAD) into every program the start-up benchmark compares: when the process's first buffer swap
// has returned (the KELVANE_EXIT_AT_SWAP-th one, when that is set) it prints that steady-clock time in nanoseconds as
// "first swap <ns>" and ends the process at once, so that the application, the framework's bare window and plain
// SDL are timed to the same point and none pays for its shutdown.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" bool SDL_GL_SwapWindow(void* window) {
    using Swap = bool (*)(void*);
    static const Swap swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static const char* const exit_at = std::getenv("KELVANE_EXIT_AT_SWAP");
    static int swaps = 0;
    const bool swapped = swap != nullptr && swap(window);
    if (++swaps < (exit_at != nullptr ? std::atoi(exit_at) : 1)) return swapped;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    dprintf(STDOUT_FILENO, "first swap %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
    _exit(swapped ? 0 : 1);
}
