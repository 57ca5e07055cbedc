// SDL 2D graphics drawing on SDL's software renderer over a 200 x 100 surface: long frames, the kinds that never
// fill, clearing, images in several graphics, offscreen graphics drawn and destroyed, and the screen mapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/pimage.h"
#include "framework/graphics/sdl2d/pgraphics_sdl2d.h"
#include "tests/framework/graphics/sdl2d/software_target.h"
#include "tests/support/warning_capture.h"

namespace {

using namespace ostrel;
using kelvane_test::BLACK;
using kelvane_test::BLUE;
using kelvane_test::GREEN;
using kelvane_test::RED;
using kelvane_test::SoftwareTarget;
using kelvane_test::WHITE;

// An image of one colour.
std::unique_ptr<PImage> plain_image(uint32_t colour, int size = 8) {
    auto image = std::make_unique<PImage>(size, size);
    for (int i = 0; i < size * size; ++i) image->pixels[i] = colour;
    return image;
}

class SdlDrawing : public WarningCapture {
protected:
    SoftwareTarget target;
    PGraphicsSDL2D g{target.renderer, false};

    void SetUp() override {
        WarningCapture::SetUp();
        kelvane_test::init_graphics(g);
    }
    void begin(PGraphics& graphics) {
        graphics.beginDraw();
        kelvane_test::pixel_camera(graphics);
    }
    // An offscreen graphics of the target's size on the same renderer.
    std::unique_ptr<PGraphicsSDL2D> offscreen() {
        auto layer = std::make_unique<PGraphicsSDL2D>(target.renderer, true);
        kelvane_test::init_graphics(*layer);
        return layer;
    }
};

TEST_F(SdlDrawing, EveryShapeOfALongFrameIsDrawnInOrder) {
    begin(g);
    g.noStroke();
    // 2,000 rectangles of 2 x 5 pixels tile the target, beyond the shapes collected before a flush.
    g.fill(0.0f, 255.0f, 0.0f);
    for (int i = 0; i < 2000; ++i) g.rect(static_cast<float>(i % 100 * 2), static_cast<float>(i / 100 * 5), 2, 5);
    // Then 1,500 on one spot: the last one submitted is on top.
    for (int i = 0; i < 1500; ++i) {
        g.fill(i == 1499 ? 0.0f : 255.0f, 0.0f, i == 1499 ? 255.0f : 0.0f);
        g.rect(0.0f, 0.0f, 4.0f, 4.0f);
    }
    g.endDraw();
    for (int i = 2; i < 2000; ++i) ASSERT_EQ(target.pixel(i % 100 * 2, i / 100 * 5 + 2), GREEN) << i;
    EXPECT_EQ(target.pixel(1, 1), BLUE);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SdlDrawing, ALongTriangleListIsDrawnWhole) {
    begin(g);
    g.noStroke();
    g.fill(255.0f);
    // 833 cells of 4 x 5 pixels, two triangles each: 4,998 vertices in one shape, and one more that makes no
    // triangle (SDL refuses a call whose count does not divide by 3).
    g.beginShape(TRIANGLES);
    for (int cell = 0; cell < 833; ++cell) {
        const float x = static_cast<float>(cell % 49 * 4);
        const float y = static_cast<float>(cell / 49 * 5);
        for (const auto& [dx, dy] : {std::pair{0, 0}, {4, 0}, {4, 5}, {0, 0}, {4, 5}, {0, 5}}) {
            g.vertex(x + static_cast<float>(dx), y + static_cast<float>(dy));
        }
    }
    g.vertex(0.0f, 99.0f);
    g.endShape(false);
    g.endDraw();
    for (int cell = 0; cell < 833; ++cell) {
        ASSERT_EQ(target.pixel(cell % 49 * 4 + 1, cell / 49 * 5 + 1), WHITE) << cell;
        ASSERT_EQ(target.pixel(cell % 49 * 4 + 3, cell / 49 * 5 + 3), WHITE) << cell;
    }
    EXPECT_EQ(target.pixel(198, 50), BLACK);
}

// Plain fills following each other join one shape; anything else between them keeps the drawing order.
TEST_F(SdlDrawing, PlainFillsJoinWithoutChangingTheOrder) {
    begin(g);
    g.noStroke();
    g.fill(255.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) g.rect(static_cast<float>(60 * i), 0.0f, 50.0f, 20.0f);
    EXPECT_EQ(g.sdl_shape_renderer->collected_shapes(), 1u);
    g.fill(0.0f, 0.0f, 255.0f, 254.0f);  // not opaque: a shape of its own
    g.rect(20.0f, 30.0f, 60.0f, 60.0f);
    g.fill(0.0f, 255.0f, 0.0f);
    g.rect(50.0f, 60.0f, 60.0f, 30.0f);
    g.triangle(150.0f, 40.0f, 190.0f, 40.0f, 150.0f, 90.0f);
    EXPECT_EQ(g.sdl_shape_renderer->collected_shapes(), 3u);
    g.endDraw();
    EXPECT_EQ(target.pixel(130, 10), RED);
    EXPECT_EQ(target.pixel(30, 40) & 0x00FFFFFFu, 0x00FE0000u);  // blue over black
    EXPECT_EQ(target.pixel(60, 70), GREEN);                      // green over blue
    EXPECT_EQ(target.pixel(155, 45), GREEN);
}

TEST_F(SdlDrawing, TransparentColoursBlendWithWhatIsBelow) {
    begin(g);
    g.background(255.0f, 0.0f, 0.0f);
    g.noStroke();
    g.fill(0.0f, 0.0f, 255.0f, 128.0f);
    g.rect(0.0f, 0.0f, 100.0f, 100.0f);
    g.stroke(0.0f, 255.0f, 0.0f, 128.0f);
    g.line(150.0f, 50.0f, 190.0f, 50.0f);
    g.endDraw();
    EXPECT_EQ(target.pixel(50, 50), 0xFF80007Fu);   // half red, half blue
    EXPECT_EQ(target.pixel(170, 50), 0xFF00807Fu);  // half red, half green
}

// The vertex lists of a drawn frame serve the next one's shapes, also across the flush of a background.
TEST_F(SdlDrawing, DrawnVertexListsAreHandedOutAgain) {
    begin(g);
    g.noStroke();
    g.ellipse(50.0f, 50.0f, 40.0f, 40.0f);
    g.endDraw();
    begin(g);
    g.background(0.0f);
    EXPECT_GE(g.sdl_shape_renderer->take_vertex_storage().capacity(), 36u);
    EXPECT_EQ(g.sdl_shape_renderer->take_vertex_storage().capacity(), 0u);
    g.endDraw();
}

// Point sets and polylines longer than one SDL call takes are drawn whole, the polyline without a gap.
TEST_F(SdlDrawing, LongPointSetsAndPolylinesAreDrawnWhole) {
    begin(g);
    for (const int kind : {POINTS, LINE_STRIP}) {
        UShape shape;
        shape.mode = kind;
        const float y = kind == POINTS ? 20.0f : 60.0f;
        for (int i = 0; i < 5000; ++i) {
            Vertex v;
            v.position = glm::vec4(static_cast<float>(i) * 0.04f, y, 0.0f, 1.0f);
            shape.vertices.push_back(v);
        }
        g.submit_shape(shape);
    }
    g.endDraw();
    for (const int x : {10, 163, 164, 199}) {
        EXPECT_EQ(target.pixel(x, 20), WHITE) << x;
        EXPECT_EQ(target.pixel(x, 60), WHITE) << x;
    }
}

// Point and line sets have no area: drawn as what they are, filled or not, never as triangles.
TEST_F(SdlDrawing, PointAndLineSetsAreNeverFilled) {
    begin(g);
    for (const int kind : {POINTS, LINES, LINE_STRIP}) {
        UShape shape;
        shape.mode = kind;
        shape.filled = true;
        const float y = static_cast<float>(10 + 20 * (kind - POINTS));
        for (const float x : {10.0f, 100.0f, 150.0f}) {
            Vertex v;
            v.position = glm::vec4(x, y, 0.0f, 1.0f);
            shape.vertices.push_back(v);
        }
        g.submit_shape(shape);
    }
    g.endDraw();
    EXPECT_EQ(target.pixel(100, 10), WHITE);  // a point
    EXPECT_EQ(target.pixel(50, 10), BLACK);
    EXPECT_EQ(target.pixel(50, 30), WHITE);   // the one segment of the line pairs
    EXPECT_EQ(target.pixel(125, 30), BLACK);  // the odd vertex starts nothing
    EXPECT_EQ(target.pixel(125, 50), WHITE);  // the strip
    EXPECT_FALSE(warned("should not be processed here"));
}

TEST_F(SdlDrawing, BackgroundCoversWhatWasDrawnBeforeIt) {
    begin(g);
    g.noStroke();
    g.fill(255.0f, 0.0f, 0.0f);
    g.rect(10.0f, 10.0f, 50.0f, 50.0f);
    g.background(0.0f, 0.0f, 255.0f);
    g.fill(0.0f, 255.0f, 0.0f);
    g.rect(100.0f, 10.0f, 50.0f, 50.0f);
    g.endDraw();
    EXPECT_EQ(target.pixel(30, 30), BLUE);
    EXPECT_EQ(target.pixel(120, 30), GREEN);
}

TEST_F(SdlDrawing, ShapesWithoutAKnownTextureAreDrawnUntextured) {
    begin(g);
    g.noStroke();
    g.fill(255.0f);
    for (const int id : {0, 999}) {
        UShape shape;
        shape.mode = TRIANGLES;
        shape.filled = true;
        shape.texture_id = id;
        const float x = id == 0 ? 0.0f : 100.0f;
        for (const auto& [px, py] : {std::pair{x, 0.0f}, {x + 50.0f, 0.0f}, {x, 50.0f}}) {
            Vertex v;
            v.position = glm::vec4(px, py, 0.0f, 1.0f);
            shape.vertices.push_back(v);
        }
        g.submit_shape(shape);
    }
    g.endDraw();
    EXPECT_EQ(target.pixel(10, 10), WHITE);
    EXPECT_EQ(target.pixel(110, 10), WHITE);
}

// Drawn into two graphics in turn, each image shows its own pixels in both.
TEST_F(SdlDrawing, AnImageDrawnIntoTwoGraphicsShowsItsOwnPixels) {
    auto layer = offscreen();
    auto red = plain_image(RED);
    auto blue = plain_image(BLUE);
    const auto frame = [&](PImage* into_main, PImage* into_layer) {
        begin(*layer);
        layer->image(into_layer, 0.0f, 0.0f, 200.0f, 100.0f);
        layer->endDraw();
        begin(g);
        g.image(into_main, 0.0f, 0.0f, 100.0f, 100.0f);
        g.image(layer.get(), 100.0f, 0.0f, 100.0f, 100.0f);
        g.endDraw();
    };
    frame(red.get(), blue.get());
    EXPECT_EQ(target.pixel(50, 50), RED);
    EXPECT_EQ(target.pixel(150, 50), BLUE);
    frame(blue.get(), red.get());
    EXPECT_EQ(target.pixel(50, 50), BLUE);
    EXPECT_EQ(target.pixel(150, 50), RED);
}

// A frame of more images than the cache holds: the textures a full cache evicts are drawn first.
TEST_F(SdlDrawing, AFrameOfMoreImagesThanTheCacheHoldsDrawsThemAll) {
    std::vector<std::unique_ptr<PImage>> images;
    begin(g);
    for (int i = 0; i < 300; ++i) {
        images.push_back(plain_image(0xFF000000u | static_cast<uint32_t>(i + 1)));
        g.image(images.back().get(), static_cast<float>(i % 20 * 10), static_cast<float>(i / 20 * 6), 10, 6);
    }
    g.endDraw();
    for (int i = 0; i < 300; ++i) ASSERT_EQ(target.pixel(i % 20 * 10 + 5, i / 20 * 6 + 3), 0xFF000000u | (i + 1)) << i;
}

TEST_F(SdlDrawing, AnOffscreenGraphicsIsDrawnTheRightWayUp) {
    auto layer = offscreen();
    begin(*layer);
    layer->background(0.0f, 0.0f, 255.0f);
    layer->noStroke();
    layer->fill(255.0f, 0.0f, 0.0f);
    layer->rect(0.0f, 0.0f, 200.0f, 50.0f);
    layer->endDraw();
    begin(g);
    g.image(layer.get(), 0.0f, 0.0f);
    g.endDraw();
    EXPECT_EQ(target.pixel(100, 10), RED);
    EXPECT_EQ(target.pixel(100, 90), BLUE);
}

// Destroyed after being drawn into others (and before they drew it), an offscreen graphics leaves no entry of
// its render target behind: nothing draws the destroyed texture (which AddressSanitizer would see).
TEST_F(SdlDrawing, ADestroyedOffscreenGraphicsLeavesNoEntryBehind) {
    auto layer = offscreen();
    auto other = offscreen();
    begin(*layer);
    layer->background(255.0f, 0.0f, 0.0f);
    layer->endDraw();
    begin(*other);
    other->image(layer.get(), 0.0f, 0.0f);
    other->endDraw();
    begin(g);
    g.image(layer.get(), 0.0f, 0.0f);
    const int id = layer->texture_id;
    ASSERT_NE(id, -1);
    ASSERT_TRUE(g.texture_cache->holds(id));
    layer.reset();
    EXPECT_FALSE(g.texture_cache->holds(id));
    EXPECT_FALSE(other->texture_cache->holds(id));
    g.endDraw();
    EXPECT_EQ(target.pixel(100, 50), WHITE);  // drawn without its texture
}

// An image that changed size behind the texture's back: its texture is made anew rather than read past the
// image's pixels.
TEST_F(SdlDrawing, UploadingAnImageOfAnotherSizeMakesItsTextureAnew) {
    auto image = plain_image(RED, 16);
    begin(g);
    g.image(image.get(), 0.0f, 0.0f, 200.0f, 100.0f);
    g.endDraw();
    auto* smaller = new uint32_t[64];
    for (int i = 0; i < 64; ++i) smaller[i] = GREEN;
    image->init(smaller, 8, 8, true);
    image->updatePixels(&g);
    SDL_Texture* texture = g.texture_cache->lookup(image->texture_id);
    ASSERT_NE(texture, nullptr);
    float w = 0.0f;
    float h = 0.0f;
    SDL_GetTextureSize(texture, &w, &h);
    EXPECT_EQ(w, 8.0f);
    EXPECT_EQ(h, 8.0f);
    begin(g);
    g.image(image.get(), 0.0f, 0.0f, 200.0f, 100.0f);
    g.endDraw();
    EXPECT_EQ(target.pixel(100, 50), GREEN);
}

TEST_F(SdlDrawing, DeletingATextureUploadsTheImageAgainOnItsNextDraw) {
    auto image = plain_image(RED);
    g.delete_texture(image.get());  // no texture yet: nothing happens
    EXPECT_EQ(image->texture_id, -1);
    const int id = g.texture_update_and_bind(image.get());
    ASSERT_GT(id, 0);
    g.delete_texture(image.get());
    EXPECT_EQ(image->texture_id, -1);
    EXPECT_FALSE(g.texture_cache->holds(id));
    EXPECT_GT(g.texture_update_and_bind(image.get()), id);
}

TEST_F(SdlDrawing, NamesAndOffscreenStart) {
    std::vector<std::string> lines;
    set_console_output_function([&](const std::string& line) { lines.push_back(line); });
    console_emit_timestamp = false;
    auto layer = offscreen();
    set_console_output_function({});
    console_emit_timestamp = true;
    EXPECT_EQ(g.renderer_name(), "PGraphicsSDL2D");
    EXPECT_EQ(layer->renderer_name(), "PGraphicsSDL2D (offscreen)");
    EXPECT_EQ(lines, (std::vector<std::string>{"PGraphicsSDL2D initialized with size: 200x100",
                                               "PGraphicsSDL2D: render target texture created (200x100)"}));
    EXPECT_NE(layer->render_target, nullptr);
}

struct MappingCase {
    const char* label;
    glm::mat4 mvp;
    glm::vec4 position;
    glm::vec2 screen;
    SDL_FPoint pixel_centre;
};

// Clip w of exactly 0 keeps the raw coordinates; the pixel projection is exact; points land on pixel centres.
TEST(SdlScreenMapping, VerticesToPixelsAndPixelCentres) {
    glm::mat4 no_w(1.0f);
    no_w[3][3] = 0.0f;
    const glm::mat4 pixels = glm::ortho(0.0f, 200.0f, 100.0f, 0.0f, -1.0f, 1.0f);
    const MappingCase cases[] = {
        {"w_zero", no_w, {3.0f, 4.0f, 0.0f, 1.0f}, {3.0f, 4.0f}, {3.5f, 4.5f}},
        {"pixel_camera", pixels, {3.5f, 7.2f, 0.0f, 1.0f}, {3.5f, 7.19921875f}, {4.5f, 7.5f}},
        {"negative_half", pixels, {-2.5f, 20.0f, 0.0f, 1.0f}, {-2.5f, 20.0f}, {-2.5f, 20.5f}},
    };
    for (const MappingCase& c : cases) {
        const glm::vec2 p = sdl2d_screen_point(c.mvp, c.position, 200.0f, 100.0f);
        EXPECT_EQ(p, c.screen) << c.label;
        const SDL_FPoint centre = sdl2d_point_pixel_centre(p);
        EXPECT_EQ(centre.x, c.pixel_centre.x) << c.label;
        EXPECT_EQ(centre.y, c.pixel_centre.y) << c.label;
    }
}

}  // namespace
