#include "framework/graphics/sdl2d/ushape_renderer_sdl2d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/sdl2d/sdl2d_texture_cache.h"
#include "framework/graphics/shape_processor.h"

namespace ostrel {

namespace {

// Triangles per SDL call: whole ones only, since SDL refuses a vertex count that does not divide by 3.
constexpr size_t TRIANGLE_BATCH = UShapeRendererSDL2D::MAX_VERTICES_PER_SHAPE / 3 * 3;
// Above this many entries a scratch list used to less than a quarter is trimmed at the end of a flush.
constexpr size_t KEPT_CAPACITY = 4096;
// Longest vertex list kept for later submissions (4 MiB).
constexpr size_t RECYCLED_CAPACITY = size_t{1} << 16;
// Steps per pixel of the grid screen coordinates are snapped to.
constexpr float SUBPIXELS = 256.0f;

// v on the grid of 1/SUBPIXELS. Adding and taking away 1.5 × 2^23 rounds to a whole number in two float
// operations (a call of roundf cost as much as the rest of the mapping); coordinates that far out need no snapping.
float snap_to_subpixel(float v) {
    constexpr float ROUNDING = 12582912.0f;
    const float steps = v * SUBPIXELS;
    if (!(std::fabs(steps) < 4194304.0f)) return v;
    return ((steps + ROUNDING) - ROUNDING) / SUBPIXELS;
}

template <typename T>
void trim_and_clear(std::vector<T>& list) {
    if (list.capacity() > KEPT_CAPACITY && list.size() < list.capacity() / 4) list.shrink_to_fit();
    list.clear();
}

SDL_FColor sdl_color(const glm::vec4& c) { return SDL_FColor{c.r, c.g, c.b, c.a}; }

bool is_point_or_line_set(int mode) { return mode == POINTS || mode == LINES || mode == LINE_STRIP; }

// Fills SDL can draw by index over the shape's own vertices: the same triangles the fill conversion makes.
bool drawn_by_index(const UShape& shape) {
    return (shape.mode == TRIANGLE_FAN || shape.mode == QUADS) &&
           shape.vertices.size() <= UShapeRendererSDL2D::MAX_VERTICES_PER_SHAPE;
}

// Corner indices of the triangles of a fan (0, i + 1, i + 2) or of quads ((a, b, c) and (c, d, a)) of up to the
// most vertices one call takes.
const std::vector<int>& index_table(int mode) {
    static const std::vector<int> fan = [] {
        std::vector<int> v;
        for (int i = 0; i + 2 < static_cast<int>(UShapeRendererSDL2D::MAX_VERTICES_PER_SHAPE); ++i) {
            v.insert(v.end(), {0, i + 1, i + 2});
        }
        return v;
    }();
    static const std::vector<int> quads = [] {
        std::vector<int> v;
        for (int q = 0; 4 * q + 3 < static_cast<int>(UShapeRendererSDL2D::MAX_VERTICES_PER_SHAPE); ++q) {
            v.insert(v.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 3, 4 * q});
        }
        return v;
    }();
    return mode == TRIANGLE_FAN ? fan : quads;
}

}  // namespace

glm::vec2 sdl2d_screen_point(const glm::mat4& mvp, const glm::vec4& position, float w, float h) {
    const glm::vec4 clip = mvp * glm::vec4(position.x, position.y, position.z, 1.0f);
    if (clip.w == 0.0f) return {position.x, position.y};
    const glm::vec2 p((clip.x / clip.w * 0.5f + 0.5f) * w, (1.0f - (clip.y / clip.w * 0.5f + 0.5f)) * h);
    // The camera's rounding leaves 20 as 19.999998, which SDL truncates to the pixel above: on a grid of 1/256
    // pixel (finer than any renderer resolves) the coordinates the sketch meant come back exactly.
    return {snap_to_subpixel(p.x), snap_to_subpixel(p.y)};
}

SDL_FPoint sdl2d_point_pixel_centre(const glm::vec2& p) {
    return SDL_FPoint{std::round(p.x) + 0.5f, std::round(p.y) + 0.5f};
}

UShapeRendererSDL2D::UShapeRendererSDL2D(SDL_Renderer* renderer, SDL2DTextureCache* cache)
    : sdl_renderer(renderer), texture_cache(cache) {}

void UShapeRendererSDL2D::init(PGraphics* owner, const std::vector<PShader*>&) {
    if (owner == nullptr) return;
    graphics = owner;
    shapes.reserve(256);
    processed_shapes.reserve(256);
}

void UShapeRendererSDL2D::submit_shape(UShape& shape) {
    if (sdl_renderer == nullptr || shape.vertices.empty()) return;
    // A full list is drawn now rather than losing what follows; the view and projection are the graphics'
    // current ones, since changing either flushes.
    if (shapes_this_frame >= MAX_SHAPES_PER_FRAME) {
        flush(graphics != nullptr ? graphics->view_matrix : view_matrix,
              graphics != nullptr ? graphics->projection_matrix : projection_matrix);
    }
    ++shapes_this_frame;
    shapes.push_back(std::move(shape));
}

std::vector<Vertex> UShapeRendererSDL2D::take_vertex_storage() {
    if (next_spare >= spare_lists.size()) return {};
    return std::move(spare_lists[next_spare++]);
}

void UShapeRendererSDL2D::flush(const glm::mat4& view, const glm::mat4& projection) {
    view_matrix = view;
    projection_matrix = projection;
    if (!shapes.empty() && graphics != nullptr) {
        draw_blend_mode = SDL_BLENDMODE_INVALID;
        processed_shapes.clear();
        processed_shapes.reserve(shapes.size());
        process_shapes_submission_order(processed_shapes);
        for (const UShape& shape : processed_shapes) render_shape(shape);
    }
    reset();
}

void UShapeRendererSDL2D::process_shapes_submission_order(std::vector<UShape>& out) {
    for (UShape& shape : shapes) {
        if (shape.filled && !is_point_or_line_set(shape.mode)) {
            if (graphics->fill_triangles_hook == nullptr && drawn_by_index(shape)) {
                out.push_back(std::move(shape));
                continue;
            }
            graphics->convert_fill_shape_to_triangles(shape);
            if (shape.vertex_buffer == nullptr && shape.mode != TRIANGLES) {
                OSTREL_ONCE(warning("'", "process_shapes_submission_order",
                                    "' :: ", "shape mode should be of type TRIANGLES. this should never happen ..."));
            }
            if (graphics->fill_triangles_hook != nullptr) graphics->emit_shape_fill_triangles(shape);
        } else if (shape.mode == POINTS) {
            // Points are drawn as points, filled or not: they have no area to fill.
            shape.filled = false;
        } else {
            // Outlines of filled kinds become their edges; polylines keep their kind (the others become one by
            // their closed flag). A filled point or line set is drawn as its lines, never as broken triangles.
            convert_triangles_to_line_edges(shape);
        }
        out.push_back(std::move(shape));
    }
}

void UShapeRendererSDL2D::render_shape(const UShape& shape) const {
    if (shape.vertices.empty() || sdl_renderer == nullptr || graphics == nullptr) return;
    const glm::mat4 mvp = projection_matrix * view_matrix * shape.model_matrix;
    switch (shape.mode) {
        case TRIANGLES:
            draw_triangles(shape, mvp);
            break;
        case TRIANGLE_FAN:
        case QUADS:
            draw_indexed(shape, mvp);
            break;
        case POINTS:
            draw_points(shape, mvp);
            break;
        case LINES:
            draw_lines(shape, mvp);
            break;
        case LINE_STRIP:
        case LINE_LOOP:
            draw_polyline(shape, mvp);
            break;
        default:
            OSTREL_ONCE(warning("'", "render_shape", "' :: ", "unsupported shape mode: ", shape.mode));
            break;
    }
}

void UShapeRendererSDL2D::blend_colours(bool opaque) const {
    // Colours blend by their alpha, as images do. Opaque ones are written as they are: blending them gives the
    // same pixels, but SDL's software renderer pays for it with a scratch surface and a blit per triangle.
    const SDL_BlendMode mode = opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (mode == draw_blend_mode) return;
    SDL_SetRenderDrawBlendMode(sdl_renderer, mode);
    draw_blend_mode = mode;
}

bool UShapeRendererSDL2D::map_vertices(const UShape& shape, const glm::mat4& mvp) const {
    const float w = graphics->width;
    const float h = graphics->height;
    const size_t n = shape.vertices.size();
    sdl_vertices.resize(n);
    bool opaque = true;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = shape.vertices[i];
        const glm::vec2 p = sdl2d_screen_point(mvp, v.position, w, h);
        sdl_vertices[i] = SDL_Vertex{{p.x, p.y}, sdl_color(v.color), {v.tex_coord.x, v.tex_coord.y}};
        opaque = opaque && v.color.a >= 1.0f;
    }
    return opaque;
}

SDL_Texture* UShapeRendererSDL2D::texture_of(const UShape& shape) const {
    if (shape.texture_id == 0 || texture_cache == nullptr) return nullptr;
    return texture_cache->lookup(shape.texture_id);
}

void UShapeRendererSDL2D::draw_indexed(const UShape& shape, const glm::mat4& mvp) const {
    const int n = static_cast<int>(shape.vertices.size());
    const int indices = shape.mode == TRIANGLE_FAN ? 3 * (n - 2) : n / 4 * 6;
    if (indices <= 0) return;
    const bool opaque = map_vertices(shape, mvp);
    SDL_Texture* texture = texture_of(shape);
    blend_colours(opaque && texture == nullptr);
    SDL_RenderGeometry(sdl_renderer, texture, sdl_vertices.data(), n, index_table(shape.mode).data(), indices);
}

void UShapeRendererSDL2D::draw_triangles(const UShape& shape, const glm::mat4& mvp) const {
    const bool opaque = map_vertices(shape, mvp);
    // One or two corners left over make no triangle.
    const size_t n = shape.vertices.size() / 3 * 3;
    SDL_Texture* texture = texture_of(shape);
    blend_colours(opaque && texture == nullptr);
    for (size_t first = 0; first < n; first += TRIANGLE_BATCH) {
        const size_t count = std::min(TRIANGLE_BATCH, n - first);
        SDL_RenderGeometry(sdl_renderer, texture, sdl_vertices.data() + first, static_cast<int>(count), nullptr, 0);
    }
}

void UShapeRendererSDL2D::draw_points(const UShape& shape, const glm::mat4& mvp) const {
    const size_t n = shape.vertices.size();
    sdl_points.resize(n);
    for (size_t i = 0; i < n; ++i) {
        sdl_points[i] = sdl2d_point_pixel_centre(
            sdl2d_screen_point(mvp, shape.vertices[i].position, graphics->width, graphics->height));
    }
    const glm::vec4& c = shape.vertices[0].color;
    blend_colours(c.a >= 1.0f);
    SDL_SetRenderDrawColorFloat(sdl_renderer, c.r, c.g, c.b, c.a);
    for (size_t first = 0; first < n; first += MAX_VERTICES_PER_SHAPE) {
        const size_t count = std::min(MAX_VERTICES_PER_SHAPE, n - first);
        SDL_RenderPoints(sdl_renderer, sdl_points.data() + first, static_cast<int>(count));
    }
}

void UShapeRendererSDL2D::draw_lines(const UShape& shape, const glm::mat4& mvp) const {
    const float w = graphics->width;
    const float h = graphics->height;
    for (size_t i = 0; i + 1 < shape.vertices.size(); i += 2) {
        const Vertex& a = shape.vertices[i];
        const glm::vec2 p = sdl2d_screen_point(mvp, a.position, w, h);
        const glm::vec2 q = sdl2d_screen_point(mvp, shape.vertices[i + 1].position, w, h);
        blend_colours(a.color.a >= 1.0f);
        SDL_SetRenderDrawColorFloat(sdl_renderer, a.color.r, a.color.g, a.color.b, a.color.a);
        SDL_RenderLine(sdl_renderer, p.x, p.y, q.x, q.y);
    }
}

void UShapeRendererSDL2D::draw_polyline(const UShape& shape, const glm::mat4& mvp) const {
    const size_t n = shape.vertices.size();
    sdl_points.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 p = sdl2d_screen_point(mvp, shape.vertices[i].position, graphics->width, graphics->height);
        sdl_points[i] = SDL_FPoint{p.x, p.y};
    }
    // A line loop is closed by its kind, whatever its flag says.
    if (n > 1 && (shape.closed || shape.mode == LINE_LOOP)) sdl_points.push_back(sdl_points[0]);
    const glm::vec4& c = shape.vertices[0].color;
    blend_colours(c.a >= 1.0f);
    SDL_SetRenderDrawColorFloat(sdl_renderer, c.r, c.g, c.b, c.a);
    // Consecutive calls share their joining point, so that the polyline stays whole.
    const size_t total = sdl_points.size();
    for (size_t first = 0;;) {
        const size_t count = std::min(MAX_VERTICES_PER_SHAPE, total - first);
        SDL_RenderLines(sdl_renderer, sdl_points.data() + first, static_cast<int>(count));
        if (first + count >= total) break;
        first += count - 1;
    }
}

void UShapeRendererSDL2D::reset() {
    shapes.clear();
    // The drawn shapes' vertex lists serve the next submissions, in the order they were drawn (a frame like the
    // last gives each shape the list it grew, joined runs of plain fills included); very long ones go rather
    // than pinning their memory in the pool. A flush that drew nothing (a background) keeps the pool.
    if (!processed_shapes.empty()) {
        spare_lists.clear();
        next_spare = 0;
    }
    for (UShape& shape : processed_shapes) {
        if (shape.vertices.capacity() == 0 || shape.vertices.capacity() > RECYCLED_CAPACITY) continue;
        shape.vertices.clear();
        spare_lists.push_back(std::move(shape.vertices));
    }
    trim_and_clear(processed_shapes);
    trim_and_clear(sdl_vertices);
    trim_and_clear(sdl_points);
    shapes_this_frame = 0;
}

void UShapeRendererSDL2D::release_renderer() {
    shapes.clear();
    shapes_this_frame = 0;
    sdl_renderer = nullptr;
    texture_cache = nullptr;
}

}  // namespace ostrel
