// The shape renderer of the SDL 2D graphics: the shapes a frame submits, drawn in submission order through SDL's
// 2D render API. Fills become triangle geometry (textured through the graphics' texture cache); everything else
// becomes one-pixel points and lines. Stroke weight, point size, joins, caps, depth, lights and shaders do not
// exist in that API and are ignored.
#pragma once

#include <SDL3/SDL_render.h>

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/ushape_renderer.h"

namespace ostrel {

class PGraphics;
class SDL2DTextureCache;

// Pixel position of a vertex under mvp in a w × h target: normalised device coordinates (y up) to pixels (y
// down); a clip w of exactly 0 leaves x and y as they are.
glm::vec2 sdl2d_screen_point(const glm::mat4& mvp, const glm::vec4& position, float w, float h);
// Where SDL draws a one-pixel point at p: the centre of the pixel p rounds to (halves away from zero).
SDL_FPoint sdl2d_point_pixel_centre(const glm::vec2& p);

class UShapeRendererSDL2D : public UShapeRenderer {
public:
    // Shapes collected before a flush; the next shape flushes them first.
    static constexpr size_t MAX_SHAPES_PER_FRAME = 1024;
    // Most vertices handed to SDL in one call; longer shapes are drawn in several (triangles whole).
    static constexpr size_t MAX_VERTICES_PER_SHAPE = 4096;

    UShapeRendererSDL2D(SDL_Renderer* renderer, SDL2DTextureCache* cache);

    void flush(const glm::mat4& view, const glm::mat4& projection) override;
    void init(PGraphics* graphics, const std::vector<PShader*>& shaders) override;
    void submit_shape(UShape& shape) override;
    // Vertex lists of shapes already drawn, for the next submissions.
    std::vector<Vertex> take_vertex_storage() override;
    // Fills added to the last shape are drawn by the same SDL calls.
    bool takes_additions() override { return true; }
    UShape* last_submitted() override { return shapes.empty() ? nullptr : &shapes.back(); }
    void set_shader_program(PShader*, ShaderProgramType) override {}

    // Normalises every collected shape (fills to triangles, outlines to lines) and moves it into out.
    void process_shapes_submission_order(std::vector<UShape>& out);
    // Issues the SDL calls for one normalised shape.
    void render_shape(const UShape& shape) const;
    // The SDL renderer is gone: later shapes are dropped and nothing reaches SDL.
    void release_renderer();

    uint32_t collected_shapes() const { return shapes_this_frame; }

private:
    // Maps the shape's vertices into `sdl_vertices`; true when every colour is opaque.
    bool map_vertices(const UShape& shape, const glm::mat4& mvp) const;
    // Sets SDL's draw blend mode for colours that are all opaque or not.
    void blend_colours(bool opaque) const;
    SDL_Texture* texture_of(const UShape& shape) const;
    void draw_triangles(const UShape& shape, const glm::mat4& mvp) const;
    // A fan or quads drawn over their own vertices by index, without expanding them into triangles.
    void draw_indexed(const UShape& shape, const glm::mat4& mvp) const;
    void draw_points(const UShape& shape, const glm::mat4& mvp) const;
    void draw_lines(const UShape& shape, const glm::mat4& mvp) const;
    void draw_polyline(const UShape& shape, const glm::mat4& mvp) const;
    // Empties the lists for the next frame, keeping storage of a sensible size.
    void reset();

    SDL_Renderer* sdl_renderer = nullptr;
    SDL2DTextureCache* texture_cache = nullptr;
    PGraphics* graphics = nullptr;
    std::vector<UShape> shapes;
    std::vector<UShape> processed_shapes;
    uint32_t shapes_this_frame = 0;
    glm::mat4 view_matrix{1.0f};
    glm::mat4 projection_matrix{1.0f};
    // SDL's draw blend mode as this flush last set it.
    mutable SDL_BlendMode draw_blend_mode = SDL_BLENDMODE_INVALID;
    mutable std::vector<SDL_Vertex> sdl_vertices;
    mutable std::vector<SDL_FPoint> sdl_points;
    // Vertex lists of drawn shapes, handed out again by `take_vertex_storage`.
    std::vector<std::vector<Vertex>> spare_lists;
    size_t next_spare = 0;
};

}  // namespace ostrel
