// SVG files as retained shape groups: one polygon per visible SVG shape, its cubic segments flattened into twelve
// pieces each, with the fill and stroke of its paints; then the text runs of the file as outline shapes.
#include <algorithm>
#include <cmath>

#include "framework/api/color.h"
#include "framework/api/files.h"
#include "framework/api/loading.h"
#include "framework/console/console.h"
#include "framework/graphics/curve_samplers.h"
#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/shape_functions.h"
#include "framework/graphics/svg/svg_loading.h"

namespace ostrel {

namespace {

constexpr int SEGMENTS_PER_CUBIC = 12;

// An SVG colour with its alpha times the shape's opacity.
uint32_t shape_color(uint32_t svg, float opacity) {
    float r, g, b, a;
    color_unpack_f(svg, r, g, b, a);
    return color_pack_f(r, g, b, a * opacity);
}

float lerp(float a, float b, float s) { return a + (b - a) * s; }

// The gradient's colour at (x, y): its position clamped to [0, 1] between the neighbouring stops; the end
// colours continue outside the stops.
uint32_t gradient_color(const SvgGradient* g, int8_t kind, float x, float y, float opacity) {
    const float* t = g->transform;
    const float gy = x * t[1] + y * t[3] + t[5];
    float u = gy;
    if (kind == SVG_PAINT_RADIAL_GRADIENT) u = std::hypot(x * t[0] + y * t[2] + t[4], gy);
    if (g->stopCount <= 0) return color_pack_f(1.0f, 1.0f, 1.0f, opacity);
    u = std::clamp(u, 0.0f, 1.0f);  // NaN stays NaN and takes the last stop below
    const SvgGradientStop* stops = g->stops;
    const int n = g->stopCount;
    uint32_t color = stops[n - 1].color;
    if (u <= stops[0].offset) {
        color = stops[0].color;
    } else if (u < stops[n - 1].offset) {
        for (int k = 0; k + 1 < n; ++k) {
            if (stops[k].offset <= u && u <= stops[k + 1].offset) {
                const float span = stops[k + 1].offset - stops[k].offset;
                const float s = span > 0.0f ? (u - stops[k].offset) / span : 0.0f;
                float c0[4], c1[4];
                color_unpack_f(stops[k].color, c0[0], c0[1], c0[2], c0[3]);
                color_unpack_f(stops[k + 1].color, c1[0], c1[1], c1[2], c1[3]);
                return color_pack_f(lerp(c0[0], c1[0], s), lerp(c0[1], c1[1], s), lerp(c0[2], c1[2], s),
                                    lerp(c0[3], c1[3], s) * opacity);
            }
        }
    }
    return shape_color(color, opacity);
}

// Records the path's start point and twelve samples of each cubic segment.
void add_path_vertices(PShape* child, const SvgPath* path) {
    const float* p = path->curvePoints;
    svg_shape_vertex(child, p[0], p[1]);
    for (int i = 0; i + 3 < path->curvePointCount; i += 3) {
        const float* c = p + i * 2;
        for (const glm::vec3& s : sample_bezier({c[0], c[1], 0.0f}, {c[2], c[3], 0.0f}, {c[4], c[5], 0.0f},
                                                {c[6], c[7], 0.0f}, SEGMENTS_PER_CUBIC)) {
            svg_shape_vertex(child, s.x, s.y);
        }
    }
}

// One polygon for an SVG shape: its first path (the element's last subpath) is the outline, the others contours.
PShape* shape_child(const SvgShape* shape) {
    auto* child = new PShape();
    child->name = shape->id;
    child->beginShape(POLYGON);
    bool outlineClosed = false;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        if (path == shape->paths) {
            add_path_vertices(child, path);
            outlineClosed = path->closed != 0;
        } else {
            child->beginContour();
            add_path_vertices(child, path);
            child->end_contour(path->closed != 0);
        }
    }
    child->endShape(outlineClosed);
    child->fill_rule = shape->fillRule == SVG_FILLRULE_EVENODD ? FILL_RULE_ODD : FILL_RULE_NONZERO;
    const SvgPaint& fill = shape->fill;
    if (fill.kind == SVG_PAINT_COLOR) {
        child->setFill(shape_color(fill.color, shape->opacity));
    } else if (fill.kind == SVG_PAINT_LINEAR_GRADIENT || fill.kind == SVG_PAINT_RADIAL_GRADIENT) {
        child->setFill(true);
        for (int i = 0; i < static_cast<int>(child->vertices.size()); ++i) {
            const glm::vec4& v = child->vertices[static_cast<size_t>(i)].position;
            child->setFill(i, gradient_color(fill.gradient, fill.kind, v.x, v.y, shape->opacity));
        }
    } else {
        child->setFill(false);
    }
    if (shape->stroke.kind == SVG_PAINT_COLOR) {
        child->setStroke(shape_color(shape->stroke.color, shape->opacity));
        child->setStrokeWeight(shape->strokeWidth);
    } else {
        child->setStroke(false);
    }
    return child;
}

// The text runs of the file's markup, placed by the same view-box mapping as the geometry.
void add_text(PShape* group, const std::string& resolved, const float* view) {
    const std::vector<std::string> lines = loadStrings(resolved);
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const XML root = XML::parse(text);
    if (root.getName().empty()) return;
    const glm::mat3 mapping(view[0], view[1], 0.0f, view[2], view[3], 0.0f, view[4], view[5], 1.0f);
    collect_svg_text(root, mapping, "", group);
}

}  // namespace

void svg_shape_vertex(PShape* shape, float x, float y) {
    if (std::isnan(x) || std::isnan(y)) return;
    shape->vertex(std::clamp(x, -SVG_SHAPE_COORDINATE_LIMIT, SVG_SHAPE_COORDINATE_LIMIT),
                  std::clamp(y, -SVG_SHAPE_COORDINATE_LIMIT, SVG_SHAPE_COORDINATE_LIMIT));
}

PShape* load_svg_shape(const std::string& path) {
    const std::string resolved = resolve_data_path(path);
    if (!file_exists(resolved)) {
        error("load_svg_shape() file not found: '", path, "' (resolved: '", resolved, "')");
        return nullptr;
    }
    SvgRefusal refusal = SVG_REFUSED_NONE;
    SvgImage* image = nsvgParseFromFile(resolved.c_str(), "px", 96.0f, &refusal);
    if (!image) {
        error("load_svg_shape() failed to parse SVG: ", path, svg_parse_failure_note(refusal));
        return nullptr;
    }
    auto* group = new PShape(GROUP);
    group->svg_source_path = resolved;
    for (const SvgShape* shape = image->shapes; shape; shape = shape->next) {
        if ((shape->flags & SVG_FLAGS_VISIBLE) && shape->paths) group->addChild(shape_child(shape));
    }
    float view[6];
    std::copy(image->viewTransform, image->viewTransform + 6, view);
    nsvgDelete(image);
    add_text(group, resolved, view);
    return group;
}

}  // namespace ostrel
