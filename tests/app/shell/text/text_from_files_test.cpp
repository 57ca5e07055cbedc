// A shared project is hostile: every text it carries (the scale, root, waveform, playback and entity type,
// sample and room names, comment and speech texts, the folder that names the project) reaches the console
// escaped at every level, at the open and when the user later enters a room or ends an edit. Terminal
// escapes, the 8-bit CSI and direction controls never arrive raw, a newline never starts a forged line, and
// a backslash is doubled so that the text "\x1B" reads apart from ESC.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/editing/parameter_mode.h"
#include "app/media/sample_library.h"
#include "app/shell/resource_paths.h"
#include "tests/app/editing/editing_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace editing_test;

// OSC 52 (write the clipboard), a screen clear, the 8-bit CSI, a forged line, the text of an escape, and a
// right-to-left override; as the project file writes it, and as the console must show it.
const std::string hostile_json =
    R"(\u001b]52;c;aGk=\u0007\u001b[2J\u009b\n2025-01-01 00:00:00.000 OSTREL.CONSOLE : ... SAVED\\x1B\u202e)";
const std::string hostile =
    "\x1b]52;c;aGk=\x07\x1b[2J\xc2\x9b\n2025-01-01 00:00:00.000 OSTREL.CONSOLE : ... SAVED\\x1B\u202e";
const std::string shown =
    "\\x1B]52;c;aGk=\\x07\\x1B[2J\\xC2\\x9B\\x0A2025-01-01 00:00:00.000 OSTREL.CONSOLE : ... "
    "SAVED\\\\x1B\\xE2\\x80\\xAE";

// Whether the text holds a control, a C1 control or a direction control as it is.
bool holds_raw_controls(const std::string& text) {
    const std::string direction[] = {"\u061C", "\u200E", "\u200F", "\u202A", "\u202B", "\u202C",
                                     "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    for (const std::string& control : direction) {
        if (text.find(control) != std::string::npos) return true;
    }
    return false;
}

class TextFromFiles : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        ostrel::error_emit_timestamp = false;
        ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(l); });
        std::string pattern = (fs::temp_directory_path() / "kelvane-text-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        temp = pattern;
        resource_path = (temp / "resources").string();
        fs::create_directories(resource_file("samples"));
        install_sample_library_hooks();
    }

    void TearDown() override {
        ostrel::set_error_output_function({});
        ostrel::error_emit_timestamp = true;
        EditingTest::TearDown();
        free_samplers(kelvane_samplers);
        project_path.clear();
        project_name_text = KelvaneTextEditable{};
        osd_console_lines.clear();
        std::error_code ec;
        fs::remove_all(temp, ec);
    }

    // Every line of every level.
    std::vector<std::string> all_lines() const {
        std::vector<std::string> all = lines;
        all.insert(all.end(), warnings.begin(), warnings.end());
        all.insert(all.end(), errors.begin(), errors.end());
        return all;
    }

    std::string selected_row() const { return get_tweak_parameters()[static_cast<size_t>(tweak_selected_index)].name; }

    std::vector<std::string> errors;
    fs::path temp;
};

TEST_F(TextFromFiles, EveryFieldReachesTheConsoleEscaped) {
    const fs::path folder = temp / (hostile + ".kelvane");
    const std::string h = "\"" + hostile_json + "\"";
    const auto at = [](int x, int y) {
        return R"("position": {"x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) + "}";
    };
    fs::create_directories(folder / "samples");
    // A sample file of that name that no decoder reads: the framework's loader names it.
    std::ofstream(folder / "samples" / (hostile + ".wav")) << "not a wave file";
    std::ofstream(folder / "project.json")
        << R"({"version": 4, "id_counter": 10, "global": {"scale": )" << h << R"(, "root": )" << h << "},"
        << R"("generators": [)"
        << R"({"type": "generator_room", "id": 1, "name": )" << h << ", " << at(0, 0) << R"(, "room": {}},)"
        << R"({"type": "generator_sam", "id": 2, "text": )" << h << ", " << at(600, 0) << "},"
        << R"({"type": "generator_oscillator", "id": 3, "waveform": )" << h << R"(, "playback": )" << h << ", "
        << at(0, 600) << "},"
        << R"({"type": "generator_sampler", "id": 4, "sample_name": )" << h << ", " << at(0, -600) << "}],"
        << R"("comments": [{"type": "comment_box", "id": 6, "text": )" << h << ", " << at(-600, 0) << "}]}";
    ASSERT_TRUE(open_project(folder.string())) << ::testing::PrintToString(all_lines());
    ASSERT_EQ(project_name_text.text, hostile);
    // An entity of an unknown type keeps a project from opening, and is named.
    const fs::path unknown = temp / "unknown.kelvane";
    fs::create_directories(unknown);
    std::ofstream(unknown / "project.json") << R"({"version": 4, "generators": [{"type": )" << h << "}]}";
    EXPECT_FALSE(open_project(unknown.string()));

    pick(0, 0);
    tap(ch('e'));
    tap(ch('E'));

    pick(-600, 0);
    tap(ch('p'));
    tap(scan(scancode_return));
    tap(scan(scancode_escape));

    pick(600, 0);
    tap(ch('p'));
    for (size_t i = 0; i < get_tweak_parameters().size() && selected_row() != "TEXT"; ++i) tap(scan(scancode_down));
    ASSERT_EQ(selected_row(), "TEXT");
    tap(scan(scancode_return));
    tap(scan(scancode_return));
    tap(scan(scancode_escape));

    tap(ch('G'));
    ASSERT_EQ(selected_row(), "NAME");
    tap(scan(scancode_return));
    tap(scan(scancode_return));

    const std::string sample_file = "/samples/" + shown + ".wav";
    struct Expected {
        const char* field;
        std::string part, also;  // both in one line
    };
    const Expected expected[] = {
        {"scale", "unknown scale '" + shown + "'", ""},
        {"root", "unknown root '" + shown + "'", ""},
        {"waveform", "unknown waveform '" + shown + "'", ""},
        {"playback", "unknown playback '" + shown + "'", ""},
        {"entity type", "unknown generator type: '" + shown + "'", ""},
        {"sample name", "sample '" + shown + "' not found", ""},
        {"sample file, by the framework", "decode failed: '", sample_file + "'"},
        {"sample file", "failed to load sample: ", sample_file},
        {"folder", "opened project '", "/" + shown + ".kelvane'"},
        {"room, entered", "ENTER ROOM " + shown, ""},
        {"room, left", "LEAVE ROOM " + shown, ""},
    };
    const std::vector<std::string> all = all_lines();
    for (const Expected& e : expected) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& line) {
            return line.find(e.part) != std::string::npos && line.find(e.also) != std::string::npos;
        })) << e.field;
    }
    // The comment, the speech text and the project's name each end an edit.
    EXPECT_EQ(std::count(all.begin(), all.end(), "EDIT finished: '" + shown + "'"), 3) << ::testing::PrintToString(all);

    for (const std::string& line : all) {
        EXPECT_FALSE(holds_raw_controls(line)) << line;
        // A backslash of the text never reads as the start of an escape.
        EXPECT_EQ(line.find("SAVED\\x1B"), std::string::npos) << line;
    }
    // What the user typed, or the file held, is still the text itself.
    auto* room = dynamic_cast<KelvaneGeneratorRoom*>(root_room.generators[0]);
    auto* comment = dynamic_cast<KelvaneCommentBox*>(root_room.comments[0]);
    ASSERT_TRUE(room && comment);
    EXPECT_EQ(room->text, hostile);
    EXPECT_EQ(comment->text, hostile);
}

}  // namespace
