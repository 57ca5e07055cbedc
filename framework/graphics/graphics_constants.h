// Codes shared by the graphics core and its back ends: shape kinds, render modes, blend and filter modes,
// texture settings, colour modes, stroke joins and caps, placement and alignment modes, hints.
#pragma once

#include <cstdint>

namespace ostrel {

// `beginShape` kinds.
enum ShapeKind : int {
    TRIANGLES = 17,
    TRIANGLE_STRIP = 18,
    TRIANGLE_FAN = 19,
    QUADS = 20,
    QUAD_STRIP = 21,
    POLYGON = 22,
    POINTS = 23,
    LINES = 24,
    LINE_STRIP = 25,
    LINE_LOOP = 26,
};

// `UShape::draw_mode` meaning "draw with the shape's own kind".
inline constexpr int DRAW_MODE_SAME_AS_SHAPE = 16;

// When submitted shapes reach the screen.
enum RenderMode : int {
    RENDER_MODE_SORTED_BY_Z_ORDER = 144,
    RENDER_MODE_SORTED_BY_SUBMISSION_ORDER = 145,  // default
    RENDER_MODE_IMMEDIATELY = 146,                 // flush after every submitted shape
};

// How stroke shapes are turned into something drawable.
enum StrokeRenderMode : int {
    STROKE_RENDER_MODE_TRIANGULATE_2D = 80,  // default
    STROKE_RENDER_MODE_TUBE_3D = 81,
    STROKE_RENDER_MODE_NATIVE = 82,
    STROKE_RENDER_MODE_LINE_SHADER = 83,
    STROKE_RENDER_MODE_BARYCENTRIC_SHADER = 84,
    STROKE_RENDER_MODE_GEOMETRY_SHADER = 85,
};

// How POINTS shapes are turned into something drawable.
enum PointRenderMode : int {
    POINT_RENDER_MODE_NATIVE = 96,
    POINT_RENDER_MODE_TRIANGULATE = 97,  // default
    POINT_RENDER_MODE_POINT_SHADER = 98,
    POINT_RENDER_MODE_GEOMETRY_SHADER = 99,
};

// Blend modes of `blendMode` and `PImage::blend`.
enum BlendMode : int {
    BLEND = 128,  // default
    ADD = 129,
    SUBTRACT = 130,
    LIGHTEST = 131,
    DARKEST = 132,
    MULTIPLY = 133,
    SCREEN = 134,
    EXCLUSION = 135,
    REPLACE = 136,
    DIFFERENCE = 137,
    OVERLAY = 138,
    HARD_LIGHT = 139,
    SOFT_LIGHT = 140,
    DODGE = 141,
    BURN = 142,
    MULTIPLY_ALPHA = 143,
};

// Filters of `PImage::filter`.
enum FilterMode : int {
    THRESHOLD = 224,
    GRAY = 225,
    OPAQUE = 226,
    INVERT = 227,
    POSTERIZE = 228,
    BLUR = 229,
    ERODE = 230,
    DILATE = 231,
};

// Texture sampling filter of an image.
enum TextureFilter : int {
    NEAREST = 192,
    LINEAR = 193,  // image default
    MIPMAP = 194,  // linear with mipmaps
};

// Texture wrap mode of an image.
enum TextureWrap : int {
    REPEAT = 208,
    CLAMP_TO_EDGE = 209,  // image default
    CLAMP_TO_BORDER = 210,
    MIRRORED_REPEAT = 211,
};

// Colour buffer format of a graphics object's offscreen target.
enum PixelFormat : int {
    PIXEL_FORMAT_RGBA8 = 0,  // default
    PIXEL_FORMAT_RGBA16F = 1,
    PIXEL_FORMAT_RGBA32F = 2,
};

// `colorMode`: 0 and 1 are RGB, 2 is HSB.
enum ColorMode : int {
    RGB = 0,
    HSB = 2,
};

// Stroke joins. ROUND (50) is also a cap.
enum StrokeJoin : int {
    BEVEL = 48,
    MITER = 49,
    ROUND = 50,
    NONE = 51,
    BEVEL_FAST = 52,  // default
    MITER_FAST = 53,
};

// Stroke caps (and ROUND from the joins).
enum StrokeCap : int {
    FLAT = 64,  // default
    SQUARE = 65,
    POINTED = 66,
};

// Placement of `rectMode`, `ellipseMode`, `imageMode` and `shapeMode`; CENTER also centres text.
enum PlacementMode : int {
    CENTER = 0,
    CORNER = 32,
    CORNERS = 33,
    RADIUS = 34,
};

// Text alignment of `textAlign` (with CENTER above).
enum TextAlign : int {
    RIGHT = 79,
    LEFT = 80,  // horizontal default
    TOP = 176,
    BOTTOM = 177,
    BASELINE = 178,  // vertical default
};

// Modes of `arc`.
enum ArcMode : int {
    OPEN = 25,
    CHORD = 26,
    PIE = 27,
};

// Polygon fill triangulation; libtess2 is the only method.
inline constexpr int POLYGON_TRIANGULATION_GOOD = 113;

// Codes of `hint`. 164 and 165 are handled by no graphics object.
enum Hint : uint16_t {
    ENABLE_SMOOTH_LINES = 160,
    DISABLE_SMOOTH_LINES = 161,
    ENABLE_DEPTH_TEST = 162,
    DISABLE_DEPTH_TEST = 163,
    ENABLE_GPU_COPY = 166,
    DISABLE_GPU_COPY = 167,
    ENABLE_DEPTH_SORT = 168,
    DISABLE_DEPTH_SORT = 169,
};

}  // namespace ostrel
