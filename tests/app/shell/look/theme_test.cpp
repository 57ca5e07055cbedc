/*
 * Checks how colours get from text to the scene. `parse_theme_color` reads one colour,
 * `load_theme` applies a JSON file from the data folder key by key, and `apply_theme_to_scene`
 * lets colours from the command line win over those of the theme. A bad value costs only its own
 * key, and a file that cannot be used leaves the built-in theme. The file tests share globals such
 * as `theme`, `theme_name`, the argument flags and the sketch path, which the fixture sets anew
 * for each test.
 */
#include "app/shell/theme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/entities/entity_drawing.h"
#include "app/shell/command_line.h"
#include "framework/api/color.h"
#include "framework/api/files.h"
#include "tests/support/warning_capture.h"

namespace fs = std::filesystem;

namespace {

// Full alpha is the default because a colour of six digits is opaque.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return ostrel::color_pack_i(r, g, b, a); }

// Put into the output before each parse. Finding it there afterwards shows that a rejected text
// wrote nothing, not even a partial colour.
constexpr uint32_t untouched = 0x01020304u;

struct ColorCase {
    const char* text;
    bool accepted;
    uint32_t color;  // when accepted
};

TEST(ThemeColor, AcceptsSixOrEightHexDigitsWithOneOptionalHash) {
    // Several rejected texts would pass a check of length alone: "0x123456", "-1234567" and "
    // #123456" all have eight characters. Every character after the one optional hash has to be a
    // hex digit, so prefixes, signs and blanks that a number parser might accept are refused.
    const ColorCase cases[] = {
        {"#12345678", true, rgba(0x12, 0x34, 0x56, 0x78)},
        {"123456", true, rgba(0x12, 0x34, 0x56, 0xFF)},
        {"#abcdef", true, rgba(0xAB, 0xCD, 0xEF)},
        {"ABCDEF00", true, rgba(0xAB, 0xCD, 0xEF, 0x00)},
        {"#FFFFFFFF", true, rgba(0xFF, 0xFF, 0xFF, 0xFF)},
        {"#fff", false, 0},
        {"#ffff", false, 0},
        {"##123456", false, 0},
        {" #123456", false, 0},
        {"#123456 ", false, 0},
        {"#12345G", false, 0},
        {"#1234567", false, 0},
        {"#123456789", false, 0},
        {"0x123456", false, 0},
        {"-1234567", false, 0},
        {"#", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t color = untouched;
        EXPECT_EQ(parse_theme_color(c.text, color), c.accepted) << "'" << c.text << "'";
        EXPECT_EQ(color, c.accepted ? c.color : untouched) << "'" << c.text << "'";
    }
}

// Flattens a theme so that two can be compared in one check. Index 0 is the background, 1 the
// foreground, 2 the glyph, and the discs follow from index 3, so `disc[2]` lands at index 5.
std::vector<uint32_t> colors_of(const Theme& t) {
    std::vector<uint32_t> out = {t.background, t.foreground, t.glyph};
    out.insert(out.end(), t.disc.begin(), t.disc.end());
    return out;
}

TEST(ThemeBuiltIn, GreyBackgroundWhiteForegroundDarkGlyphWhiteDiscs) {
    const Theme built_in;
    EXPECT_EQ(built_in.background, ostrel::color_pack_f(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_EQ(built_in.background, rgba(51, 51, 51));
    EXPECT_EQ(built_in.foreground, rgba(255, 255, 255));
    // One less than the background's 51, so a mix-up of the two greys would show.
    EXPECT_EQ(built_in.glyph, rgba(50, 50, 50));
    for (uint32_t disc : built_in.disc) EXPECT_EQ(disc, rgba(255, 255, 255));
}

// Theme files in a scratch data folder, with the command line's scene colours reset.
class ThemeFiles : public WarningCapture {
protected:
    fs::path sketch;
    std::string saved_sketch_path;
    std::vector<std::string> console_lines;

    void SetUp() override {
        WarningCapture::SetUp();
        ostrel::set_console_output_function([this](const std::string& line) { console_lines.push_back(line); });
        // The folder carries the test's name, so different tests do not share one. It is removed
        // first because an aborted run may have left files in it.
        sketch = fs::temp_directory_path() /
                 ("kelvane-theme-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(sketch);
        fs::create_directories(sketch / "data" / "themes");
        saved_sketch_path = ostrel::sketch_path;
        ostrel::set_sketch_path(sketch.string());
        // Loading, argument parsing and applying work on these globals, so each test starts them
        // from the built-in state.
        theme = Theme{};
        theme_name.clear();
        background_color_from_arguments = foreground_color_from_arguments = false;
    }
    void TearDown() override {
        // The sketch path is global, so the earlier one has to come back before other tests use
        // it.
        ostrel::set_sketch_path(saved_sketch_path);
        // The output function captures this fixture and must be taken away before the fixture is
        // destroyed.
        ostrel::set_console_output_function({});
        fs::remove_all(sketch);
        WarningCapture::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before a test loads it.
        std::ofstream(sketch / "data" / "themes" / (name + ".json")) << text;
    }
    bool printed(const std::string& text) const {
        for (const auto& line : console_lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(ThemeFiles, AFileWithOnlyTheGlyphChangesOnlyTheGlyph) {
    write("red", R"({ "glyph": "#ff0000" })");
    Theme t;
    EXPECT_TRUE(load_theme(t, "red"));
    // A key that the file leaves out keeps the value the theme already had, here the built-in one.
    Theme expected;
    expected.glyph = rgba(255, 0, 0);
    EXPECT_EQ(colors_of(t), colors_of(expected));
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(printed("theme: red"));
}

TEST_F(ThemeFiles, EveryKeyReadsIntoItsField) {
    write("all", R"({ "background": "#010203", "foreground": "040506", "glyph": "#0708090A",
                      "disc": { "listener": "#111111", "generator": "#222222", "manipulator": "#333333",
                                "transporter": "#444444", "trigger": "#55555580" } })");
    Theme t;
    EXPECT_TRUE(load_theme(t, "all"));
    // The fourth colour, `disc[0]`, stays white because no key reaches it. The five disc keys fill
    // slots 1 to 5 in the order listener, generator, manipulator, transporter, trigger. Only the
    // glyph and the trigger give eight digits and so carry their own alpha.
    EXPECT_EQ(colors_of(t),
              (std::vector<uint32_t>{rgba(1, 2, 3), rgba(4, 5, 6), rgba(7, 8, 9, 10), rgba(255, 255, 255),
                                     rgba(0x11, 0x11, 0x11), rgba(0x22, 0x22, 0x22), rgba(0x33, 0x33, 0x33),
                                     rgba(0x44, 0x44, 0x44), rgba(0x55, 0x55, 0x55, 0x80)}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ThemeFiles, BadColoursKeepTheirValueWhileTheOtherKeysApply) {
    write("mixed", R"({ "background": "#fff", "foreground": "#102030", "glyph": " #123456",
                        "disc": { "listener": "##123456", "generator": "#405060", "trigger": "#12345G" } })");
    Theme t;
    EXPECT_TRUE(load_theme(t, "mixed"));
    Theme expected;
    expected.foreground = rgba(0x10, 0x20, 0x30);
    // Slot 2 is the generator. Its neighbours in the same object are bad, which must not stop it
    // from being read.
    expected.disc[2] = rgba(0x40, 0x50, 0x60);
    EXPECT_EQ(colors_of(t), colors_of(expected));
    // One for each bad colour: background, glyph, listener and trigger.
    EXPECT_EQ(warnings.size(), 4u);
    EXPECT_TRUE(warned("theme: 'background' expects '#RRGGBB' or '#RRGGBBAA', got '#fff'. using default."));
    EXPECT_TRUE(warned("theme: 'glyph' expects '#RRGGBB' or '#RRGGBBAA', got ' #123456'. using default."));
    EXPECT_TRUE(warned("got '##123456'"));
    EXPECT_TRUE(warned("got '#12345G'"));
}

TEST_F(ThemeFiles, ValuesOfTheWrongKindChangeNothing) {
    write("kinds", R"({ "background": 5, "glyph": null, "disc": "#ffffff", "foreground": "#000000" })");
    Theme t;
    EXPECT_TRUE(load_theme(t, "kinds"));
    Theme expected;
    expected.foreground = rgba(0, 0, 0);
    EXPECT_EQ(colors_of(t), colors_of(expected));
    // A number in place of a text warns twice: first about its kind, then because the empty text
    // read in its stead is no colour either.
    EXPECT_TRUE(warned("'background' not a string"));
    EXPECT_TRUE(warned("theme: 'background' expects '#RRGGBB' or '#RRGGBBAA', got ''. using default."));
    EXPECT_TRUE(warned("'disc' not an object"));
}

TEST_F(ThemeFiles, TheCommentBoxDiscCannotBeThemed) {
    // Unknown keys are no error: the file still loads, and neither spelling reaches the disc.
    write("comment", R"({ "disc": { "comment": "#ff0000", "comment_box": "#ff0000" } })");
    Theme t;
    EXPECT_TRUE(load_theme(t, "comment"));
    EXPECT_EQ(colors_of(t), colors_of(Theme{}));
}

TEST_F(ThemeFiles, MissingOrUnreadableFilesLeaveTheThemeAndSayWhy) {
    // The first file is not valid JSON. The second is, but its root is an array where an object is
    // needed, and both end in the same message.
    write("broken", R"({ "background": "#000000", )");
    write("array", R"([ "#000000" ])");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"absent", "theme 'absent' not found at '"},
        {"broken", "theme 'broken' could not be read from '"},
        {"array", "theme 'array' could not be read from '"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a message left by the previous one cannot satisfy the checks.
        warnings.clear();
        Theme t;
        EXPECT_FALSE(load_theme(t, c.name)) << c.name;
        EXPECT_EQ(colors_of(t), colors_of(Theme{})) << c.name;
        EXPECT_TRUE(warned(c.message)) << c.name;
        EXPECT_TRUE(warned(theme_file_path(c.name) + "'. using default theme.")) << c.name;
        EXPECT_FALSE(printed(std::string("theme: ") + c.name));
    }
}

TEST_F(ThemeFiles, PathIsTheDataFoldersThemesFile) {
    // Both sides are normalised first, so the check is about the place and not about how the
    // separators are written.
    EXPECT_EQ(fs::path(theme_file_path("night")).lexically_normal(),
              (sketch / "data" / "themes" / "night.json").lexically_normal());
}

TEST_F(ThemeFiles, WithoutAThemeTheSceneTakesTheBuiltInColoursQuietly) {
    // Starts from a colour that is neither built-in value, so an apply that did nothing would be
    // noticed.
    background_color_scene = foreground_color_scene = rgba(9, 9, 9);
    apply_theme_to_scene();
    EXPECT_EQ(background_color_scene, rgba(51, 51, 51));
    EXPECT_EQ(foreground_color_scene, rgba(255, 255, 255));
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(printed("theme"));
}

TEST_F(ThemeFiles, ColoursFromTheCommandLineWinOverTheTheme) {
    write("dusk", R"({ "background": "#203040", "foreground": "#D0C0B0" })");
    struct Case {
        std::vector<std::string> args;
        uint32_t background;
        uint32_t foreground;
    } cases[] = {
        {{"--theme", "dusk", "--background-color=#000000"}, rgba(0, 0, 0), rgba(0xD0, 0xC0, 0xB0)},
        {{"--foreground-color=#102030", "--theme", "dusk"}, rgba(0x20, 0x30, 0x40), rgba(0x10, 0x20, 0x30)},
        {{"--theme", "dusk"}, rgba(0x20, 0x30, 0x40), rgba(0xD0, 0xC0, 0xB0)},
        {{"--theme", "absent", "--foreground-color=#102030"}, rgba(51, 51, 51), rgba(0x10, 0x20, 0x30)},
    };
    for (const auto& c : cases) {
        theme = Theme{};
        theme_name.clear();
        // A flag left over from the previous case would keep the theme's colour out of the scene
        // in this one.
        background_color_from_arguments = foreground_color_from_arguments = false;
        ASSERT_TRUE(parse_arguments(c.args));
        apply_theme_to_scene();
        EXPECT_EQ(background_color_scene, c.background) << c.args[0];
        EXPECT_EQ(foreground_color_scene, c.foreground) << c.args[0];
    }
}

TEST_F(ThemeFiles, TheExampleThemeReadsWithoutWarnings) {
    const char* source = std::getenv("KELVANE_SOURCE_DIR");
    // The test environment has to provide this variable. The assertion ends the test before a null
    // pointer is used as a path.
    ASSERT_NE(source, nullptr);
    ostrel::set_sketch_path(source);
    Theme t;
    EXPECT_TRUE(load_theme(t, "night"));
    EXPECT_TRUE(warnings.empty());
    // Every key of the example is read: each keyed colour differs from the built-in one.
    const std::vector<uint32_t> read = colors_of(t), built_in = colors_of(Theme{});
    for (size_t i = 0; i < read.size(); ++i) {
        if (i != 3) {  // 3: the comment box's disc has no key
            EXPECT_NE(read[i], built_in[i]) << i;
        }
    }
}

}  // namespace
