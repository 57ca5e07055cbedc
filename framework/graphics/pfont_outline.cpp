// Text as polygon outlines: every glyph contour flattened into points, in pixels at the text size.
#include <algorithm>
#include <cmath>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"

namespace ostrel {

namespace {

// Largest distance, in output pixels, between a flattened curve and the curve.
constexpr float FLATNESS = 0.05f;

// Travels through FreeType's untyped user pointer into the callbacks below. The contour list
// belongs to the caller and has to outlive the decomposition.
struct OutlineWalk {
    std::vector<std::vector<glm::vec2>>* contours;
    float scale;     // output pixels per 26.6 unit
    glm::vec2 last;  // the current point, 26.6 units
};

// Appends to the newest contour, so move_to must have opened one first: back() on an empty list is
// undefined. The y axis is flipped and the scale applied only in the stored point; last stays
// unflipped and unscaled because the curve callbacks continue from it.
void add_point(OutlineWalk& walk, glm::vec2 p) {
    walk.contours->back().push_back(glm::vec2(p.x, -p.y) * walk.scale);
    walk.last = p;
}

glm::vec2 to_vec(const FT_Vector* v) { return {static_cast<float>(v->x), static_cast<float>(v->y)}; }

// Segments needed to keep a curve with this second difference within the flatness.
int segments_for(float second_difference, float scale) {
    const float pixels = second_difference * scale;
    // A second difference of 4 pixels gives sqrt(4 / 0.4), about 3.2, hence 4 segments. A straight
    // curve gives 0, which the clamp raises to 1 so that its end point is still emitted.
    const int n = static_cast<int>(std::ceil(std::sqrt(pixels / (8.0f * FLATNESS))));
    return std::clamp(n, 1, 64);
}

int move_to(const FT_Vector* to, void* user) {
    auto& walk = *static_cast<OutlineWalk*>(user);
    walk.contours->emplace_back();
    add_point(walk, to_vec(to));
    // Zero tells FreeType to carry on; any other value would abort the decomposition.
    return 0;
}

int line_to(const FT_Vector* to, void* user) {
    add_point(*static_cast<OutlineWalk*>(user), to_vec(to));
    return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& walk = *static_cast<OutlineWalk*>(user);
    // The start point is copied before the loop because add_point overwrites last at every step.
    const glm::vec2 p0 = walk.last, p1 = to_vec(control), p2 = to_vec(to);
    const int n = segments_for(glm::length(p0 - 2.0f * p1 + p2), walk.scale);
    // Counting starts at 1 since the start point is already in the contour; at i = n, u is 0 and
    // the curve lands on p2.
    for (int i = 1; i <= n; i++) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1.0f - t;
        add_point(walk, u * u * p0 + 2.0f * u * t * p1 + t * t * p2);
    }
    return 0;
}

int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    auto& walk = *static_cast<OutlineWalk*>(user);
    const glm::vec2 p0 = walk.last, p1 = to_vec(control1), p2 = to_vec(control2), p3 = to_vec(to);
    // A cubic has two second differences, one at each end, and the larger decides the segment
    // count for the whole curve.
    const float dd = std::max(glm::length(p0 - 2.0f * p1 + p2), glm::length(p1 - 2.0f * p2 + p3));
    const int n = segments_for(dd * 1.5f, walk.scale);
    for (int i = 1; i <= n; i++) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1.0f - t;
        add_point(walk, u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3);
    }
    return 0;
}

const FT_Outline_Funcs OUTLINE_FUNCTIONS = {move_to, line_to, conic_to, cubic_to, 0, 0};

}  // namespace

// Appends to contours without clearing it, so earlier entries survive, also when no atlas is
// available.
void PFont::outline(const std::string& text, std::vector<std::vector<glm::vec2>>& contours) {
    Atlas* atlas = atlas_for(1);
    if (atlas == nullptr) return;
    FontData& fd = *font_data;
    hb_buffer_clear_contents(fd.buffer);
    // The length of -1 makes HarfBuzz stop at the first NUL, so text after an embedded NUL is not
    // outlined. Script and direction are guessed afterwards because the guess reads the buffer's
    // contents.
    hb_buffer_add_utf8(fd.buffer, text.c_str(), -1, 0, -1);
    hb_buffer_guess_segment_properties(fd.buffer);
    hb_shape(atlas->hb_font, fd.buffer, NO_LIGATURE_FEATURES, 4);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(fd.buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(fd.buffer, &count);
    OutlineWalk walk{&contours, text_size / size / 64.0f, glm::vec2(0.0f)};
    FT_Vector pen{0, 0};
    for (unsigned int i = 0; i < count; i++) {
        // After shaping, codepoint holds a glyph index, not a Unicode value. A glyph that fails to
        // load or has no outline adds no contour, yet the pen still advances past it.
        if (FT_Load_Glyph(fd.face, infos[i].codepoint, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
            fd.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline copy;
            const FT_Outline& source = fd.face->glyph->outline;
            if (FT_Outline_New(fd.library, source.n_points, source.n_contours, &copy) == 0) {
                // The glyph slot's outline belongs to the face, so the shift to the pen position
                // is made on a private copy, freed right after use.
                FT_Outline_Copy(&source, &copy);
                FT_Outline_Translate(&copy, pen.x, pen.y);
                FT_Outline_Decompose(&copy, &OUTLINE_FUNCTIONS, &walk);
                FT_Outline_Done(fd.library, &copy);
            }
        }
        // The pen stays in 26.6 units and is scaled only with the points, so advances gather no
        // rounding error.
        pen.x += positions[i].x_advance;
        pen.y += positions[i].y_advance;
    }
}

}  // namespace ostrel
