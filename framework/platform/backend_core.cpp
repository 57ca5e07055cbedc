// Process-level services: SDL initialisation, signals, metadata, base path, clock, file loading and memory advice.
#include <SDL3/SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "framework/console/console.h"
#include "framework/platform/backend.h"

namespace ostrel {

uint64_t get_ticks() { return backend::get_ticks(); }

namespace backend {

uint32_t sdl_init_flags(const SubsystemCapabilities& c) {
    uint32_t flags = 0;
    if (c.video) flags |= SDL_INIT_VIDEO;
    if (c.audio) flags |= SDL_INIT_AUDIO;
    if (c.events) flags |= SDL_INIT_EVENTS;
    if (c.gamepad) flags |= SDL_INIT_GAMEPAD;
    if (c.camera) flags |= SDL_INIT_CAMERA;
    return flags;
}

// SDL's reason is the only clue to why a display or device refused, so it goes to the console.
bool platform_init(const SubsystemCapabilities& capabilities) {
    if (SDL_Init(sdl_init_flags(capabilities))) return true;
    error("SDL_Init failed: ", SDL_GetError());
    return false;
}

bool platform_init_subsystem(const SubsystemCapabilities& capabilities) {
    const uint32_t flags = sdl_init_flags(capabilities);
    if (flags == 0) return true;
    if (SDL_InitSubSystem(flags)) return true;
    error("SDL_InitSubSystem failed: ", SDL_GetError());
    return false;
}

void platform_quit() { SDL_Quit(); }

namespace {

// The first interrupting signal; a lock-free atomic, so a handler on any thread may set it.
std::atomic<int> interrupting{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_interrupt(int number) {
    int none = 0;
    interrupting.compare_exchange_strong(none, number);
}

void on_broken_pipe(int) {}

// A handler, not SIG_IGN: an ignored signal would stay ignored in programs started from here. A signal the
// program was started to ignore (nohup) stays ignored.
void catch_signal(int number, void (*handler)(int)) {
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

void catch_interrupts() {
    interrupting = 0;
    // SDL would turn SIGINT and SIGTERM into a quit event that does not say which signal came.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) catch_signal(number, on_interrupt);
    catch_signal(SIGPIPE, on_broken_pipe);
}

int interrupting_signal() { return interrupting.load(); }

void set_app_metadata(const char* name, const char* version, const char* identifier) {
    SDL_SetAppMetadata(name, version, identifier);
}

std::string get_base_path() {
    const char* path = SDL_GetBasePath();
    return path != nullptr ? std::string(path) : std::string();
}

uint64_t get_ticks() { return SDL_GetTicks(); }

namespace {

// Appends the rest of `io` in pieces (all of a stream that cannot tell its size, or what a file
// gained while it was read); false once it would hold more than `max_bytes`.
bool read_rest(SDL_IOStream* io, std::vector<uint8_t>& bytes, uint64_t max_bytes) {
    uint8_t piece[65536];
    size_t got = 0;
    while ((got = SDL_ReadIO(io, piece, sizeof piece)) > 0) {
        if (bytes.size() + got > max_bytes) return false;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return true;
}

// Reads up to `size` bytes of `io` straight into `bytes`, so the file is held once.
void read_sized(SDL_IOStream* io, std::vector<uint8_t>& bytes, uint64_t size) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t got = SDL_ReadIO(io, bytes.data() + done, bytes.size() - done);
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
}

}  // namespace

std::vector<uint8_t> load_file(const std::string& path, uint64_t max_bytes) {
    SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "rb");
    if (io == nullptr) {
        warning("load_file: failed to read '", path, "' (", SDL_GetError(), ")");
        return {};
    }
    std::vector<uint8_t> bytes;
    // Files in /proc and pipes tell a size of 0 or none; they are read to their end all the same.
    const int64_t size = SDL_GetIOSize(io);
    bool fits = size < 0 || static_cast<uint64_t>(size) <= max_bytes;
    bool out_of_memory = false;
    try {
        if (fits && size > 0) read_sized(io, bytes, static_cast<uint64_t>(size));
        if (fits) fits = read_rest(io, bytes, max_bytes);
    } catch (const std::bad_alloc&) {
        fits = false;
        out_of_memory = true;
    }
    const bool failed = fits && SDL_GetIOStatus(io) == SDL_IO_STATUS_ERROR;
    if (out_of_memory) {
        warning("load_file: '", path, "' is too large to hold in memory (", std::max<int64_t>(size, 0), " bytes)");
    } else if (!fits && size > 0) {
        warning("load_file: '", path, "' is too large (", size, " bytes, at most ", max_bytes, ")");
    } else if (!fits) {
        warning("load_file: '", path, "' is too large (more than ", max_bytes, " bytes)");
    } else if (failed) {
        warning("load_file: failed to read '", path, "' (", SDL_GetError(), ")");
    }
    SDL_CloseIO(io);
    if (!fits || failed) return {};
    return bytes;
}

void advise_huge_pages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t huge_page = uintptr_t{2} << 20;
    if (block == nullptr || bytes < 2 * huge_page) return;
    // Only whole huge pages inside the block can be backed by one; the advice covers just those.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge_page - 1) & ~(huge_page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge_page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace backend
}  // namespace ostrel
