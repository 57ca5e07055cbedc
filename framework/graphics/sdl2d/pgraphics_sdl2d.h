// The graphics object of the SDL 2D back end: the main window's (drawn straight into the window) and every
// offscreen one (drawn into a render-target texture). Drawing state and recording come from PGraphics; this
// class binds the render target around a frame, clears, turns images into SDL textures through its texture
// cache and owns the shape renderer that issues the SDL calls.
#pragma once

#include <SDL3/SDL_render.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/pgraphics.h"
#include "framework/graphics/sdl2d/sdl2d_texture_cache.h"
#include "framework/graphics/sdl2d/ushape_renderer_sdl2d.h"

namespace ostrel {

class PGraphicsSDL2D : public PGraphics {
public:
    // Borrows the renderer; there is no shape renderer until `init`.
    PGraphicsSDL2D(SDL_Renderer* renderer, bool render_to_offscreen);
    ~PGraphicsSDL2D() override;

    void beginDraw() override;
    void endDraw() override;
    void background_f(float r, float g, float b, float a) override;
    using PGraphics::background_f;
    void texture(PImage* image) override;
    std::string renderer_name() override;
    int texture_update_and_bind(PImage* image) override;
    // Copies the image's whole pixel array into its texture, whatever rectangle changed.
    void upload_texture(PImage* image, const uint32_t* pixels, int w, int h, int x, int y) override;
    void delete_texture(PImage* image) override;
    void delete_texture_id(int id) override;
    // Sizes the graphics, makes its shape renderer and, offscreen, its render target. The pixel array is ignored.
    void init(uint32_t* pixels, int width, int height, bool owns_pixels) override;

    // Tells every live SDL 2D graphics on this renderer that it is about to be destroyed: each releases what it
    // made on it while it still exists and draws nothing afterwards.
    static void release_renderer_everywhere(SDL_Renderer* renderer);

    SDL_Renderer* sdl_renderer = nullptr;
    std::unique_ptr<SDL2DTextureCache> texture_cache;
    SDL_Texture* render_target = nullptr;  // owned; offscreen only
    // The shape renderer `shape_renderer` points at.
    std::unique_ptr<UShapeRendererSDL2D> sdl_shape_renderer;

private:
    // The id under which this graphics' cache holds the image (uploaded or registered as needed); 0 when none.
    int texture_of(PImage* image);
    // Releases the render target and drops it from every cache that registered it.
    void destroy_render_target();
    void release_renderer();
};

}  // namespace ostrel
