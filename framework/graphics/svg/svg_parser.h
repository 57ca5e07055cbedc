// The SVG parser's working state and its internal steps, shared by the parser's files and its tests.
#pragma once

#include <cstdint>

#include "framework/graphics/svg/svg_image.h"

namespace ostrel {

inline constexpr int SVG_MAX_STYLE_LEVELS = 128;
inline constexpr int SVG_MAX_ATTRIBUTES = 127;
inline constexpr int SVG_MAX_DASHES = 8;
inline constexpr int SVG_MAX_GRADIENT_REFERENCES = 32;
inline constexpr float SVG_PI = 3.1415927f;
inline constexpr float SVG_KAPPA = 0.5522848f;  // quarter-circle control length

enum SvgUnit : int32_t {
    SVG_UNITS_USER = 0,
    SVG_UNITS_PX = 1,
    SVG_UNITS_PT = 2,
    SVG_UNITS_PC = 3,
    SVG_UNITS_MM = 4,
    SVG_UNITS_CM = 5,
    SVG_UNITS_IN = 6,
    SVG_UNITS_PERCENT = 7,
    SVG_UNITS_EM = 8,
    SVG_UNITS_EX = 9,
};

enum SvgAlign : int32_t { SVG_ALIGN_MIN = 0, SVG_ALIGN_MID = 1, SVG_ALIGN_MAX = 2 };
enum SvgScaleMode : int32_t { SVG_SCALE_NONE = 0, SVG_SCALE_MEET = 1, SVG_SCALE_SLICE = 2 };
// fillMode / strokeMode of a style level.
enum SvgPaintMode : int8_t { SVG_MODE_NONE = 0, SVG_MODE_COLOR = 1, SVG_MODE_GRADIENT = 2 };

struct SvgCoordinate {
    float value;
    int32_t unit;  // SvgUnit
};

// The presentation state of one element; a child starts with a copy of its parent's.
struct SvgStyleLevel {
    char id[64];
    float transform[6];  // element user space → document user space
    uint32_t fillColor;
    uint32_t strokeColor;
    float opacity;       // the element's own
    float groupOpacity;  // the product of its groups' opacities
    float fillOpacity;
    float strokeOpacity;
    char fillGradient[64];
    char strokeGradient[64];
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[SVG_MAX_DASHES];
    int32_t strokeDashCount;
    uint8_t strokeLineJoin;
    uint8_t strokeLineCap;
    float miterLimit;
    uint8_t fillRule;
    float fontSize;
    uint32_t stopColor;
    float stopOpacity;
    float stopOffset;
    int8_t fillMode;    // SvgPaintMode
    int8_t strokeMode;  // SvgPaintMode
    uint8_t visible;
    uint8_t paintOrder;
};

struct SvgClassRule {
    char* name;          // the selector without its "."
    char* declarations;  // the block's text between "{" and "}"
    SvgClassRule* next;
};

struct SvgGradientDef {
    char id[64];
    char href[64];            // the referenced id, without its "#"
    int8_t kind;              // SVG_PAINT_LINEAR_GRADIENT or SVG_PAINT_RADIAL_GRADIENT
    SvgCoordinate coords[5];  // x1|cx, y1|cy, x2|r, y2|fx, fy
    uint8_t spread;
    uint8_t objectBoundingBox;
    float transform[6];
    int32_t stopCount;
    SvgGradientStop* stops;
    SvgGradientDef* next;
};

struct SvgParser {
    SvgStyleLevel styles[SVG_MAX_STYLE_LEVELS];
    int32_t styleTop;
    // Pushes refused at a full stack; their pops are matched against this count first.
    int32_t unpushedLevels;
    float* points;
    int32_t pointCount;
    int32_t pointCapacity;
    SvgPath* pendingPaths;
    SvgImage* image;
    SvgClassRule* classRules;
    SvgGradientDef* gradientDefs;
    SvgShape* lastShape;
    float viewBoxX, viewBoxY, viewBoxWidth, viewBoxHeight;
    int32_t xAlign, yAlign, scaleMode;
    float dpi;
    uint8_t inDefs;
    uint8_t inStyle;
    // Set while a declaration list is applied: "class" and "style" inside one are not followed again.
    uint8_t inDeclarations;
    // Start tags read, up to the one that passes SVG_MAX_ELEMENTS.
    int32_t elementCount;
    // Once set, the rest of the document is passed over and the parse refused.
    SvgRefusal refusal;
};

// Whitespace of the SVG parser: space, tab, line feed, vertical tab, form feed, carriage return.
inline bool svg_isspace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool svg_isdigit(char c) { return c >= '0' && c <= '9'; }
// A sign, a digit or ".": what can start a number.
inline bool svg_isnumstart(char c) { return c == '-' || c == '+' || c == '.' || svg_isdigit(c); }

// Transforms (svg_transform.cpp).
void svg_transform_identity(float* t);
void svg_transform_set_translation(float* t, float tx, float ty);
void svg_transform_set_scale(float* t, float sx, float sy);
void svg_transform_multiply(float* t, const float* s);     // t = t × s: t first, then s
void svg_transform_premultiply(float* t, const float* s);  // t = s × t: s first, then t
void svg_transform_inverse(float* inverse, const float* t);
void svg_transform_point(float* dx, float* dy, float x, float y, const float* t);
void svg_parse_transform(float* xform, const char* text);

// Value readers (svg_values.cpp).
const char* svg_parse_number(const char* s, char* it, int size);
double svg_atof(const char* s);
SvgCoordinate svg_parse_coordinate_raw(const char* text);
float svg_convert_to_pixels(const SvgParser* p, SvgCoordinate c, float origin, float length);
float svg_parse_coordinate(const SvgParser* p, const char* text, float origin, float length);
float svg_view_width(const SvgParser* p);
float svg_view_height(const SvgParser* p);
float svg_view_diagonal(const SvgParser* p);
uint32_t svg_parse_color(const char* text);
int svg_parse_dash_array(const SvgParser* p, const char* text, float* dashes);
uint8_t svg_parse_line_cap(const char* text);
uint8_t svg_parse_line_join(const char* text);
uint8_t svg_parse_fill_rule(const char* text);
uint8_t svg_parse_paint_order(const char* text);
void svg_parse_url(char* id, const char* text);
// The 147 colour keywords; false when the name is not one of them.
bool svg_named_color(const char* name, uint32_t* color);

// Attributes, declarations and class rules (svg_attributes.cpp).
SvgStyleLevel* svg_current_style(SvgParser* p);
void svg_reset_style_level(SvgStyleLevel* level);
bool svg_push_style(SvgParser* p);
void svg_pop_style(SvgParser* p);
int svg_parse_attribute(SvgParser* p, const char* name, const char* value);
void svg_parse_attributes(SvgParser* p, const char** attributes);
void svg_parse_declarations(SvgParser* p, const char* text);
void svg_read_style_rules(void* parser, const char* text);
void svg_apply_class_rules(SvgParser* p, const char* value);

// Markup and elements (svg_markup.cpp).
using SvgStartElement = void (*)(void* user, const char* name, const char** attributes);
using SvgEndElement = void (*)(void* user, const char* name);
using SvgContent = void (*)(void* user, const char* text);
int nsvg__parseXML(char* input, SvgStartElement start, SvgEndElement end, SvgContent content, void* user);
void svg_start_element(void* parser, const char* name, const char** attributes);
void svg_end_element(void* parser, const char* name);

// Geometry (svg_geometry.cpp, svg_path_data.cpp).
void svg_reset_points(SvgParser* p);
void svg_move_to(SvgParser* p, float x, float y);
void svg_line_to(SvgParser* p, float x, float y);
void svg_cubic_to(SvgParser* p, float c1x, float c1y, float c2x, float c2y, float x, float y);
void svg_add_path(SvgParser* p, bool closed);
void svg_add_shape(SvgParser* p);
void svg_curve_bounds(float* bounds, const float* curve);
void svg_parse_path(SvgParser* p, const char** attributes);
void svg_parse_path_data(SvgParser* p, const char* d);
void svg_parse_rect(SvgParser* p, const char** attributes);
void svg_parse_circle(SvgParser* p, const char** attributes);
void svg_parse_ellipse(SvgParser* p, const char** attributes);
void svg_parse_line(SvgParser* p, const char** attributes);
void svg_parse_poly(SvgParser* p, const char** attributes, bool closed);

// Gradients and the document's end (svg_document.cpp).
void svg_local_bounds(float* bounds, const SvgShape* shape, const float* inverse);
SvgGradient* svg_create_gradient(SvgParser* p, const char* id, const float* localBounds, const float* shapeXform,
                                 int8_t* kind);

}  // namespace ostrel
