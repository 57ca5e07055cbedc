#include "framework/graphics/sdl2d/pgraphics_sdl2d.h"

#include <algorithm>
#include <vector>

#include "framework/console/console.h"

namespace ostrel {

namespace {

// Every live SDL 2D graphics, so that all of them hear when the renderer goes.
std::vector<PGraphicsSDL2D*>& live_graphics() {
    static std::vector<PGraphicsSDL2D*> graphics;
    return graphics;
}

}  // namespace

PGraphicsSDL2D::PGraphicsSDL2D(SDL_Renderer* renderer, bool offscreen)
    : PGraphics(true), sdl_renderer(renderer), texture_cache(std::make_unique<SDL2DTextureCache>(renderer)) {
    render_to_offscreen = offscreen;
    // Render targets hold their rows top first, as images do.
    flip_y = false;
    live_graphics().push_back(this);
}

PGraphicsSDL2D::~PGraphicsSDL2D() {
    shape_renderer = nullptr;
    sdl_shape_renderer.reset();
    destroy_render_target();
    texture_cache.reset();
    std::vector<PGraphicsSDL2D*>& graphics = live_graphics();
    graphics.erase(std::remove(graphics.begin(), graphics.end(), this), graphics.end());
}

void PGraphicsSDL2D::beginDraw() {
    if (render_to_offscreen && render_target != nullptr) SDL_SetRenderTarget(sdl_renderer, render_target);
    PGraphics::beginDraw();
}

void PGraphicsSDL2D::endDraw() {
    PGraphics::endDraw();
    if (render_to_offscreen && render_target != nullptr) SDL_SetRenderTarget(sdl_renderer, nullptr);
}

void PGraphicsSDL2D::background_f(float r, float g, float b, float a) {
    if (sdl_renderer == nullptr) return;
    // What was drawn before the clear goes to SDL first; drawn at the frame's end it would cover the background.
    flush();
    SDL_SetRenderDrawColorFloat(sdl_renderer, r, g, b, a);
    SDL_RenderClear(sdl_renderer);
}

int PGraphicsSDL2D::texture_of(PImage* image) {
    if (texture_cache == nullptr || image == nullptr) return 0;
    auto* other = dynamic_cast<PGraphicsSDL2D*>(image);
    if (other != nullptr && other->render_target != nullptr) {
        return texture_cache->add_external(image, other->render_target);
    }
    // A full cache evicts the textures used longest ago, which shapes collected but not yet drawn may still
    // need: those are drawn first.
    if (texture_cache->size() >= SDL2DTextureCache::MAX_CACHED_TEXTURES && !texture_cache->holds_image(image) &&
        sdl_shape_renderer != nullptr && sdl_shape_renderer->collected_shapes() > 0) {
        sdl_shape_renderer->flush(view_matrix, projection_matrix);
    }
    return texture_cache->add(image, true);
}

void PGraphicsSDL2D::texture(PImage* image) {
    PGraphics::texture(image);
    if (image != nullptr) texture_of(image);
}

std::string PGraphicsSDL2D::renderer_name() {
    return render_to_offscreen ? "PGraphicsSDL2D (offscreen)" : "PGraphicsSDL2D";
}

int PGraphicsSDL2D::texture_update_and_bind(PImage* image) { return texture_of(image); }

void PGraphicsSDL2D::upload_texture(PImage* image, const uint32_t*, int, int, int, int) {
    if (image == nullptr || texture_cache == nullptr || image->texture_id == -1 || image->pixels == nullptr) return;
    // The image may have been drawn by another graphics: its texture lies in that one's cache, on the same renderer.
    SDL_Texture* texture = SDL2DTextureCache::find_image_texture(image);
    if (texture == nullptr) return;
    const int w = static_cast<int>(image->width);
    const int h = static_cast<int>(image->height);
    float texture_w = 0.0f;
    float texture_h = 0.0f;
    SDL_GetTextureSize(texture, &texture_w, &texture_h);
    if (static_cast<int>(texture_w) != w || static_cast<int>(texture_h) != h) {
        // SDL would read a whole texture's rows from a smaller array: the texture is made anew at the image's size.
        SDL2DTextureCache::remove_anywhere(image->texture_id);
        image->texture_id = -1;
        texture_cache->add(image, true);
        return;
    }
    SDL_UpdateTexture(texture, nullptr, image->pixels, w * 4);
}

void PGraphicsSDL2D::delete_texture(PImage* image) {
    if (image == nullptr || image->texture_id == -1) return;
    if (texture_cache != nullptr && SDL2DTextureCache::find_image_texture(image) != nullptr) {
        SDL2DTextureCache::remove_anywhere(image->texture_id);
    }
    image->texture_id = -1;
}

void PGraphicsSDL2D::delete_texture_id(int id) {
    if (id != -1 && texture_cache != nullptr) SDL2DTextureCache::remove_anywhere(id);
}

void PGraphicsSDL2D::init(uint32_t*, int w, int h, bool) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    console("PGraphicsSDL2D initialized with size: ", w, "x", h);
    shape_renderer = nullptr;
    sdl_shape_renderer = std::make_unique<UShapeRendererSDL2D>(sdl_renderer, texture_cache.get());
    shape_renderer = sdl_shape_renderer.get();
    shape_renderer->init(this, {});
    if (!render_to_offscreen) return;
    destroy_render_target();
    render_target = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (render_target == nullptr) {
        error("PGraphicsSDL2D: failed to create render target texture: ", SDL_GetError());
        return;
    }
    SDL_SetTextureBlendMode(render_target, SDL_BLENDMODE_BLEND);
    console("PGraphicsSDL2D: render target texture created (", w, "x", h, ")");
}

void PGraphicsSDL2D::destroy_render_target() {
    if (render_target == nullptr) return;
    // Other graphics that drew this one hold the target by id: they must not draw it once it is gone.
    SDL2DTextureCache::forget_image_everywhere(this);
    texture_id = -1;
    SDL_DestroyTexture(render_target);
    render_target = nullptr;
}

void PGraphicsSDL2D::release_renderer() {
    if (sdl_shape_renderer != nullptr) sdl_shape_renderer->release_renderer();
    destroy_render_target();
    if (texture_cache != nullptr) texture_cache->release_renderer();
    sdl_renderer = nullptr;
}

void PGraphicsSDL2D::release_renderer_everywhere(SDL_Renderer* renderer) {
    for (PGraphicsSDL2D* graphics : live_graphics()) {
        if (graphics->sdl_renderer == renderer) graphics->release_renderer();
    }
}

}  // namespace ostrel
