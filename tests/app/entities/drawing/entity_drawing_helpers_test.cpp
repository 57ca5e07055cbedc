// The shared drawing helpers: icon size at any zoom, foreground fading, the entity icon and the text
// cursor, checked in what they submit to a recording graphics.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator_trigger.h"
#include "tests/app/entities/drawing/drawing_test_support.h"
#include "tests/support/fresh_process.h"
#include "tests/support/warning_capture.h"

namespace entity_drawing_test {
namespace {

using kelvane_test::in_a_fresh_process;

TEST(EntityIconSize, StaysBetween16And96PixelsWhateverTheZoom) {
    const float saved = view_scale;
    struct Case {
        float scale, size, expected;
    } cases[] = {
        {1, 48, 48}, {4, 48, 24}, {0.1f, 48, 160}, {2, 48, 48}, {1.0f / 3.0f, 48, 48}, {0.25f, 48, 64}, {1, 200, 96},
    };
    for (const Case& c : cases) {
        view_scale = c.scale;
        EXPECT_NEAR(get_entity_icon_size(c.size), c.expected, 1e-3f) << "scale " << c.scale << " size " << c.size;
    }
    view_scale = saved;
}

// Only the project reader keeps the zoom positive: any other writer could leave it 0, negative or
// broken, and the size must not become infinite or NaN (which would make every entity pickable from
// anywhere, or none).
class BrokenZoom : public WarningCapture {};

TEST_F(BrokenZoom, CountsAsOneWithOneWarning) {
    in_a_fresh_process([&] {
        const float saved = view_scale;
        for (float bad :
             {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            view_scale = bad;
            EXPECT_EQ(get_entity_icon_size(48), 48.0f) << bad;
            EXPECT_EQ(get_entity_icon_size(4), 16.0f) << bad;
        }
        view_scale = saved;
        ASSERT_EQ(warnings.size(), 1u) << "the warning is printed once";
        EXPECT_TRUE(warned("view scale")) << warnings[0];
    });
}

TEST(ForegroundColor, FadesOnlyTheAlpha) {
    const uint32_t saved = foreground_color_scene;
    foreground_color_scene = 0xC8102030u;  // alpha 200
    struct Case {
        float alpha;
        uint32_t expected_alpha;
    } cases[] = {{1, 200}, {2, 200}, {0.5f, 100}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        const uint32_t got = get_foreground_color(c.alpha);
        EXPECT_EQ(got & 0xFFFFFFu, 0x102030u) << c.alpha;
        EXPECT_NEAR(static_cast<double>(got >> 24), c.expected_alpha, 1.0) << c.alpha;
    }
    foreground_color_scene = saved;
}

class EntityIcon : public DrawingTest {};

TEST_F(EntityIcon, IsADiscInTheKindsColourUnderTheTintedGlyphOfItsAtlasCell) {
    theme.disc[KIND_GENERATOR] = 0xFF0000FFu;  // red, packed with red in the low byte
    theme.glyph = 0x80FF0000u;                 // blue at half alpha
    KelvaneGeneratorOscillator osc(48000);
    draw_entity_icon(&g, &osc, ostrel::PVector(100, 200, 0), 1, 48);

    const std::vector<Drawn> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].prim, Prim::disc);
    EXPECT_NEAR(d[0].centre().x, 100, 1e-3);
    EXPECT_NEAR(d[0].centre().y, 200, 1e-3);
    EXPECT_NEAR(d[0].diameter(), 48, 1e-3);
    EXPECT_EQ(d[0].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(d[1].prim, Prim::image);
    EXPECT_EQ(d[1].lo, glm::vec2(76, 176));
    EXPECT_EQ(d[1].hi, glm::vec2(124, 224));
    EXPECT_NEAR(d[1].color.b, 1, 1e-6);
    EXPECT_NEAR(d[1].color.a, 128 / 255.0, 1e-6);
    // The style is the caller's again: no tint left behind, stroke back on.
    EXPECT_FALSE(g.tint_enabled);
    EXPECT_TRUE(g.stroke_enabled);
}

TEST_F(EntityIcon, HalfAlphaHalvesBothDiscAndGlyph) {
    theme.disc[KIND_LISTENER] = 0xC8FFFFFFu;
    theme.glyph = 0xFF000000u;
    KelvaneListener listener;
    draw_entity_icon(&g, &listener, ostrel::PVector(10, 10, 0), 0.5f, 48);
    const std::vector<Drawn> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].color.a, 100 / 255.0, 1.5 / 255);
    EXPECT_NEAR(d[1].color.a, 127 / 255.0, 1.5 / 255);
}

TEST_F(EntityIcon, TakesTheClampedSizeOfTheZoom) {
    KelvaneManipulatorTrigger trigger;
    for (auto [scale, size] : {std::pair{4.0f, 24.0f}, std::pair{0.1f, 160.0f}}) {
        forget();
        view_scale = scale;
        draw_entity_icon(&g, &trigger, ostrel::PVector(0, 0, 0), 1, 48);
        ASSERT_EQ(drawn(Prim::disc).size(), 1u);
        EXPECT_NEAR(drawn(Prim::disc)[0].diameter(), size, 1e-3) << scale;
        EXPECT_NEAR(drawn(Prim::image)[0].hi.x - drawn(Prim::image)[0].lo.x, size, 1e-3) << scale;
    }
}

TEST_F(EntityIcon, NothingWithoutAnAtlasCellOrWithAMissingImage) {
    // A handle's cell is 14; the comment box has none.
    KelvaneCommentBox comment;
    draw_entity_icon(&g, &comment, ostrel::PVector(0, 0, 0), 1, 48);
    EXPECT_TRUE(g.shapes().empty());
    KelvaneListener listener;
    icons[static_cast<size_t>(KelvaneIcons::icon_index("listener"))] = nullptr;
    draw_entity_icon(&g, &listener, ostrel::PVector(0, 0, 0), 1, 48);
    EXPECT_TRUE(g.shapes().empty());
}

class DashedRing : public DrawingTest {};

// Each dash starts at 2 pi i / n and runs a third of that step, whatever counts were drawn before it: more
// counts than the ring directions kept, in turn and again, each drawn exactly as the formula says.
TEST_F(DashedRing, EveryDashFollowsItsOwnCountWhateverWasDrawnBefore) {
    const int counts[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 100, 4096, 9, 8, 4096, 17, 1};
    for (int round = 0; round < 2; ++round) {
        for (int n : counts) {
            forget();
            draw_dashed_ring(&g, 100, 200, 50, n);
            ASSERT_EQ(g.shapes().size(), 1u);
            const std::vector<ostrel::Vertex>& v = g.shapes()[0].vertices;
            ASSERT_EQ(v.size(), 2u * static_cast<size_t>(n)) << n;
            const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(n);
            for (int i = 0; i < n; i += std::max(1, n / 7)) {
                const float a = step * static_cast<float>(i);
                const float b = a + step / 3.0f;
                const glm::vec2 start(v[2 * i].position), end(v[2 * i + 1].position);
                EXPECT_EQ(start, glm::vec2(100 + std::cos(a) * 50, 200 + std::sin(a) * 50)) << n << " dash " << i;
                EXPECT_EQ(end, glm::vec2(100 + std::cos(b) * 50, 200 + std::sin(b) * 50)) << n << " dash " << i;
            }
        }
    }
    forget();
    draw_dashed_ring(&g, 100, 200, 50, 0);
    EXPECT_TRUE(g.shapes().empty());
}

class TextCursor : public DrawingTest {};

TEST_F(TextCursor, IsABarOfCapHeightWithRoundEndsHalfwayBetweenTheSceneColours) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    background_color_scene = 0xFF000000u;
    foreground_color_scene = 0xFFFFFFFFu;
    g.textFont(font.get());
    const float cap = g.text_cap_height();
    ASSERT_GT(cap, 10);
    draw_text_cursor(&g, 50, 100);

    const std::vector<Drawn> d = drawn();
    ASSERT_EQ(d.size(), 3u) << "a bar and two round ends, no outline";
    EXPECT_EQ(d[0].prim, Prim::box_fill);
    EXPECT_EQ(d[0].lo, glm::vec2(49, 100 - cap));
    EXPECT_EQ(d[0].hi, glm::vec2(51, 100));
    for (int i : {1, 2}) {
        EXPECT_EQ(d[i].prim, Prim::disc);
        EXPECT_NEAR(d[i].diameter(), 2, 1e-4);
        EXPECT_NEAR(d[i].centre().x, 50, 1e-4);
    }
    EXPECT_NEAR(d[1].centre().y, 100 - cap, 1e-4);
    EXPECT_NEAR(d[2].centre().y, 100, 1e-4);
    EXPECT_NEAR(d[0].color.r, 0.5, 1.0 / 255);
    EXPECT_EQ(d[0].color.a, 1.0f);
}

}  // namespace
}  // namespace entity_drawing_test
