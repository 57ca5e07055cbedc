/*
 * Gathers world-space triangles and line segments while drawing and writes them as one Wavefront
 * OBJ text file when drawing ends. The emit methods take shapes through their model matrix into
 * `triangles` and `lines`, and ignore shapes arriving outside a beginDraw/endDraw pair. Faces and
 * segments refer to vertices by position in the file, counted from 1, so the writing order and the
 * index arithmetic in write_obj_file must change together.
 */
#include "framework/graphics/obj/pgraphics_obj.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "framework/api/save_target.h"
#include "framework/console/console.h"

namespace ostrel {

namespace {

// The text is written in pieces of about this size.
constexpr size_t WRITE_CHUNK = size_t{1} << 20;

// Transpose of the inverse of the model's upper 3 × 3; zero for a matrix that flattens space (a zero scale),
// whose normals have no direction.
glm::mat3 normal_matrix(const glm::mat4& model) {
    const glm::mat3 m(model);
    const float det = glm::determinant(m);
    if (det == 0.0f || !std::isfinite(det)) return glm::mat3(0.0f);
    return glm::transpose(glm::inverse(m));
}

// A normal of zero squared length comes back as it is; a result whose length is zero, infinite or
// NaN becomes zero, so the division never puts NaN into the file.
glm::vec3 transformed_normal(const glm::mat3& n, const glm::vec4& normal) {
    const glm::vec3 v(normal);
    if (glm::dot(v, v) <= 0.0f) return v;
    const glm::vec3 t = n * v;
    const float length = glm::length(t);
    return length > 0.0f && std::isfinite(length) ? t / length : glm::vec3(0.0f);
}

glm::vec3 world(const glm::mat4& model, const glm::vec4& position) { return glm::vec3(model * position); }

void append_count(std::string& out, size_t value) {
    // Room for the 20 digits of the largest 64-bit count. to_chars writes no terminator, so r.ptr
    // marks the end.
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

// The colour follows the position on the same line, a widely read OBJ extension; alpha is dropped.
void append_vertex(std::string& out, const glm::vec3& p, const glm::vec4& color) {
    out += 'v';
    for (const float value : {p.x, p.y, p.z, color.r, color.g, color.b}) {
        out += ' ';
        append_obj_number(out, value);
    }
    out += '\n';
}

void append_normal(std::string& out, const glm::vec3& n) {
    out += "vn";
    for (const float value : {n.x, n.y, n.z}) {
        out += ' ';
        append_obj_number(out, value);
    }
    out += '\n';
}

// "f a//a b//b c//c" for the triangle whose corners are vertices and normals first, first + 1, first + 2.
void append_face(std::string& out, size_t first) {
    out += 'f';
    for (size_t k = first; k < first + 3; ++k) {
        out += ' ';
        append_count(out, k);
        out += "//";
        append_count(out, k);
    }
    out += '\n';
}

void append_segment(std::string& out, size_t first) {
    out += "l ";
    append_count(out, first);
    out += ' ';
    append_count(out, first + 1);
    out += '\n';
}

// Writes what has gathered once it is large; false when the file refused it.
bool drain(std::string& text, std::FILE* file, bool all) {
    if (!all && text.size() < WRITE_CHUNK) return true;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Cleared even after a failed write, so the buffer stays near one chunk; the caller has to
    // remember the failure.
    text.clear();
    return ok;
}

// Winds the triangle counter-clockwise seen from the side its normals point to, as OBJ readers take the front to
// be; false for a triangle with no area a float can hold (thinner than one step of its own coordinates), such as
// the cells at a sphere's poles, which readers would turn into stray lines.
bool orient_by_normals(PGraphicsOBJ::Triangle& t) {
    const glm::dvec3 p[3] = {glm::dvec3(t.positions[0]), glm::dvec3(t.positions[1]), glm::dvec3(t.positions[2])};
    const glm::dvec3 face = glm::cross(p[1] - p[0], p[2] - p[0]);
    const double longest = std::max({glm::distance(p[0], p[1]), glm::distance(p[1], p[2]), glm::distance(p[2], p[0])});
    double extent = 0.0;
    for (const glm::dvec3& q : p) extent = std::max({extent, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    // The cross product's length is longest side times height, so this is the height over the
    // longest side. Legs of 3 and 4 give 12 / 5 = 2.4.
    const double thickness = longest > 0.0 ? glm::length(face) / longest : 0.0;
    // Written as a negated "greater than" so that NaN coordinates are rejected too.
    if (!(thickness > extent * std::numeric_limits<float>::epsilon())) return false;
    // Normals that sum to zero give a dot product of 0 and leave the winding alone.
    if (glm::dot(face, glm::dvec3(t.normals[0] + t.normals[1] + t.normals[2])) < 0.0) {
        // Exchanging two corners reverses the winding; normals and colours move along to stay with
        // their positions.
        std::swap(t.positions[1], t.positions[2]);
        std::swap(t.normals[1], t.normals[2]);
        std::swap(t.colors[1], t.colors[2]);
    }
    return true;
}

}  // namespace

// Uses the shortest text that reads back as the same float, with a decimal point whatever the
// locale: 0.1f becomes "0.1".
void append_obj_number(std::string& out, float value) {
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

PGraphicsOBJ::PGraphicsOBJ(std::string file)
    : filename(std::move(file)), obj_renderer(std::make_unique<UShapeRendererOBJ>()) {
    shape_renderer = obj_renderer.get();
    obj_renderer->init(this, {});
    render_mode = RENDER_MODE_IMMEDIATELY;
    stroke_render_mode = STROKE_RENDER_MODE_TUBE_3D;
    cull_offscreen_text = false;  // the file keeps what no view shows
}

PGraphicsOBJ::~PGraphicsOBJ() {
    // A drawing left open is still written, while the lists and the renderer exist.
    if (is_drawing) finish_drawing();
    // `obj_renderer` frees the renderer before the base destructor runs, so the plain pointer to
    // it is cleared first.
    shape_renderer = nullptr;
}

// Only the size is kept; the output is text, so the pixel pointer and the flag go unused.
void PGraphicsOBJ::init(uint32_t*, int w, int h, bool) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

void PGraphicsOBJ::beginDraw() {
    if (is_drawing) {
        warning("PGraphicsOBJ::beginDraw() called while already drawing");
        return;
    }
    triangles.clear();
    lines.clear();
    is_drawing = true;
    PGraphics::beginDraw();
}

void PGraphicsOBJ::endDraw() {
    if (!is_drawing) {
        warning("PGraphicsOBJ::endDraw() called without beginDraw()");
        return;
    }
    finish_drawing();
}

// The flush comes first, with `is_drawing` still set, because the emit methods drop whatever
// arrives once it is false. Writing before the flush would lose shapes still pending.
void PGraphicsOBJ::finish_drawing() {
    PGraphics::flush();
    write_obj_file();
    is_drawing = false;
    PGraphics::endDraw();
}

void PGraphicsOBJ::emit_shape_fill_triangles(const UShape& shape) {
    if (!is_drawing || shape.vertices.size() < 3) return;
    const glm::mat4& m = shape.model_matrix;
    const glm::mat3 n = normal_matrix(m);
    const std::vector<Vertex>& v = shape.vertices;
    // Each three vertices form a triangle and a remainder is ignored: 7 vertices give 2 triangles.
    for (size_t i = 0; i + 3 <= v.size(); i += 3) {
        Triangle t;
        for (size_t k = 0; k < 3; ++k) {
            t.positions[k] = world(m, v[i + k].position);
            t.normals[k] = transformed_normal(n, v[i + k].normal);
            t.colors[k] = v[i + k].color;
        }
        if (orient_by_normals(t)) triangles.push_back(t);
    }
}

// Cuts the strip into separate segments, each in the colour of its starting vertex: 4 vertices
// give 3 segments, or 4 when closed.
void PGraphicsOBJ::emit_shape_stroke_line_strip(const UShape& shape) {
    const std::vector<Vertex>& v = shape.vertices;
    if (!is_drawing || v.size() < 2) return;
    const glm::mat4& m = shape.model_matrix;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        lines.push_back(Line{{world(m, v[i].position), world(m, v[i + 1].position)}, v[i].color});
    }
    // With only two vertices, the closing segment would repeat the first one backwards.
    if (shape.closed && v.size() >= 3) {
        lines.push_back(Line{{world(m, v.back().position), world(m, v.front().position)}, v.back().color});
    }
}

// A point is stored as a segment with equal ends, so it shares the line output; the size argument
// is unused.
void PGraphicsOBJ::emit_shape_stroke_points(const UShape& shape, float) {
    if (!is_drawing) return;
    for (const Vertex& v : shape.vertices) {
        const glm::vec3 p = world(shape.model_matrix, v.position);
        lines.push_back(Line{{p, p}, v.color});
    }
}

// Writes triangle vertices, then line vertices, normals, faces and segments. Returns false after
// reporting a file that would not open or a write that failed.
bool PGraphicsOBJ::write_obj_file() {
    std::FILE* file = open_saved_file(filename);
    if (file == nullptr) {
        error("PGraphicsOBJ: unable to open file ", filename);
        return false;
    }
    std::string text;
    text.reserve(WRITE_CHUNK + 256);
    text += "# OBJ export from Ostrel\n# faces: ";
    append_count(text, triangles.size());
    text += " lines: ";
    append_count(text, lines.size());
    text += '\n';
    bool ok = true;
    for (const Triangle& t : triangles) {
        for (size_t k = 0; k < 3; ++k) append_vertex(text, t.positions[k], t.colors[k]);
        // drain stands left of && so that it runs even after a failure; the other way round,
        // short-circuiting would let the text grow unchecked.
        ok = drain(text, file, false) && ok;
    }
    for (const Line& l : lines) {
        append_vertex(text, l.positions[0], l.color);
        append_vertex(text, l.positions[1], l.color);
        ok = drain(text, file, false) && ok;
    }
    // Same order as the triangle vertices, so one number serves for both in a face. Line vertices
    // have no normals and come after all triangle vertices, which keeps the two counts aligned.
    for (const Triangle& t : triangles) {
        for (const glm::vec3& normal : t.normals) append_normal(text, normal);
        ok = drain(text, file, false) && ok;
    }
    for (size_t i = 0; i < triangles.size(); ++i) {
        // Triangle i owns three consecutive numbers: i = 2 gives "f 7//7 8//8 9//9".
        append_face(text, 3 * i + 1);
        ok = drain(text, file, false) && ok;
    }
    // Line vertices are numbered after those of the triangles: with 2 triangles the first segment
    // is "l 7 8" and the next "l 9 10".
    const size_t first_segment_vertex = 3 * triangles.size() + 1;
    for (size_t j = 0; j < lines.size(); ++j) {
        append_segment(text, first_segment_vertex + 2 * j);
        ok = drain(text, file, false) && ok;
    }
    ok = drain(text, file, true) && ok;
    // A full disk often shows only when the last buffer goes out, at close.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) error("PGraphicsOBJ: unable to write file ", filename);
    return ok;
}

// The caller owns the returned object. The size is set directly, which keeps fractions that init's
// int parameters would cut off.
PGraphics* make_obj_graphics(const std::string& filename, float width, float height) {
    auto* graphics = new PGraphicsOBJ(filename);
    graphics->width = width;
    graphics->height = height;
    return graphics;
}

}  // namespace ostrel
