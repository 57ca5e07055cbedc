// A shape's own style: fill, stroke and tint, material colours, and their per-vertex lists.
#include "framework/api/color.h"
#include "framework/graphics/pshape.h"

namespace ostrel {

namespace {

// Keeps the shape-wide style values and, beside most of them, optional lists with one entry per
// vertex. Components given as floats go through interpret_color(), packed colours through
// unpack(), and both end as float vectors. Fill differs from the rest: its per-vertex colours live
// in the vertices themselves, so changing it repaints them and marks the buffer stale. For the
// other listed values, getters read the list entry if there is one and the shape-wide value if
// not.
bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

glm::vec4 unpack(unsigned int color) {
    glm::vec4 c;
    color_unpack_f(color, c.r, c.g, c.b, c.a);
    return c;
}

unsigned int pack(const glm::vec4& c) { return color_pack_f(c.r, c.g, c.b, c.a); }

// Sets one entry of a per-vertex list, first refilling it with `value` when it is not one entry per vertex.
template <typename T>
void set_per_vertex(std::vector<T>& list, size_t vertex_count, const T& value, int index, const T& entry) {
    // A size mismatch means the list is still empty or the vertex count has changed since. With 4
    // vertices, a black stroke and red set at index 2, an empty list becomes black, black, red,
    // black. A refill also discards entries set earlier for another vertex count.
    if (list.size() != vertex_count) list.assign(vertex_count, value);
    // The index is not checked here; callers compare it with the vertex count first.
    list[static_cast<size_t>(index)] = entry;
}

// Covers an empty list, a negative index and a vertex added after the list was filled: each gets
// the shape-wide value.
template <typename T>
T per_vertex_or(const std::vector<T>& list, int index, const T& value) {
    return in_range(index, list.size()) ? list[static_cast<size_t>(index)] : value;
}

}  // namespace

// Used when a colour is given, so colours already stored keep their values. `max` is a divisor and
// must not be zero.
void PShape::colorMode(int mode, float max) {
    color_mode = mode;
    color_max = max;
}

// Scales components from 0..color_max to 0..1. With a maximum of 100, (50, 0, 0, 100) becomes
// (0.5, 0, 0, 1).
glm::vec4 PShape::interpret_color(float a, float b, float c, float d) const {
    // In this mode the first component is a hue, stretched to degrees: 50 of 100 gives 180. Alpha
    // is not part of the conversion, so it is scaled separately.
    if (color_mode == 2) {
        glm::vec4 rgb{0.0f, 0.0f, 0.0f, d / color_max};
        hsb_to_rgb_f(a / color_max * 360.0f, b / color_max, c / color_max, rgb.r, rgb.g, rgb.b);
        return rgb;
    }
    return glm::vec4(a, b, c, d) / color_max;
}

// Passing color_max as alpha makes it exactly 1 after scaling, that is, opaque, whatever the range
// is.
void PShape::fill(float gray) { fill(gray, gray, gray, color_max); }

void PShape::fill(float gray, float alpha) { fill(gray, gray, gray, alpha); }

void PShape::fill(float r, float g, float b) { fill(r, g, b, color_max); }

// Recolours vertices already recorded too, so a fill() between two vertex() calls colours both.
// Single vertices must therefore be coloured afterwards, with setFill(index, color).
void PShape::fill(float r, float g, float b, float a) {
    fill_color = interpret_color(r, g, b, a);
    fill_enabled = true;
    repaint_fill();
}

void PShape::setFill(unsigned int color) {
    fill_color = unpack(color);
    fill_enabled = true;
    repaint_fill();
}

// Overwrites colours set for single vertices. Positions do not change, so the bounds stay valid
// and just the buffer is marked.
void PShape::repaint_fill() {
    for (Vertex& v : vertices) v.color = fill_color;
    buffer_dirty = true;
}

// Leaves fill_enabled alone: on an unfilled shape the colour is stored, but the fill stays off.
void PShape::setFill(int index, unsigned int color) {
    if (!in_range(index, vertices.size())) return;
    vertices[static_cast<size_t>(index)].color = unpack(color);
    buffer_dirty = true;
}

// Switches the fill without touching the colour, so turning it back on restores the earlier look.
void PShape::setFill(bool on) { fill_enabled = on; }

// An index out of range gives the shape-wide fill instead of a warning.
unsigned int PShape::getFill(int index) const {
    return pack(in_range(index, vertices.size()) ? vertices[static_cast<size_t>(index)].color : fill_color);
}

void PShape::noFill() { fill_enabled = false; }

void PShape::stroke(float gray) { stroke(gray, gray, gray, color_max); }

void PShape::stroke(float gray, float alpha) { stroke(gray, gray, gray, alpha); }

void PShape::stroke(float r, float g, float b) { stroke(r, g, b, color_max); }

void PShape::stroke(float r, float g, float b, float a) {
    stroke_color = interpret_color(r, g, b, a);
    stroke_enabled = true;
}

void PShape::setStroke(unsigned int color) {
    stroke_color = unpack(color);
    stroke_enabled = true;
    // Entries for single vertices would still win in getStroke(), so they are dropped for the new
    // colour to hold everywhere.
    vertex_stroke_colors.clear();
}

// The other vertices keep the present stroke_color through the refill. Unlike the fill version,
// this also switches the stroke on.
void PShape::setStroke(int index, unsigned int color) {
    if (!in_range(index, vertices.size())) return;
    set_per_vertex(vertex_stroke_colors, vertices.size(), stroke_color, index, unpack(color));
    stroke_enabled = true;
}

void PShape::setStroke(bool on) { stroke_enabled = on; }

unsigned int PShape::getStroke(int index) const {
    return pack(per_vertex_or(vertex_stroke_colors, index, stroke_color));
}

void PShape::noStroke() { stroke_enabled = false; }

void PShape::strokeWeight(float w) { stroke_weight = w; }

void PShape::setStrokeWeight(float w) {
    stroke_weight = w;
    // Drops the single-vertex weights, which getStrokeWeight() would otherwise prefer to the new
    // one.
    vertex_stroke_weights.clear();
}

void PShape::setStrokeWeight(int index, float w) {
    if (in_range(index, vertices.size()))
        set_per_vertex(vertex_stroke_weights, vertices.size(), stroke_weight, index, w);
}

float PShape::getStrokeWeight(int index) const { return per_vertex_or(vertex_stroke_weights, index, stroke_weight); }

void PShape::strokeJoin(int join) { stroke_join = join; }

void PShape::strokeCap(int cap) { stroke_cap = cap; }

void PShape::tint(float gray) { tint(gray, gray, gray, color_max); }

void PShape::tint(float r, float g, float b, float a) {
    tint_color = interpret_color(r, g, b, a);
    tint_enabled = true;
}

void PShape::setTint(unsigned int color) {
    tint_color = unpack(color);
    tint_enabled = true;
}

// Also switches tinting on, but a bad index returns before anything changes.
void PShape::setTint(int index, unsigned int color) {
    if (!in_range(index, vertices.size())) return;
    set_per_vertex(vertex_tints, vertices.size(), tint_color, index, unpack(color));
    tint_enabled = true;
}

void PShape::setTint(bool on) { tint_enabled = on; }

unsigned int PShape::getTint(int index) const { return pack(per_vertex_or(vertex_tints, index, tint_color)); }

void PShape::noTint() { tint_enabled = false; }

// Material colours take no alpha; color_max makes it 1. The same holds for specular() and
// emissive().
void PShape::ambient(float r, float g, float b) { ambient_color = interpret_color(r, g, b, color_max); }

void PShape::setAmbient(unsigned int color) { ambient_color = unpack(color); }

void PShape::setAmbient(int index, unsigned int color) {
    if (in_range(index, vertices.size())) {
        set_per_vertex(vertex_ambients, vertices.size(), ambient_color, index, unpack(color));
    }
}

unsigned int PShape::getAmbient(int index) const { return pack(per_vertex_or(vertex_ambients, index, ambient_color)); }

void PShape::specular(float r, float g, float b) { specular_color = interpret_color(r, g, b, color_max); }

void PShape::setSpecular(unsigned int color) { specular_color = unpack(color); }

void PShape::setSpecular(int index, unsigned int color) {
    if (in_range(index, vertices.size())) {
        set_per_vertex(vertex_speculars, vertices.size(), specular_color, index, unpack(color));
    }
}

unsigned int PShape::getSpecular(int index) const {
    return pack(per_vertex_or(vertex_speculars, index, specular_color));
}

void PShape::emissive(float r, float g, float b) { emissive_color = interpret_color(r, g, b, color_max); }

void PShape::setEmissive(unsigned int color) { emissive_color = unpack(color); }

void PShape::setEmissive(int index, unsigned int color) {
    if (in_range(index, vertices.size())) {
        set_per_vertex(vertex_emissives, vertices.size(), emissive_color, index, unpack(color));
    }
}

unsigned int PShape::getEmissive(int index) const {
    return pack(per_vertex_or(vertex_emissives, index, emissive_color));
}

void PShape::shininess(float s) { shininess_value = s; }

// Stored as a plain number: neither colour packing nor color_max applies.
void PShape::setShininess(int index, float s) {
    if (in_range(index, vertices.size())) set_per_vertex(vertex_shininess, vertices.size(), shininess_value, index, s);
}

float PShape::getShininess(int index) const { return per_vertex_or(vertex_shininess, index, shininess_value); }

// Just the pointer is kept, and noTexture() clears it without deleting the image.
void PShape::texture(PImage* image) { texture_image = image; }

void PShape::noTexture() { texture_image = nullptr; }

}  // namespace ostrel
