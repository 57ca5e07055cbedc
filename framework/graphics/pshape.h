// The retained shape: a tree node recorded once and drawn many times. A group holds child shapes and draws
// nothing of its own; any other node holds a vertex list with its own style, transform, outline structure and
// cached bounds. Drawing turns each leaf into `UShape` records submitted to a graphics object.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/vertex.h"

namespace ostrel {

class PGraphics;
class PImage;
class Triangulator;
class VertexBuffer;

// Shape families.
enum ShapeFamily : int {
    GROUP = 240,
    PRIMITIVE = 241,  // made by `set_primitive`
    GEOMETRY = 242,   // the default; also `set_geometry`
    PATH = 243,       // after `beginShape`
};

// Primitive kinds of `set_primitive`.
enum ShapePrimitive : int {
    POINT = 244,
    LINE = 245,
    TRIANGLE = 246,
    QUAD = 247,
    RECT = 248,
    ELLIPSE = 249,
    ARC = 250,
};

// Winding rule of a shape's fill; the values are libtess2's.
enum FillRule : int {
    FILL_RULE_ODD = 0,      // the default
    FILL_RULE_NONZERO = 1,  // SVG's default
};

// One outline of a shape: `count` vertices from `start`.
struct ContourRange {
    int32_t start = 0;
    int32_t count = 0;
};

// The renderer's side of a shape's retained fill. The OpenGL renderer installs both functions; while `fill` is
// null no buffer is made and buffered shapes fill immediately.
struct ShapeBufferOps {
    // Fills `buffer` (a new one when null) with a TRIANGLES list and its transparency flag and returns it; null
    // when no buffer can be made (then `buffer` is still the caller's).
    VertexBuffer* (*fill)(VertexBuffer* buffer, const std::vector<Vertex>& triangles, bool transparent) = nullptr;
    void (*destroy)(VertexBuffer* buffer) = nullptr;
};
extern ShapeBufferOps shape_buffer_ops;

class PShape {
public:
    int32_t family = GEOMETRY;
    std::string name;
    int32_t kind = 22;  // POLYGON
    bool closed = false;
    std::vector<int32_t> contour_starts;  // vertex index at each `beginContour`
    std::vector<bool> contour_starts_closed;
    std::vector<ContourRange> contours;  // built by `endShape`
    std::vector<bool> contours_closed;
    std::vector<PShape*> children;  // owned, in drawing order
    PShape* parent = nullptr;       // not owned
    std::vector<Vertex> vertices;
    glm::mat4 transform{1.0f};  // maps this shape's coordinates into its parent's
    glm::vec4 fill_color{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 stroke_color{0.0f, 0.0f, 0.0f, 1.0f};
    bool fill_enabled = true;
    bool stroke_enabled = false;
    float stroke_weight = 1.0f;
    int32_t stroke_join = 52;
    int32_t stroke_cap = 64;
    glm::vec4 tint_color{1.0f, 1.0f, 1.0f, 1.0f};
    bool tint_enabled = false;
    glm::vec4 ambient_color{0.5f, 0.5f, 0.5f, 1.0f};
    glm::vec4 specular_color{0.5f, 0.5f, 0.5f, 1.0f};
    glm::vec4 emissive_color{0.1f, 0.1f, 0.1f, 1.0f};
    float shininess_value = 64.0f;
    std::vector<glm::vec4> vertex_stroke_colors;
    std::vector<float> vertex_stroke_weights;
    std::vector<glm::vec4> vertex_tints;
    std::vector<glm::vec4> vertex_ambients;
    std::vector<glm::vec4> vertex_speculars;
    std::vector<glm::vec4> vertex_emissives;
    std::vector<float> vertex_shininess;
    PImage* texture_image = nullptr;  // fill texture, not owned (`texture` names the setter)
    bool buffered = false;
    VertexBuffer* vertex_buffer = nullptr;  // owned, made through `shape_buffer_ops`
    bool buffer_dirty = true;
    bool buffer_transparent = false;  // the transparency flag given to `vertex_buffer`
    std::string svg_source_path;
    int32_t color_mode = 0;  // 2 is HSB, anything else RGB
    float color_max = 255.0f;
    glm::vec3 current_normal{0.0f};
    std::map<std::string, PShape*> named_children;  // not owning
    int32_t bezier_detail = 20;
    int32_t curve_detail = 20;
    float curve_tightness = 0.0f;
    std::vector<glm::vec3> curve_points;
    glm::vec3 current_point{0.0f};
    std::vector<float> params;
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};
    bool bounds_dirty = true;
    int32_t fill_rule = FILL_RULE_ODD;

    // Tessellator runs made by shape fills, buffered or immediate, since the program started.
    static inline uint64_t tessellator_calls = 0;

    PShape() = default;
    explicit PShape(int family);
    // Leaves its parent first, then destroys its children and its buffer.
    ~PShape();
    PShape(const PShape&) = delete;
    PShape& operator=(const PShape&) = delete;

    // --- tree ---
    // Appends `child`; refuses null, a child with a parent, and a child that would make the tree cyclic.
    void addChild(PShape* child);
    // Inserts `child` before `index`, or appends when `index` is negative or past the end.
    void addChild(PShape* child, int index);
    // Detaches the child at `index` and hands it back to the caller; out of range does nothing.
    void removeChild(int index);
    PShape* getChild(int index);
    int getChildCount() const;
    PShape* getChild(const std::string& name);
    // Registered names first, then the children depth first; the shape's own name is not compared.
    PShape* findChild(const std::string& name);
    int getChildIndex(PShape* child) const;
    // Registers `shape` under `name` for `findChild`; not owning.
    void addName(const std::string& name, PShape* shape);
    // Marks own bounds and buffer stale, and the ancestors' bounds.
    void invalidate_bounds();

    // --- recording ---
    void beginShape(int kind);
    void vertex(float x, float y);
    void vertex(float x, float y, float z);
    void vertex(float x, float y, float z, float u, float v);
    void endShape(bool close);
    void beginContour();
    void endContour();
    // Sets the close flag of the latest `beginContour`.
    void end_contour(bool closed);
    bool is_contour_closed(int index) const;
    void bezierVertex(float x2, float y2, float x3, float y3, float x4, float y4);
    void bezierVertex(float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4, float z4);
    void quadraticVertex(float cx, float cy, float x3, float y3);
    void quadraticVertex(float cx, float cy, float cz, float x3, float y3, float z3);
    void curveVertex(float x, float y);
    void curveVertex(float x, float y, float z);
    void set_geometry(int kind, const std::vector<Vertex>& list);
    // Generates one of the seven 2D primitives; a parameter past the list's end reads as 0.
    void set_primitive(int primitive, const std::vector<float>& list);
    Vertex getVertex(int index) const;
    float getVertexX(int index) const;
    float getVertexY(int index) const;
    float getVertexZ(int index) const;
    void setVertex(int index, float x, float y);
    void setVertex(int index, float x, float y, float z);
    void getNormal(int index, float& x, float& y, float& z) const;
    float getNormalX(int index) const;
    float getNormalY(int index) const;
    float getNormalZ(int index) const;
    void setNormal(int index, float x, float y, float z);
    float getTextureU(int index) const;
    float getTextureV(int index) const;
    void setTextureUV(int index, float u, float v);
    float getParam(int index) const;
    void normal(float x, float y, float z);

    // --- style ---
    void colorMode(int mode, float max);
    glm::vec4 interpret_color(float a, float b, float c, float d) const;
    void fill(float gray);
    void fill(float gray, float alpha);
    void fill(float r, float g, float b);
    void fill(float r, float g, float b, float a);
    void setFill(unsigned int color);
    void setFill(int index, unsigned int color);
    void setFill(bool on);
    void repaint_fill();
    unsigned int getFill(int index) const;
    void noFill();
    void stroke(float gray);
    void stroke(float gray, float alpha);
    void stroke(float r, float g, float b);
    void stroke(float r, float g, float b, float a);
    void setStroke(unsigned int color);
    void setStroke(int index, unsigned int color);
    void setStroke(bool on);
    unsigned int getStroke(int index) const;
    void noStroke();
    void strokeWeight(float w);
    void setStrokeWeight(float w);
    void setStrokeWeight(int index, float w);
    float getStrokeWeight(int index) const;
    void strokeJoin(int join);
    void strokeCap(int cap);
    void tint(float gray);
    void tint(float r, float g, float b, float a);
    void setTint(unsigned int color);
    void setTint(int index, unsigned int color);
    void setTint(bool on);
    unsigned int getTint(int index) const;
    void noTint();
    void ambient(float r, float g, float b);
    void setAmbient(unsigned int color);
    void setAmbient(int index, unsigned int color);
    unsigned int getAmbient(int index) const;
    void specular(float r, float g, float b);
    void setSpecular(unsigned int color);
    void setSpecular(int index, unsigned int color);
    unsigned int getSpecular(int index) const;
    void emissive(float r, float g, float b);
    void setEmissive(unsigned int color);
    void setEmissive(int index, unsigned int color);
    unsigned int getEmissive(int index) const;
    void shininess(float s);
    void setShininess(int index, float s);
    float getShininess(int index) const;
    void texture(PImage* image);
    void noTexture();

    // --- transforms, bounds, hit test ---
    void translate(float x, float y, float z);
    void rotate(float angle);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    // A zero or non-finite axis is ignored.
    void rotate(float angle, float x, float y, float z);
    void scale(float s);
    void scale(float x, float y);
    void scale(float x, float y, float z);
    void applyMatrix(const glm::mat4& m);
    void resetMatrix();
    void update_bounds();
    float getWidth();
    float getHeight();
    float getDepth();
    // Even-odd membership of (x, y) in the shape's own outlines, in local coordinates.
    bool contains(float x, float y) const;

    // --- drawing ---
    void draw(PGraphics* g);
    void draw(PGraphics* g, const glm::mat4& m);
    void submit_geometry(PGraphics* g, const glm::mat4& world);
    void set_buffered(bool on);
    // Brings `vertex_buffer` up to date; false when the fill must be drawn immediately.
    bool ensure_buffer();
    // The fill as a TRIANGLES list; `ok` false for kinds other than POLYGON, TRIANGLES or contoured shapes.
    std::vector<Vertex> compute_fill_triangles(bool& ok) const;
    // The SVG file this group was loaded from, drawn afresh into a width × height image, fitted and centred; null
    // (with a warning) for shapes not loaded from SVG, and null when a side is below 1. The caller owns the image.
    PImage* rasterize(int width, int height);

private:
    // Appends a parentless child unless that would make a cycle.
    void attach(PShape* child, int index);
    void add_vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f);
    // A transform changed: the bounds of the ancestors move, the own buffer (local coordinates) does not.
    void mark_transform_changed();
    void release_buffer();
    // Drops `gone` and everything below it from the name tables of this shape and its ancestors.
    void forget_names_of(const PShape* gone);
    // The outlines as ranges that lie within the vertex list; one range for the whole list without contours.
    std::vector<ContourRange> valid_outlines() const;
    // Tessellates `list` by this shape's outlines and fill rule.
    std::vector<Vertex> triangulate_outlines(const std::vector<Vertex>& list, Triangulator& triangulator) const;
    std::vector<Vertex> styled_vertices() const;
    void submit_strokes(PGraphics* g, const glm::mat4& world) const;
};

}  // namespace ostrel
