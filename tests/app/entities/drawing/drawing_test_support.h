// A drawing bench for entity tests: a 1024 × 768 recording graphics, generated icon images in every
// atlas cell, JetBrains Mono Thin at 24 px as the caption and comment font, known scene colours and
// zoom (all restored afterwards), and a reading of the recorded shapes as the primitives that made
// them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/comment_box.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/generator_room.h"
#include "app/shell/entity_icons.h"
#include "app/shell/theme.h"
#include "framework/api/loading.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pimage.h"
#include "tests/support/recording_graphics.h"

namespace entity_drawing_test {

inline const std::string jetbrains_thin = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";

// What a recorded shape was drawn as.
enum class Prim { disc, ring, line, dashes, box_fill, box_outline, image, text, other };

struct Drawn {
    Prim prim;
    glm::vec2 lo, hi;  // bounding box of the vertices
    glm::vec4 color;   // first vertex's colour
    float weight;      // stroke weight
    size_t vertices;

    glm::vec2 centre() const { return (lo + hi) * 0.5f; }
    float diameter() const { return hi.x - lo.x; }
};

inline Drawn describe(const ostrel::UShape& s) {
    Drawn d{Prim::other, glm::vec2(1e30f), glm::vec2(-1e30f), glm::vec4(0), s.stroke.stroke_weight, s.vertices.size()};
    for (const ostrel::Vertex& v : s.vertices) {
        d.lo = glm::min(d.lo, glm::vec2(v.position));
        d.hi = glm::max(d.hi, glm::vec2(v.position));
    }
    if (!s.vertices.empty()) d.color = s.vertices[0].color;
    const size_t n = s.vertices.size();
    if (s.texture_id != 0) {
        d.prim = n == 4 ? Prim::image : Prim::text;
    } else if (s.filled) {
        d.prim = n == 36 ? Prim::disc : n == 4 ? Prim::box_fill : Prim::other;
    } else if (s.mode == ostrel::LINES) {
        d.prim = n == 2 ? Prim::line : Prim::dashes;
    } else {
        d.prim = n == 36 ? Prim::ring : n == 4 ? Prim::box_outline : Prim::other;
    }
    return d;
}

class DrawingTest : public ::testing::Test {
protected:
    kelvane_test::RecordingGraphics g{1024, 768};
    std::array<std::unique_ptr<ostrel::PImage>, 16> icon_images;
    std::unique_ptr<ostrel::PFont> font;
    Theme saved_theme = theme;
    std::array<ostrel::PImage*, 16> saved_icons = icons;
    uint32_t saved_background = background_color_scene;
    uint32_t saved_foreground = foreground_color_scene;
    float saved_scale = view_scale;
    ostrel::PFont* saved_room_font = KelvaneGeneratorRoom::font;
    ostrel::PFont* saved_comment_font = KelvaneCommentBox::font;

    void SetUp() override {
        for (size_t i = 0; i < icon_images.size(); ++i) {
            icon_images[i] = std::make_unique<ostrel::PImage>(16, 16);
            icons[i] = icon_images[i].get();
        }
        background_color_scene = 0xFF333333u;
        foreground_color_scene = 0xFFFFFFFFu;
        view_scale = 1.0f;
        theme = Theme{};
        if (std::filesystem::exists(jetbrains_thin)) font.reset(ostrel::loadFont(jetbrains_thin, 24.0f));
        KelvaneGeneratorRoom::font = font.get();
        KelvaneCommentBox::font = font.get();
    }

    void TearDown() override {
        theme = saved_theme;
        icons = saved_icons;
        background_color_scene = saved_background;
        foreground_color_scene = saved_foreground;
        view_scale = saved_scale;
        KelvaneGeneratorRoom::font = saved_room_font;
        KelvaneCommentBox::font = saved_comment_font;
    }

    // Everything recorded so far, read as primitives.
    std::vector<Drawn> drawn() const {
        std::vector<Drawn> out;
        for (const ostrel::UShape& s : g.shapes()) out.push_back(describe(s));
        return out;
    }
    std::vector<Drawn> drawn(Prim prim) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn()) {
            if (d.prim == prim) out.push_back(d);
        }
        return out;
    }
    void forget() { g.renderer.clear(); }
};

// Packed colour's alpha in [0, 1].
inline float alpha_of(uint32_t c) { return static_cast<float>(c >> 24) / 255.0f; }

}  // namespace entity_drawing_test
