#include "tests/support/recording_graphics.h"

#include <utility>

namespace kelvane_test {

void RecordingRenderer::flush(const glm::mat4& view, const glm::mat4& projection) {
    flushes.push_back({view, projection, shapes.size()});
}

void RecordingRenderer::init(ostrel::PGraphics* g, const std::vector<ostrel::PShader*>&) { graphics = g; }

void RecordingRenderer::submit_shape(ostrel::UShape& shape) { shapes.push_back(std::move(shape)); }

void RecordingRenderer::clear() {
    shapes.clear();
    flushes.clear();
}

RecordingGraphics::RecordingGraphics(float w, float h, Lists lists) : PGraphics(lists == Lists::minimal) {
    if (lists == Lists::reserved) {
        const size_t reserved = (size_t{64} << 20) / sizeof(ostrel::Vertex);
        fill_vertices.reserve(reserved);
        stroke_vertices.reserve(reserved);
    }
    width = w;
    height = h;
    renderer.init(this, {});
    shape_renderer = &renderer;
    reset_mvp_matrices();
    // Setting the frame's matrices flushed; a test starts from an empty record.
    renderer.clear();
    flush_count = 0;
}

RecordingGraphics::~RecordingGraphics() { shape_renderer = nullptr; }

void RecordingGraphics::flush() {
    ++flush_count;
    PGraphics::flush();
}

}  // namespace kelvane_test
