// The SDL textures of the images one SDL 2D graphics draws: uploaded on first use, handed out under small integer
// ids that the images keep, resolved back for the shape renderer, and evicted least recently used first once 256
// are held. Offscreen graphics drawn as images are recorded too, as external entries the cache never destroys.
#pragma once

#include <SDL3/SDL_render.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ostrel {

class PImage;

class SDL2DTextureCache {
public:
    static constexpr size_t MAX_CACHED_TEXTURES = 256;
    static constexpr size_t EVICTION_BATCH = 64;
    // Past this id the counter starts again at 1, skipping ids still held.
    static constexpr int32_t MAX_TEXTURE_ID = 0xFFFE;

    // The next id any cache hands out. One counter for every cache: an image carries a single id, so an id must
    // name one texture in the whole process, whichever graphics drew the image.
    static inline int32_t next_texture_id = 1;

    explicit SDL2DTextureCache(SDL_Renderer* renderer);
    SDL2DTextureCache(const SDL2DTextureCache&) = delete;
    SDL2DTextureCache& operator=(const SDL2DTextureCache&) = delete;
    // Destroys the textures it owns; external ones belong to their graphics.
    ~SDL2DTextureCache();

    // The image's id after making sure this cache holds its pixels; 0 when it cannot (no renderer, no pixels, SDL
    // refused). With reuse, an entry of this very image under its id is kept without uploading again.
    int add(PImage* image, bool reuse);
    // The texture of an id, marked as just used; null when this cache does not hold the id.
    SDL_Texture* lookup(int id);
    // Records a texture the cache does not own (an offscreen graphics' render target) under the image's id.
    int add_external(PImage* image, SDL_Texture* texture);
    // Forgets an id, destroying its texture when owned.
    void remove(int id);

    // Whether this cache holds the id, how many entries it holds, and the use stamp of an id (0 when absent).
    bool holds(int id) const { return entries.count(id) != 0; }
    size_t size() const { return entries.size(); }
    uint64_t stamp(int id) const;

    // Whether the image's id names an entry of this cache that was made for this image.
    bool holds_image(const PImage* image) const;
    // The texture made for the image under its id, in whichever cache holds it; null when none does.
    static SDL_Texture* find_image_texture(const PImage* image);
    // Removes an id from whichever cache holds it (ids are unique across caches).
    static void remove_anywhere(int id);
    // Forgets the entries of one image in every cache: its render target is about to go.
    static void forget_image_everywhere(const PImage* image);
    // The renderer is about to go: destroys the owned textures while it still exists and forgets every entry, so
    // that nothing refers to it afterwards.
    void release_renderer();

    // The next use stamp. 64 bits: a 32-bit clock wraps within hours of heavy drawing and would then evict the
    // newest entries first.
    uint64_t use_clock = 0;

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        const PImage* owner = nullptr;  // compared only: the image may be gone
        uint64_t last_used = 0;
        bool external = false;
    };

    using EntryMap = std::unordered_map<int32_t, Entry>;

    // Takes the next id no cache holds from the shared counter; 0 when every id is taken.
    static int32_t take_id();
    // Files a texture under a new id and stores the id in the image; 0 (and an owned texture destroyed) without one.
    int file(PImage* image, SDL_Texture* texture, bool external);
    void evict_oldest();
    void clear_owned();
    // Erases an entry, destroying its texture when owned.
    void erase(EntryMap::iterator it);

    uint32_t pixel_format = SDL_PIXELFORMAT_ABGR8888;
    SDL_Renderer* sdl_renderer = nullptr;
    EntryMap entries;
    // The external entry of each offscreen graphics drawn here: an offscreen graphics drawn into two graphics in
    // turn finds its entry again instead of filing its target anew at every draw.
    std::unordered_map<const PImage*, int32_t> external_by_owner;
};

}  // namespace ostrel
