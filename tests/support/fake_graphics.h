// A graphics back end without a GPU, for tests: textures are a CPU table id → pixels and the framebuffer is a
// pixel array of device pixels (density 1 or 2). Every texture and colour-buffer call is journaled.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/graphics/pgraphics.h"

namespace fakes {

class CpuGraphics : public ostrel::PGraphics {
public:
    struct Texture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
    };

    // A logical width × height surface at `density`; the framebuffer holds (width·density) × (height·density).
    CpuGraphics(int width, int height, int density = 1);

    std::vector<uint32_t> framebuffer_pixels;  // device pixels, top row first
    std::map<int, Texture> textures;           // live textures by id
    std::vector<int> deleted_ids;              // in the order of deletion
    std::vector<std::string> calls;            // "upload 1 x y w h", "download 1", "delete 1", "colorbuffer_up …"
    int next_texture_id = 1;

    using ostrel::PGraphics::download_colorbuffer;
    using ostrel::PGraphics::upload_colorbuffer;

    void init(uint32_t* pixels, int width, int height, bool owns_pixels) override;
    void upload_texture(ostrel::PImage* image, const uint32_t* pixels, int w, int h, int x, int y) override;
    void download_texture(ostrel::PImage* image) override;
    void delete_texture(ostrel::PImage* image) override;
    void delete_texture_id(int id) override;
    void upload_colorbuffer(uint32_t* pixels, int x, int y, int w, int h) override;
    void download_colorbuffer(uint32_t* pixels, bool flag) override;

    // The framebuffer pixel at device coordinates.
    uint32_t framebuffer_at(int x, int y) const;

private:
    // A cleared framebuffer of the current size and density.
    void make_framebuffer();
};

}  // namespace fakes
