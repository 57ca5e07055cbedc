/*
 * Records shapes and flushes in place of drawing them, and converts the shapes at each flush into
 * the geometry a renderer would draw. `RecordingGraphics` owns the renderer and installs it as its
 * `shape_renderer`; submitted shapes collect in `shapes`, and a flush converts those from
 * `converted_until` on. The originals stay untouched because conversion works on copies.
 */
#include "tests/support/recording_graphics.h"

#include <algorithm>
#include <glm/gtc/matrix_inverse.hpp>
#include <utility>

namespace kelvane_test {

void RecordingRenderer::flush(const glm::mat4& view, const glm::mat4& projection) {
    flushes.push_back({view, projection, shapes.size()});
    // Without a graphics object, the flush is noted but nothing is converted.
    if (graphics == nullptr) return;
    const glm::dmat4 inverse = glm::inverse(glm::dmat4(projection) * glm::dmat4(view));
    // If the list has shrunk, the index moves back to its end, so shapes submitted after this
    // flush are still converted.
    converted_until = std::min(converted_until, shapes.size());
    for (; converted_until < shapes.size(); ++converted_until) convert(shapes[converted_until], inverse);
}

void RecordingRenderer::convert(const ostrel::UShape& shape, const glm::dmat4& inverse_view_projection) {
    ostrel::UShape copy = shape;
    if (shape.instance_kind != ostrel::INSTANCE_NONE || (!shape.filled && shape.mode == ostrel::POINTS)) {
        converted.push_back(std::move(copy));
        return;
    }
    if (shape.filled) {
        graphics->convert_fill_shape_to_triangles(copy);
        converted.push_back(std::move(copy));
        return;
    }
    std::vector<ostrel::UShape> strips;
    ostrel::PGraphics::convert_stroke_shape_to_line_strip(copy, strips);
    // A stroke that yields no strip adds nothing, so indices in `converted` and `shapes` can drift
    // apart.
    if (strips.empty()) return;
    ostrel::UShape outline;
    outline.mode = ostrel::TRIANGLES;
    outline.filled = true;
    outline.transparent = shape.transparent;
    for (const ostrel::UShape& strip : strips) {
        // The model matrix is applied here, so the finished outline must not be transformed by it
        // again.
        graphics->triangulate_line_strip_vertex(shape.model_matrix, strip.vertices, strip.stroke, strip.closed,
                                                outline.vertices);
    }
    for (ostrel::Vertex& v : outline.vertices) {
        const glm::dvec4 world = inverse_view_projection * glm::dvec4(v.position);
        // The inverse projection can leave w other than 1; (2, 4, 6, 2) stands for the point (1,
        // 2, 3).
        v.position = glm::vec4(glm::dvec3(world) / world.w, 1.0);
    }
    converted.push_back(std::move(outline));
}

void RecordingRenderer::init(ostrel::PGraphics* g, const std::vector<ostrel::PShader*>&) { graphics = g; }

void RecordingRenderer::submit_shape(ostrel::UShape& shape) { shapes.push_back(std::move(shape)); }

std::vector<ostrel::Vertex> RecordingRenderer::take_vertex_storage() {
    if (storage.empty()) return {};
    std::vector<ostrel::Vertex> list = std::move(storage.back());
    storage.pop_back();
    return list;
}

void RecordingRenderer::recycle(std::vector<ostrel::UShape>& drawn) {
    // The OpenGL renderer's limits and order: at most 65,536 lists, none above 16,384 vertices, handed out in
    // the order they were drawn.
    const size_t first = storage.size();
    for (ostrel::UShape& shape : drawn) {
        std::vector<ostrel::Vertex>& list = shape.vertices;
        // Lists left over when the loop stops are freed by `drawn.clear()`.
        if (!recycling || storage.size() >= (size_t{1} << 16)) break;
        if (list.capacity() == 0 || list.capacity() > (size_t{1} << 14)) continue;
        list.clear();
        storage.push_back(std::move(list));
    }
    // Lists are taken from the back, so only the new ones are reversed: X followed by A, B, C
    // becomes X, C, B, A, and A is handed out first.
    std::reverse(storage.begin() + static_cast<std::ptrdiff_t>(first), storage.end());
    drawn.clear();
}

void RecordingRenderer::clear() {
    shapes.clear();
    converted.clear();
    flushes.clear();
    // Must go back to 0 along with `shapes`, or the next shapes would be taken for converted ones.
    converted_until = 0;
}

RecordingGraphics::RecordingGraphics(float w, float h, Lists lists) : PGraphics(lists == Lists::minimal) {
    if (lists == Lists::reserved) {
        // The 64 MiB is divided by the vertex size to get a count, and each of the two lists
        // reserves that much.
        const size_t reserved = (size_t{64} << 20) / sizeof(ostrel::Vertex);
        fill_vertices.reserve(reserved);
        stroke_vertices.reserve(reserved);
    }
    width = w;
    height = h;
    // The renderer has to be in place before `reset_mvp_matrices`, which flushes through it.
    renderer.init(this, {});
    shape_renderer = &renderer;
    reset_mvp_matrices();
    // Setting the frame's matrices flushed; a test starts from an empty record.
    renderer.clear();
    flush_count = 0;
}

// `renderer` is a member and is destroyed before the base destructor runs, which must not find a
// pointer to it.
RecordingGraphics::~RecordingGraphics() { shape_renderer = nullptr; }

void RecordingGraphics::flush() {
    // Counts calls on the graphics object, while `renderer.flushes` holds those that reach the
    // renderer.
    ++flush_count;
    PGraphics::flush();
}

}  // namespace kelvane_test
