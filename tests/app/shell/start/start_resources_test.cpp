// Fonts, icon atlas, cursor and splash sizes as start-up loads them, from a scratch data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/entities/entity_drawing.h"
#include "app/shell/app_cursor.h"
#include "app/shell/entity_icons.h"
#include "app/shell/icon_atlas.h"
#include "app/shell/interface_fonts.h"
#include "app/shell/splash.h"
#include "app/shell/startup.h"
#include "framework/api/files.h"
#include "framework/api/image_files.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pimage.h"
#include "tests/support/recording_graphics.h"
#include "tests/support/warning_capture.h"

namespace fs = std::filesystem;

namespace {

// The font tests need these fonts installed on the machine. The trailing slash matters, because
// file names are appended directly.
constexpr const char* system_font_folder = "/usr/share/fonts/truetype/jetbrains-mono/";

// A data folder of its own per case, with every console, warning and error line kept.
class StartFiles : public WarningCapture {
protected:
    fs::path sketch;
    // The sketch path is process-wide, so the earlier value is kept here and put back in TearDown.
    std::string saved_sketch_path;
    std::vector<std::string> console_lines;
    std::vector<std::string> errors;

    void SetUp() override {
        WarningCapture::SetUp();
        // Both output lambdas capture this fixture; TearDown swaps them for empty functions before
        // the vectors they fill go away.
        ostrel::set_console_output_function([this](const std::string& line) { console_lines.push_back(line); });
        ostrel::set_error_output_function([this](const std::string& line) { errors.push_back(line); });
        // Naming the folder after the running test keeps the tests of this fixture apart, and
        // removing it first clears what an aborted run may have left behind.
        sketch = fs::temp_directory_path() /
                 ("kelvane-start-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(sketch);
        fs::create_directories(sketch / "data");
        saved_sketch_path = ostrel::sketch_path;
        // From here on, plain file names given to the loaders resolve to the scratch data folder,
        // which is why the expected messages below are built with data().
        ostrel::set_sketch_path(sketch.string() + "/");
    }
    void TearDown() override {
        ostrel::set_sketch_path(saved_sketch_path);
        ostrel::set_console_output_function({});
        ostrel::set_error_output_function({});
        fs::remove_all(sketch);
        WarningCapture::TearDown();
    }
    std::string data(const std::string& name) const { return (sketch / "data" / name).string(); }
    // A w × h PNG whose pixel (x, y) is the colour fn gives.
    template <typename Fn>
    void write_png(const std::string& name, int w, int h, Fn fn) {
        // Pixels are stored row by row, so (x, y) lies at y * w + x; the sizes are widened before
        // the multiplication.
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = fn(x, y);
        }
        // A failing ASSERT leaves just this helper. The calling test carries on and then fails at
        // its own load.
        ASSERT_TRUE(ostrel::save_pixels(pixels.data(), w, h, data(name)));
    }
    // True when some line contains the text, so prefixes or line ends added by the console do not
    // matter.
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Black everywhere, the alpha telling cell and position apart.
uint32_t atlas_alpha(int x, int y) { return static_cast<uint32_t>((x / 256 + 4 * (y / 256)) * 13 + (x + y) % 7); }
// The alpha goes into the top byte and the colour bits stay 0. Pixel (300, 10) lies in cell 1, so
// its alpha is 1 * 13 + 310 % 7 = 15 and the pixel is 0x0F000000. The largest alpha, 15 * 13 + 6 =
// 201, still fits the byte.
uint32_t black_with_alpha(int x, int y) { return atlas_alpha(x, y) << 24; }

class IconAtlas : public StartFiles {
protected:
    std::array<ostrel::PImage*, 16> slots{};
    void TearDown() override {
        // The icons are released before the base class takes down the folder and the output
        // functions. Whatever is still in the slots is handed over, so a test must first take out
        // any image it does not own on the heap.
        release_icons(slots);
        StartFiles::TearDown();
    }
};

TEST_F(IconAtlas, CellsBecomeWhiteIconsWithTheFilesAlpha) {
    write_png("atlas.png", 1024, 1024, black_with_alpha);
    ASSERT_TRUE(load_icon_atlas(slots, "atlas.png"));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const ostrel::PImage* icon = slots[static_cast<size_t>(i)];
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(icon->width, 256);
        ASSERT_EQ(icon->height, 256);
        EXPECT_TRUE(icon->generate_mipmaps);
        // Cells run left to right, then top to bottom: slot 6 starts at x = 2 * 256 = 512 and y =
        // 1 * 256 = 256.
        const int x0 = 256 * (i % 4), y0 = 256 * (i / 4);
        // Mismatches are counted and checked once per icon, since one expectation per pixel could
        // report 65536 failures.
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                // The alpha must come through unchanged while the colour turns from the file's
                // black to white.
                const uint32_t expected = (atlas_alpha(x0 + x, y0 + y) << 24) | 0x00FFFFFFu;
                wrong += icon->pixels[y * 256 + x] != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(has(console_lines, "icon atlas: " + data("atlas.png")));
    EXPECT_TRUE(errors.empty());
}

TEST_F(IconAtlas, UnusableAtlasesChangeNoSlotAndSayWhy) {
    // One atlas is wrong in both directions and the next is a single row short, so both dimensions
    // have to be checked exactly.
    write_png("small.png", 512, 512, black_with_alpha);
    write_png("short.png", 1024, 1023, black_with_alpha);
    // The file exists but does not decode, which must give a different message from a missing one.
    std::ofstream(data("broken.png")) << "not a picture";
    const struct {
        const char* file;
        std::string error;
    } cases[] = {
        {"small.png", "icon atlas '" + data("small.png") + "' is 512x512 pixels, expected 1024x1024"},
        {"short.png", "icon atlas '" + data("short.png") + "' is 1024x1023 pixels, expected 1024x1024"},
        {"broken.png", "icon atlas could not be loaded from '" + data("broken.png") + "'"},
        {"missing.png", "icon atlas not found at '" + data("missing.png") + "'"},
    };
    ostrel::PImage keep;
    // A marker in slot 3 shows that a failed load does not overwrite a filled slot, and slot 0
    // shows that it does not fill an empty one.
    slots[3] = &keep;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        errors.clear();
        EXPECT_FALSE(load_icon_atlas(slots, c.file));
        EXPECT_TRUE(has(errors, c.error)) << (errors.empty() ? "" : errors.back());
        EXPECT_EQ(slots[3], &keep);
        EXPECT_EQ(slots[0], nullptr);
    }
    // The marker lives on the stack, so it is taken out before TearDown passes the slots to
    // release_icons.
    slots[3] = nullptr;
    EXPECT_FALSE(has(console_lines, "icon atlas:"));
}

// Every named cell of the generated atlas holds ink, the two unnamed ones none.
TEST_F(IconAtlas, TheGeneratedAtlasHasAGlyphInEveryNamedCell) {
    // This atlas comes from the build's data folder, so it must have been generated before the
    // test runs.
    const std::string built = std::string(KELVANE_BUILD_DATA) + "/kelvane-entity-icons.png";
    ASSERT_TRUE(fs::exists(built)) << built;
    fs::copy_file(built, data("kelvane-entity-icons.png"));
    ASSERT_TRUE(load_icon_atlas(slots, kelvane_icon_atlas_file));
    std::vector<bool> named(16, false);
    for (const char* type :
         {"listener", "listener_stereo", "generator_oscillator", "generator_sampler", "generator_room", "generator_sam",
          "manipulator_pitch", "manipulator_radius", "manipulator_cutoff", "manipulator_volume", "manipulator_trigger",
          "transporter_circle", "handle", "manipulator_q"}) {
        // Fourteen type names should mark fourteen different cells. If two shared an index, a
        // third cell would count as unnamed and its ink would fail the check below.
        named[static_cast<size_t>(KelvaneIcons::icon_index(type))] = true;
    }
    for (size_t i = 0; i < 16; ++i) {
        int ink = 0;
        // Ink is counted as pixels with any alpha at all, because the loaded icons are white
        // throughout.
        for (int p = 0; p < 256 * 256; ++p) ink += (slots[i]->pixels[p] >> 24) > 0;
        if (named[i]) {
            // 500 of 65536 pixels is under one percent: low enough for a thin glyph, high enough
            // that a few stray pixels do not pass for one.
            EXPECT_GT(ink, 500) << "cell " << i;
        } else {
            EXPECT_EQ(ink, 0) << "cell " << i;
        }
    }
}

// The defaults are values no expected call produces, so a call that never happened cannot look
// like a correct one.
struct CursorCall {
    int calls = 0;
    int x = -1, y = -1;
    float density = 0;
    int width = 0;
};
CursorCall cursor_call;
// Takes the place of the framework's cursor call. It copies the numbers out at once and does not
// keep the image pointer, so the image need not outlive the call.
void fake_cursor(const ostrel::PImage* image, int x, int y, float density) {
    ++cursor_call.calls;
    cursor_call.x = x;
    cursor_call.y = y;
    cursor_call.density = density;
    cursor_call.width = image != nullptr ? static_cast<int>(image->width) : 0;
}

TEST_F(StartFiles, CursorIsCentredAndThirtyTwoLogicalPixelsWide) {
    // The hot spot is half the side in whole pixels and the density is the side divided by 32. For
    // side 63 that is 63 / 2 = 31 and 63 / 32 = 1.96875.
    const struct {
        int side;
        int x;
        float density;
    } cases[] = {{64, 32, 2.0f}, {63, 31, 1.96875f}, {32, 16, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        write_png("kelvane-cursor.png", c.side, c.side, [](int, int) { return 0xFF0000FFu; });
        // Reset per case, so that the count of 1 below belongs to this image alone.
        cursor_call = {};
        set_application_cursor(kelvane_cursor_file, fake_cursor);
        EXPECT_EQ(cursor_call.calls, 1);
        EXPECT_EQ(cursor_call.x, c.x);
        EXPECT_EQ(cursor_call.y, c.x);
        // Exact comparison works here, because a whole number divided by 32 has an exact float
        // value at these sizes.
        EXPECT_EQ(cursor_call.density, c.density);
        EXPECT_EQ(cursor_call.width, c.side);
    }
    EXPECT_TRUE(has(console_lines, "cursor: " + data("kelvane-cursor.png")));
}

TEST_F(StartFiles, WithoutAUsableCursorImageTheSystemCursorStays) {
    // The record is a global and may still hold the calls of another test.
    cursor_call = {};
    set_application_cursor("none.png", fake_cursor);
    EXPECT_TRUE(warned("cursor image not found at '" + data("none.png") + "', keeping system cursor"));
    // This file exists but cannot be decoded, which reaches the second message rather than the one
    // for a missing file.
    std::ofstream(data("bad.png")) << "PNG? no";
    set_application_cursor("bad.png", fake_cursor);
    EXPECT_TRUE(warned("cursor image could not be loaded from '" + data("bad.png") + "', keeping system cursor"));
    EXPECT_EQ(cursor_call.calls, 0);
}

// The key symbols of the legend, and the backslash and ellipsis of escaped and shortened names.
TEST_F(StartFiles, InterfaceFontsCarryTheKeySymbolsAndSnapToPixels) {
    // Both fonts go into the scratch data folder, so that loading finds them there under their
    // plain names.
    for (const char* file : {kelvane_font_regular_file, kelvane_font_italic_file}) {
        fs::copy_file(std::string(system_font_folder) + file, data(file));
    }
    load_interface_fonts();
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font_italic, nullptr);
    for (ostrel::PFont* f : {font, font_italic}) {
        EXPECT_TRUE(f->snap_to_pixels);
        EXPECT_EQ(f->size, 24);
        // The characters must be the default set followed by exactly these symbols, in this order.
        EXPECT_EQ(f->characters, std::string(ostrel::PFont::DEFAULT_CHARACTERS) + "⌘⇧⌥\\…");
        // They are in the font, so each takes room when measured.
        for (const char* symbol : {"⌘", "⇧", "⌥", "\\", "…"}) EXPECT_GT(f->textWidth(symbol, 1), 0) << symbol;
    }
    EXPECT_TRUE(warnings.empty());
    delete font;
    delete font_italic;
}

// A missing font falls back to the graphics object's own text (the debug font): the pointer stays null
// for every user to see, and start-up goes on.
TEST_F(StartFiles, AMissingInterfaceFontWarnsAndLeavesNoFont) {
    // With just the regular font copied, the italic one alone fails, which shows that the two are
    // loaded independently.
    fs::copy_file(std::string(system_font_folder) + kelvane_font_regular_file, data(kelvane_font_regular_file));
    load_interface_fonts();
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(font_italic, nullptr);
    EXPECT_TRUE(warned("interface font 'JetBrainsMono-ThinItalic.ttf' could not be loaded"));
    delete font;
    font = nullptr;
}

TEST(SplashLayout, SizesForTheWindowAndTheFont) {
    const KelvaneCanvasLimits limits{16384, 16384};
    // The width is measured from the real font, and the expected sizes below are derived from it
    // rather than fixed, so they hold for whatever width the installed font has.
    const float w96 = splash_measure_w96(std::string(system_font_folder) + kelvane_font_regular_file);
    ASSERT_GT(w96, 0);
    std::string why;
    const auto full_hd = splash_layout(1920, 1080, w96, 1, limits, why);
    ASSERT_TRUE(full_hd) << why;
    // The disc is 0.75 of the shorter side: 0.75 * 1080 = 810.
    EXPECT_EQ(full_hd->disc, 810);
    EXPECT_GE(full_hd->side, 811);
    // The font size scales the size 96 at which w96 was measured until the word spans 0.56 of the
    // disc. With a w96 of 200 it would be 810 * 96 * 0.56 / 200, about 217.7.
    EXPECT_FLOAT_EQ(full_hd->font_size, 810 * 96 * 0.56f / w96);
    // The canvas leaves room for one font size beyond the disc and is rounded up to whole units:
    // with a font size of 217.7 the side would be 1028.
    EXPECT_EQ(full_hd->side, static_cast<int>(std::ceil(810 + full_hd->font_size)));
    EXPECT_FLOAT_EQ(full_hd->blur_radius, 0.01f * full_hd->font_size);
    EXPECT_EQ(full_hd->density, 1);
    // The shorter side decides; the density is at least 1 and multiplies the pixels only.
    const auto portrait = splash_layout(600, 1000, w96, 0, limits, why);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->disc, 450);
    // A density of 0 was passed in and is raised to 1.
    EXPECT_EQ(portrait->density, 1);
    const auto dense = splash_layout(1920, 1080, w96, 2, limits, why);
    ASSERT_TRUE(dense);
    // The side stays in logical units whatever the density; the pixel size is their product.
    EXPECT_EQ(dense->side, full_hd->side);
    EXPECT_EQ(dense->density, 2);
}

// Never an infinite or huge canvas: the splash is skipped with the reason.
TEST(SplashLayout, UnusableMeasurementsAndOversizedCanvasesGiveNoSplash) {
    const KelvaneCanvasLimits limits{8192, 8192};
    // NAN needs its own case, since it compares false with everything and would slip past a plain
    // test for w96 <= 0. A tiny w96 passes that test but makes the font size enormous. At 10000
    // square the disc of 7500 fits, but the font size of 2016 brings the side to 9516, over 8192.
    // At 4000 square the side is 3807 and fits, until density 4 makes it 15228 pixels.
    const struct {
        float width, height, w96;
        int density;
        KelvaneCanvasLimits limits;
        const char* why;
    } cases[] = {
        {1920, 1080, 0, 1, limits, "could not be measured"},
        {1920, 1080, -5, 1, limits, "could not be measured"},
        {1920, 1080, NAN, 1, limits, "could not be measured"},
        {1920, 1080, 1e-30f, 1, limits, "exceeds the graphics limit of 8192"},
        {0, 1080, 200, 1, limits, "no size"},
        {99999, 99999, 200, 1, limits, "exceeds the graphics limit of 8192"},
        {10000, 10000, 200, 1, limits, "exceeds the graphics limit of 8192"},
        {4000, 4000, 200, 4, limits, "exceeds the graphics limit of 8192"},
        {1920, 1080, 200, 1, KelvaneCanvasLimits{}, "exceeds the graphics limit of 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.w96));
        std::string why;
        EXPECT_FALSE(splash_layout(c.width, c.height, c.w96, c.density, c.limits, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::string why;
    // A font that cannot be read measures 0, the value the first case above turns into a reason
    // for skipping.
    EXPECT_EQ(splash_measure_w96("no-such-font.ttf"), 0);
}

// Without a graphics object there is no blur shader: no splash, and nothing left half made.
TEST_F(StartFiles, WithoutGraphicsTheSplashIsSkipped) {
    build_splash();
    EXPECT_TRUE(warned("cannot load blur shader, skipping splash screen"));
    EXPECT_EQ(splash_blur, nullptr);
    EXPECT_EQ(splash_canvas[0], nullptr);
    EXPECT_EQ(splash_canvas[1], nullptr);
}

// Bounds of a shape's vertices in canvas units.
struct Bounds {
    // The bounds start inverted, so the first vertex sets all four edges. A shape without vertices
    // would keep these values, so such shapes must be left out beforehand.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};
Bounds bounds_of(const ostrel::UShape& shape) {
    Bounds b;
    for (const ostrel::Vertex& v : shape.vertices) {
        // Vertices are stored in the shape's own coordinates; the model matrix brings them to
        // where they appear on the canvas.
        const glm::vec4 p = shape.model_matrix * v.position;
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

// The disc fills 0.75 of the window's shorter side in the foreground colour; the two words are cut out
// in the background colour, "VANE" centred and 0.56 of the disc wide, "KEL" above it.
TEST_F(StartFiles, TheSplashIsADiscWithTheNameCutOut) {
    for (const char* file : {kelvane_font_regular_file, kelvane_font_italic_file}) {
        fs::copy_file(std::string(system_font_folder) + file, data(file));
    }
    std::string why;
    const auto layout = splash_layout(1920, 1080, splash_measure_w96(kelvane_font_regular_file), 1,
                                      KelvaneCanvasLimits{16384, 16384}, why);
    ASSERT_TRUE(layout) << why;
    // The channels all differ within and between the two colours, so a swapped channel or a mix-up
    // of the two shows.
    foreground_color_scene = 0xFF204060u;
    background_color_scene = 0xFF0A0B0Cu;
    kelvane_test::RecordingGraphics canvas(static_cast<float>(layout->side), static_cast<float>(layout->side));
    draw_splash(canvas, *layout);
    std::vector<ostrel::UShape> fills, words;
    // Glyphs are drawn with a texture and the disc without one, which is enough to tell them
    // apart. Empty shapes are skipped, because vertices[0] is read below.
    for (const ostrel::UShape& shape : canvas.shapes()) {
        if (shape.vertices.empty()) continue;
        (shape.texture_id != 0 ? words : fills).push_back(shape);
    }
    ASSERT_EQ(fills.size(), 1u);
    // The disc is centred on a canvas wider than itself, so each edge lies (c - d) / 2 in from the
    // canvas edge.
    const float c = static_cast<float>(layout->side), d = layout->disc;
    const Bounds disc = bounds_of(fills[0]);
    EXPECT_NEAR(disc.left, (c - d) / 2, 1);
    EXPECT_NEAR(disc.right, (c + d) / 2, 1);
    EXPECT_NEAR(disc.top, (c - d) / 2, 1);
    EXPECT_NEAR(disc.bottom, (c + d) / 2, 1);
    // The vertex holds the channels in the reverse of the order they are written in: 0xFF204060
    // arrives as 0x60, 0x40, 0x20.
    EXPECT_EQ(fills[0].vertices[0].color, glm::vec4(0x60, 0x40, 0x20, 0xFF) / 255.0f);
    ASSERT_EQ(words.size(), 2u);
    // The shapes are kept in drawing order, so this relies on draw_splash drawing \"VANE\" before
    // \"KEL\".
    const Bounds vane = bounds_of(words[0]), kel = bounds_of(words[1]);
    for (const auto& word : words) EXPECT_EQ(word.vertices[0].color, glm::vec4(0x0C, 0x0B, 0x0A, 0xFF) / 255.0f);
    EXPECT_NEAR((vane.left + vane.right) / 2, c / 2, 0.02f * d);
    // 0.56 of the disc is the advance of the word; its ink lies within, short by the side bearings.
    EXPECT_LE(vane.right - vane.left, 0.56f * d + 1);
    // For the disc of 810 the ink must be between about 385.6 and 454.6 wide, which allows for the
    // bearings but not for a wrong font size.
    EXPECT_GT(vane.right - vane.left, 0.85f * 0.56f * d);
    // The upper word starts at the same left edge as the lower one rather than being centred. The
    // tolerance is 0.02 * 810, about 16 units.
    EXPECT_NEAR(kel.left, vane.left, 0.02f * d);
    // y grows downwards, so the smaller bottom is the higher word.
    EXPECT_LT(kel.bottom, vane.bottom);
    // Both words lie inside the disc.
    EXPECT_GT(kel.top, disc.top);
    EXPECT_LT(vane.bottom, disc.bottom);
}

TEST_F(StartFiles, ResourceFoldersAreCreatedOnceAndFailuresOnlyWarn) {
    // Two parent folders are missing as well, so the call has to create the whole chain.
    const std::string samples = (sketch / "res" / "deep" / "samples").string();
    create_resource_folder(samples);
    EXPECT_TRUE(fs::is_directory(samples));
    EXPECT_TRUE(has(console_lines, "created folder '" + samples + "'"));
    console_lines.clear();
    // The folder exists now; a second call must succeed without printing that it created anything.
    create_resource_folder(samples);
    EXPECT_TRUE(console_lines.empty());
    // An ordinary file stands in the way twice: first as the folder wanted, then as the parent of
    // the folder wanted.
    std::ofstream(sketch / "file") << "x";
    for (const std::string& blocked : {(sketch / "file").string(), (sketch / "file" / "projects").string()}) {
        create_resource_folder(blocked);
        // The reason after the colon is left unchecked, since its wording comes from the system.
        EXPECT_TRUE(warned("could not create folder '" + blocked + "': ")) << blocked;
    }
    EXPECT_TRUE(console_lines.empty());
}

}  // namespace
