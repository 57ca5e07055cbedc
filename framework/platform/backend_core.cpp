// Process-level services: SDL initialisation, metadata, base path, clock and file loading.
#include <SDL3/SDL.h>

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

bool platform_init(const SubsystemCapabilities& capabilities) { return SDL_Init(sdl_init_flags(capabilities)); }

bool platform_init_subsystem(const SubsystemCapabilities& capabilities) {
    const uint32_t flags = sdl_init_flags(capabilities);
    if (flags == 0) return true;
    return SDL_InitSubSystem(flags);
}

void platform_quit() { SDL_Quit(); }

void set_app_metadata(const char* name, const char* version, const char* identifier) {
    SDL_SetAppMetadata(name, version, identifier);
}

std::string get_base_path() {
    const char* path = SDL_GetBasePath();
    return path != nullptr ? std::string(path) : std::string();
}

uint64_t get_ticks() { return SDL_GetTicks(); }

std::vector<uint8_t> load_file(const std::string& path) {
    size_t size = 0;
    void* data = SDL_LoadFile(path.c_str(), &size);
    if (data == nullptr) {
        warning("load_file: failed to read '", path, "' (", SDL_GetError(), ")");
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> result(bytes, bytes + size);
    SDL_free(data);
    return result;
}

}  // namespace backend
}  // namespace ostrel
