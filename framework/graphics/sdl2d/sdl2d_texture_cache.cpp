/*
 * Uploads images into SDL streaming textures and tracks them under ids from one counter that all
 * live caches share. An upload makes room if needed, creates and fills the texture, then files it,
 * which writes the new id into the image; a render target is filed too, but stays the property of
 * its graphics. Filing and lookup stamp an entry from a running clock, and eviction goes by those
 * stamps. The static functions walk the registry that the constructor and destructor maintain. The
 * owned textures have to be released before their renderer is destroyed.
 */
#include "framework/graphics/sdl2d/sdl2d_texture_cache.h"

#include <algorithm>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pimage.h"

namespace ostrel {

namespace {

// Every live cache, so that ids stay unique across them and a released id or render target leaves them all.
std::vector<SDL2DTextureCache*>& live_caches() {
    static std::vector<SDL2DTextureCache*> caches;
    return caches;
}

bool held_anywhere(int32_t id) {
    for (const SDL2DTextureCache* cache : live_caches()) {
        if (cache->holds(id)) return true;
    }
    return false;
}

}  // namespace

SDL2DTextureCache::SDL2DTextureCache(SDL_Renderer* renderer) : sdl_renderer(renderer) { live_caches().push_back(this); }

SDL2DTextureCache::~SDL2DTextureCache() {
    // After `release_renderer` the map is empty, so this loop makes no SDL call for a renderer
    // that is gone.
    for (auto& [id, entry] : entries) {
        if (!entry.external && entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
    }
    std::vector<SDL2DTextureCache*>& caches = live_caches();
    caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
}

// The id alone proves nothing: once an entry is evicted and the counter has wrapped, an image can
// still carry an id that now names another image's texture. Comparing the owner catches that.
bool SDL2DTextureCache::holds_image(const PImage* image) const {
    if (image->texture_id == -1) return false;
    const auto it = entries.find(image->texture_id);
    return it != entries.end() && it->second.owner == image;
}

int32_t SDL2DTextureCache::take_id() {
    for (int32_t tries = 0; tries < MAX_TEXTURE_ID; ++tries) {
        // After 65534 is handed out the counter stands at 65535, so the next call starts again at
        // 1 and steps over ids still held in any cache.
        if (next_texture_id < 1 || next_texture_id > MAX_TEXTURE_ID) next_texture_id = 1;
        const int32_t id = next_texture_id++;
        if (!held_anywhere(id)) return id;
    }
    return 0;
}

int SDL2DTextureCache::file(PImage* image, SDL_Texture* texture, bool external) {
    const int32_t id = take_id();
    if (id == 0) {
        if (!external) SDL_DestroyTexture(texture);
        image->texture_id = -1;
        return 0;
    }
    entries[id] = Entry{texture, image, use_clock++, external};
    if (external) external_by_owner[image] = id;
    image->texture_id = id;
    return id;
}

void SDL2DTextureCache::erase(EntryMap::iterator it) {
    // A reference into the map, so everything needed from the entry is read before `entries.erase`
    // ends its life.
    const Entry& entry = it->second;
    if (entry.external) {
        const auto owner = external_by_owner.find(entry.owner);
        if (owner != external_by_owner.end() && owner->second == it->first) external_by_owner.erase(owner);
    } else if (entry.texture != nullptr) {
        SDL_DestroyTexture(entry.texture);
    }
    entries.erase(it);
}

void SDL2DTextureCache::evict_oldest() {
    std::vector<std::pair<uint64_t, int32_t>> owned;
    owned.reserve(entries.size());
    for (const auto& [id, entry] : entries) {
        if (!entry.external) owned.emplace_back(entry.last_used, id);
    }
    // External entries count towards the limit but are not candidates: with 256 entries of which
    // 10 are external, 246 are candidates, 64 go and 192 entries remain.
    const size_t count = std::min(owned.size(), EVICTION_BATCH);
    OSTREL_ONCE(warning("'", "add", "' :: ", "texture cache full (", MAX_CACHED_TEXTURES, "), evicting ", count,
                        " oldest entries"));
    // Only the oldest `count` are needed, in no particular order.
    std::nth_element(owned.begin(), owned.begin() + static_cast<std::ptrdiff_t>(count), owned.end());
    for (size_t i = 0; i < count; ++i) erase(entries.find(owned[i].second));
}

void SDL2DTextureCache::clear_owned() {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.external) {
            ++it;
        } else {
            // The iterator moves on before the erase, which invalidates only the erased element's
            // iterator.
            erase(it++);
        }
    }
}

int SDL2DTextureCache::add(PImage* image, bool reuse) {
    if (image == nullptr) return 0;
    if (image->texture_id != -1) {
        if (reuse && holds_image(image)) return image->texture_id;
        // Dropped before the checks below, so that a failed upload leaves the image without an id
        // rather than with a stale one.
        image->texture_id = -1;
    }
    if (entries.size() >= MAX_CACHED_TEXTURES) evict_oldest();
    if (next_texture_id > MAX_TEXTURE_ID) {
        OSTREL_ONCE(
            warning("'", "add", "' :: ", "texture ID counter overflow, clearing cache (external textures retained)"));
        clear_owned();
        next_texture_id = 1;
    }
    const int w = static_cast<int>(image->width);
    const int h = static_cast<int>(image->height);
    if (sdl_renderer == nullptr || w <= 0 || h <= 0 || image->pixels == nullptr) return 0;
    SDL_Texture* texture =
        SDL_CreateTexture(sdl_renderer, static_cast<SDL_PixelFormat>(pixel_format), SDL_TEXTUREACCESS_STREAMING, w, h);
    if (texture == nullptr) return 0;
    // The pitch is in bytes, four per pixel: a row of an image 100 wide takes 400.
    if (!SDL_UpdateTexture(texture, nullptr, image->pixels, w * 4)) {
        SDL_DestroyTexture(texture);
        return 0;
    }
    return file(image, texture, false);
}

SDL_Texture* SDL2DTextureCache::lookup(int id) {
    const auto it = entries.find(id);
    if (it == entries.end()) return nullptr;
    it->second.last_used = use_clock++;
    return it->second.texture;
}

int SDL2DTextureCache::add_external(PImage* image, SDL_Texture* texture) {
    if (image == nullptr || texture == nullptr) return 0;
    if (holds_image(image) && entries[image->texture_id].texture == texture) return image->texture_id;
    // An image drawn into two graphics has one entry in each cache but carries only the id written
    // last. This map recovers the id used here, and the image takes it back.
    const auto known = external_by_owner.find(image);
    if (known != external_by_owner.end()) {
        // Not checked against the end: `erase` drops the map record together with its external
        // entry, so a recorded id is present.
        const auto it = entries.find(known->second);
        if (it->second.texture == texture) {
            image->texture_id = it->first;
            return it->first;
        }
        erase(it);  // a target the graphics has replaced
    }
    return file(image, texture, true);
}

void SDL2DTextureCache::remove(int id) {
    const auto it = entries.find(id);
    if (it != entries.end()) erase(it);
}

uint64_t SDL2DTextureCache::stamp(int id) const {
    const auto it = entries.find(id);
    return it != entries.end() ? it->second.last_used : 0;
}

SDL_Texture* SDL2DTextureCache::find_image_texture(const PImage* image) {
    for (SDL2DTextureCache* cache : live_caches()) {
        if (cache->holds_image(image)) return cache->lookup(image->texture_id);
    }
    return nullptr;
}

void SDL2DTextureCache::remove_anywhere(int id) {
    for (SDL2DTextureCache* cache : live_caches()) cache->remove(id);
}

// Only external entries go; a texture uploaded from the image stays. The pointer serves as a key
// and is not followed.
void SDL2DTextureCache::forget_image_everywhere(const PImage* image) {
    for (SDL2DTextureCache* cache : live_caches()) {
        const auto known = cache->external_by_owner.find(image);
        if (known != cache->external_by_owner.end()) cache->remove(known->second);
    }
}

void SDL2DTextureCache::release_renderer() {
    clear_owned();
    // Only external entries are left by now; their graphics destroy those textures.
    entries.clear();
    external_by_owner.clear();
    sdl_renderer = nullptr;
}

}  // namespace ostrel
