/*
 * Creates, loads and draws retained shapes for the sketch, mostly by forwarding to `PShape` and
 * the global graphics object `g`. Drawing needs both a shape and `g`; the placed forms wrap the
 * draw in a matrix push and pop, so that the move and scale do not reach later drawing. Loading
 * picks its reader by file ending.
 */
#include "framework/graphics/shape_functions.h"

#include <algorithm>
#include <cctype>

#include "framework/console/console.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

namespace {

// `ending` has to be in lower case, since only the path's characters are folded: "MODEL.OBJ"
// matches ".obj". The size check keeps the iterator from starting before the path's beginning.
bool has_ending(const std::string& path, const std::string& ending) {
    if (path.size() < ending.size()) return false;
    return std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

}  // namespace

PShape* createShape() { return new PShape(); }

PShape* createShape(int family) { return new PShape(family); }

PShape* create_primitive_shape(int kind, const std::vector<float>& params) {
    auto* s = new PShape();
    s->set_primitive(kind, params);
    return s;
}

void shape(PShape* s) {
    if (s && g) s->draw(g);
}

void shape(PShape* s, float x, float y) {
    if (!s || !g) return;
    g->pushMatrix();
    g->translate(x, y, 0.0f);
    s->draw(g);
    g->popMatrix();
}

void shape(PShape* s, float x, float y, float w, float h) {
    if (!s || !g) return;
    float cx = x, cy = y, sw = w, sh = h;
    // In CENTER mode x = 100 with w = 40 starts at 80. In CORNERS mode w and h are the opposite
    // corner, so (10, 20, 50, 80) gives a size of 40 by 60.
    if (g->shape_mode == CENTER) {
        cx = x - w / 2.0f;
        cy = y - h / 2.0f;
    } else if (g->shape_mode == CORNERS) {
        sw = w - x;
        sh = h - y;
    }
    const float width = s->getWidth();
    const float height = s->getHeight();
    g->pushMatrix();
    g->translate(cx, cy, 0.0f);
    // A shape without width or height is drawn unscaled, as the fit would divide by zero.
    if (width != 0.0f && height != 0.0f) g->scale(sw / width, sh / height);
    s->draw(g);
    g->popMatrix();
}

PShape* loadShape(const std::string& path) {
    if (has_ending(path, ".obj")) {
        std::vector<Vertex> mesh = loadOBJ(path, true);
        if (mesh.empty()) {
            warning("loadShape() OBJ produced no geometry: ", path);
            return nullptr;
        }
        auto* s = new PShape();
        s->set_geometry(TRIANGLES, mesh);
        return s;
    }
    if (has_ending(path, ".svg")) return load_svg_shape(path);
    warning("loadShape() unsupported file type (expected .obj or .svg): ", path);
    return nullptr;
}

PShader* loadShader(const std::string& vertex, const std::string& fragment, const std::string& geometry) {
    if (!g) {
        error("`loadShader` is only available after `settings()` has finished");
        return nullptr;
    }
    return g->loadShader(vertex, fragment, geometry);
}

PShader* loadShader(const ShaderSource& source) {
    return loadShader(source.get_vertex_source(), source.get_fragment_source(), source.get_geometry_source());
}

}  // namespace ostrel
