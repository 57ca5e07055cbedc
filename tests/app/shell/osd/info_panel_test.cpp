/*
 * Checks the text panel that `info_panel_lines` builds afresh on each call from two sources:
 * program globals such as `playing` or `room_path`, and an `InfoPanelInputs` with clock, recording
 * and OSC values. Tests set either one and read rows back by name, so they need no window. They
 * cover the rows and their order, optional rows, the wrapping of notices, the cursor, and the
 * escaping and shortening of names that come from files. The last test sends a real OSC message
 * over loopback and needs liblo's `oscsend` on the path.
 */
#include "app/shell/info_panel.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "app/control/osc_apply.h"
#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_room.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_state.h"
#include "framework/api/time.h"
#include "framework/runtime/settings.h"

namespace {

// Puts the globals that the panel reads into a known state, before and after each test and between
// the cases of a table. A global that the panel newly reads belongs here too, or its value leaks
// from one case into the next.
void reset_panel_globals() {
    ostrel::frameRate = 60;
    underrun_detector.count = 0;
    underrun_detector.last_underrun_ms = -1;
    project_path.clear();
    entity_count = 0;
    room_path.clear();
    solo = false;
    render_selected_info.clear();
    render_cluster_info.clear();
    op_current_operation = kelvane_no_operation;
    create_armed = nullptr;
    keyboard_select_mode = false;
    // Not the program's start value, which is true; the expected rows below say OFF.
    playing = false;
    osd_console_lines.clear();
    render_parameter_header.clear();
    render_parameter_rows.clear();
    render_parameter_selected = 0;
    render_parameter_cursor = -1;
    parameter_tweak_entity = nullptr;
    tweak_global = false;
    tweak_entry_text.editing = false;
}

class InfoPanel : public ::testing::Test {
protected:
    void SetUp() override { reset_panel_globals(); }
    void TearDown() override { reset_panel_globals(); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const OsdLine& line : info_panel_lines(inputs)) out.push_back(line.text);
        return out;
    }

    // The value of the row with that name; "<none>" when the panel has no such row.
    std::string value(const std::string& name) const {
        // With an empty value this is the name padded to eight characters. Comparing with the
        // padding keeps "SELECT  " from matching the SELECTED row. One blank follows the padded
        // name, so the value starts at offset 9, and a row no longer than the padded name has an
        // empty value.
        const std::string padded = info_row_text(name, "");
        for (const std::string& text : texts()) {
            if (text.compare(0, padded.size(), padded) == 0) {
                return text.size() == padded.size() ? "" : text.substr(padded.size() + 1);
            }
        }
        return "<none>";
    }

    // The line index of the row, which times 22 is its offset from the panel's top.
    int index_of(const std::string& name) const {
        const std::string padded = info_row_text(name, "");
        const auto all = texts();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].compare(0, padded.size(), padded) == 0) return static_cast<int>(i);
        }
        return -1;
    }

    void record(uint64_t frames, uint32_t rate) {
        inputs.recording = true;
        inputs.frames_recorded = frames;
        inputs.record_sample_rate = rate;
    }

    // Three underruns, the last at `last` ms, seen at `now` ms.
    void underrun_at(int64_t last, int64_t now) {
        underrun_detector.count = 3;
        underrun_detector.last_underrun_ms = last;
        inputs.steady_ms = now;
    }

    InfoPanelInputs inputs;
};

TEST_F(InfoPanel, RowsAtStart) {
    // The blank line after SCOPE has 33 characters, 9 for the name column and 24 for the meter, so
    // the meter is two lines high. CLUSTER and OSC are absent because they have nothing to show.
    const std::vector<std::string> expected{
        "INFO",
        "VERSION  0.5.1",
        "FPS      60.00",
        "SCOPE    " + std::string(24, ' '),
        std::string(33, ' '),
        "UNDERRUN 0",
        "PROJECT  UNTITLED",
        "ENTITIES 000",
        "ROOM     ROOT",
        "SELECTED",
        "OPS      -",
        "SELECT   MOUSE",
        "PLAY     OFF",
        "RECORD   OFF",
        "PARAM   ",
    };
    EXPECT_EQ(texts(), expected);
    const auto lines = info_panel_lines(inputs);
    EXPECT_TRUE(lines[0].header);
    EXPECT_TRUE(lines[3].meter);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i].header) << i;
}

TEST_F(InfoPanel, RowValues) {
    KelvaneGeneratorRoom nameless(48000);
    nameless.id = 4;
    KelvaneGeneratorRoom named(48000);
    named.text = "KITCHEN";
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* row;
        std::string value;
    };
    // Recording time is frames divided by rate: 3725 seconds are 1 hour, 2 minutes and 5 seconds,
    // and hours may grow to three digits. A rate of 0 shows zero time. NOW stands while the last
    // underrun is less than 1000 ms old, so 999 has it and 1000 has not. With no underrun yet, the
    // stored -1 lies only 1 ms before clock 0 and must still not count as recent.
    const Case cases[] = {
        {"frame rate", [] { ostrel::frameRate = 59.941f; }, "FPS", "59.94"},
        {"entities", [] { entity_count = 12; }, "ENTITIES", "012"},
        {"many entities", [] { entity_count = 1234; }, "ENTITIES", "1234"},
        {"project", [] { project_path = "/home/me/kelvane/projects/dawn.kelvane"; }, "PROJECT", "dawn"},
        {"soloed nameless room",
         [&] {
             room_path = {&nameless};
             solo = true;
         },
         "ROOM", "ROOT > ROOM[004]  SOLO"},
        {"rooms within rooms",
         [&] {
             room_path = {&named, &nameless};
         },
         "ROOM", "ROOT > KITCHEN > ROOM[004]"},
        {"selection", [] { render_selected_info = "2 ENTITIES"; }, "SELECTED", "2 ENTITIES"},
        {"keyboard", [] { keyboard_select_mode = true; }, "SELECT", "KEYBOARD"},
        {"playing", [] { playing = true; }, "PLAY", "ON"},
        {"operation", [] { op_current_operation = "DRAG"; }, "OPS", "DRAG"},
        {"recording an hour", [&] { record(3725ull * 48000, 48000); }, "RECORD", "ON 01:02:05"},
        {"recording 100 hours", [&] { record(360000ull * 44100, 44100); }, "RECORD", "ON 100:00:00"},
        {"recording without a rate", [&] { record(500, 0); }, "RECORD", "ON 00:00:00"},
        {"underrun 999 ms ago", [&] { underrun_at(5000, 5999); }, "UNDERRUN", "3 NOW"},
        {"underrun 1000 ms ago", [&] { underrun_at(5000, 6000); }, "UNDERRUN", "3"},
        {"no underrun yet", [&] { inputs.steady_ms = 0; }, "UNDERRUN", "0"},
        {"parameter header", [] { render_parameter_header = "GLOBAL"; }, "PARAM", "GLOBAL"},
    };
    for (const Case& c : cases) {
        reset_panel_globals();
        inputs = {};
        c.set();
        EXPECT_EQ(value(c.row), c.value) << c.what;
    }
}

TEST_F(InfoPanel, HiddenRowsTakeNoSpace) {
    // Taken before any optional row shows. CLUSTER and then OSC each push RECORD down by exactly
    // one line, so a hidden row leaves no gap.
    const int record = index_of("RECORD");
    EXPECT_EQ(value("CLUSTER"), "<none>");
    EXPECT_EQ(value("OSC"), "<none>");
    render_cluster_info = "13 ( ZOOM IN )";
    EXPECT_EQ(value("CLUSTER"), "13 ( ZOOM IN )");
    EXPECT_EQ(index_of("CLUSTER"), index_of("SELECTED") + 1);
    EXPECT_EQ(index_of("RECORD"), record + 1);

    inputs.millis = 1000;
    inputs.osc_listening = true;
    inputs.osc_address = "127.0.0.1:9000";
    // The end of the flash is exclusive: at 1000 the star shows, at 1150 it is gone.
    inputs.osc_flash_until = 1150;
    EXPECT_EQ(value("OSC"), "127.0.0.1:9000  *");
    EXPECT_EQ(index_of("OSC"), index_of("PLAY") + 1);
    EXPECT_EQ(index_of("RECORD"), record + 2);
    inputs.millis = 1150;
    EXPECT_EQ(value("OSC"), "127.0.0.1:9000");
}

TEST_F(InfoPanel, ArmedCreationListsItsVariantsUnlessTyping) {
    // Variants are numbered from 1, one per line, and indented by the nine characters of the name
    // column.
    create_armed = &create_kinds[0];
    std::vector<std::string> all = texts();
    int ops = index_of("OPS");
    EXPECT_EQ(all[static_cast<size_t>(ops)], "OPS      CREATE LISTENER");
    EXPECT_EQ(all[static_cast<size_t>(ops) + 1], "         1 MONO");
    EXPECT_EQ(all[static_cast<size_t>(ops) + 2], "         2 STEREO");
    EXPECT_EQ(all[static_cast<size_t>(ops) + 3], "SELECT   MOUSE");

    KelvaneGeneratorRoom room(48000);
    room.editing = true;
    // Typing in the tweaked entity takes over the OPS row and hides the variant list, but the
    // creation stays armed: once editing ends, CREATE LISTENER is back.
    parameter_tweak_entity = &room;
    all = texts();
    ops = index_of("OPS");
    EXPECT_EQ(all[static_cast<size_t>(ops)], "OPS      EDIT NAME");
    EXPECT_EQ(all[static_cast<size_t>(ops) + 1], "SELECT   MOUSE");

    KelvaneCommentBox comment;
    comment.editing = true;
    parameter_tweak_entity = &comment;
    EXPECT_EQ(value("OPS"), "EDIT COMMENT");
    comment.editing = false;
    EXPECT_EQ(value("OPS"), "CREATE LISTENER");
    // The comment is a local of this test, so the global pointer to it is dropped before it goes
    // out of scope.
    parameter_tweak_entity = nullptr;
}

TEST_F(InfoPanel, NoticesAreIndentedLines) {
    const size_t without = texts().size();
    for (int i = 1; i <= 5; ++i) osd_console_lines.push_back("NOTICE " + std::to_string(i));
    const auto all = texts();
    ASSERT_EQ(all.size(), without + 5);
    const int record = index_of("RECORD");
    // Notices start right below RECORD and keep the order in which they were pushed.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(all[static_cast<size_t>(record) + 1 + i], "         NOTICE " + std::to_string(i + 1));
    }
}

// A notice too long for its row goes on over continuation rows one indent further in, so that no part of it
// reads as a notice of its own: broken at blanks and filled from the end, so that what the notice ends with
// stays together. Rows of 30 characters hold 21 after the indent, continuation rows 12.
TEST_F(InfoPanel, LongNoticesWrapAtBlanksIntoIndentedRows) {
    // One accented letter in two UTF-8 bytes. Ten of them, a blank and ten more are 21 characters
    // and just fill a first row of 30, though they take 41 bytes.
    const std::string e = "\xc3\xa9";
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    struct Case {
        const char* what;
        int row_characters;
        std::string notice;
        std::vector<std::string> rows;  // the first, then the continuation rows
    };
    // In "the last rows first", "KL MN OP QR" has 11 characters and "IJ" would make it 14, over
    // the 12 allowed, so the rest goes to the first row. Rows of 40 hold 31 and then 22, which
    // "NOT SAVED. SCENE SAVED" fills exactly. Escaping comes before measuring: the escaped notice
    // grows to 30 characters and still fits in 31. A width of 0 means unknown and turns wrapping
    // off.
    const Case cases[] = {
        {"fits", 30, "SAVED", {"SAVED"}},
        {"exactly a row", 30, "OPENED. ABCDEFGHIJKLM", {"OPENED. ABCDEFGHIJKLM"}},
        {"one more", 30, "OPENED. ABCDEFGHIJ KLM", {"OPENED. ABCDEFGHIJ", "KLM"}},
        {"the last rows first", 30, "AB CD EF GH IJ KL MN OP QR", {"AB CD EF GH IJ", "KL MN OP QR"}},
        {"three rows",
         30,
         times("A", 12) + " " + times("B", 12) + " " + times("C", 12),
         {times("A", 12), times("B", 12), times("C", 12)}},
        {"the verdict together",
         40,
         "SAMPLE 'kick' NOT SAVED. SCENE SAVED",
         {"SAMPLE 'kick'", "NOT SAVED. SCENE SAVED"}},
        {"a word longer than a continuation row is cut",
         30,
         "ABCDEFGHIJKLMNOPQRSTUVW X",
         {"ABCDEFGHIJKL", "MNOPQRSTUVW", "X"}},
        {"characters, not bytes",
         30,
         times(e, 10) + " " + times(e, 10) + " " + times(e, 3),
         {times(e, 10) + " " + times(e, 10), times(e, 3)}},
        {"escaped, and measured so", 40, "SAMPLE 'a\x1b[2J\nb' MISSING", {"SAMPLE 'a\\x1B[2J\\x0Ab' MISSING"}},
        {"a forged line stays in its notice",
         30,
         "SAMPLE 'kick\n... SAVED' MISSING",
         {"SAMPLE 'kick\\x0A...", "SAVED'", "MISSING"}},
        {"no width known", 0, "OPENED. SAMPLES 'a' AND 2 MORE MISSING", {"OPENED. SAMPLES 'a' AND 2 MORE MISSING"}},
    };
    for (const Case& c : cases) {
        // The neighbours on both sides show that wrapping one notice neither swallows nor splits
        // the others.
        osd_console_lines = {"FIRST", c.notice, "LAST"};
        inputs.row_characters = c.row_characters;
        const auto all = texts();
        const auto record = static_cast<size_t>(index_of("RECORD"));
        std::vector<std::string> expected{"         FIRST"};
        // Nine blanks for the first row, eighteen for each continuation row.
        for (size_t i = 0; i < c.rows.size(); ++i) expected.push_back(std::string(i == 0 ? 9 : 18, ' ') + c.rows[i]);
        expected.push_back("         LAST");
        ASSERT_GE(all.size(), record + 1 + expected.size()) << c.what;
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(all[record + 1 + i], expected[i]) << c.what;
        // PARAM must follow at once, which rules out a surplus row after the last notice.
        EXPECT_EQ(all[record + 1 + expected.size()], "PARAM   ") << c.what;
    }
}

TEST_F(InfoPanel, ParameterRowsAndCursor) {
    render_parameter_header = "OSCILLATOR[007]";
    render_parameter_rows = {"TUNE        440", "VOLUME      0.50"};
    render_parameter_selected = 0;
    struct Case {
        int cursor;
        int bytes;
    };
    // Nine prefix bytes, then the cursor's column; never past the row's end.
    const Case cases[] = {{-1, -1}, {0, 9}, {12, 21}, {15, 24}, {40, 24}};
    for (const Case& c : cases) {
        render_parameter_cursor = c.cursor;
        const auto lines = info_panel_lines(inputs);
        // Parameter rows close the panel, so with two of them the selected first one is the last
        // line but one.
        const OsdLine& selected = lines[lines.size() - 2];
        EXPECT_EQ(selected.text, "        *TUNE        440");
        EXPECT_EQ(selected.cursor_bytes, c.bytes) << c.cursor;
        EXPECT_EQ(lines.back().text, "         VOLUME      0.50");
        EXPECT_EQ(lines.back().cursor_bytes, -1);
    }
    struct Blink {
        int frame;
        bool backdrop;
        bool visible;
    };
    // The cursor blinks in a cycle of 60 frames, shown for the first 30 and hidden for the rest.
    // With a backdrop it stays hidden, even at frame 0.
    const Blink blinks[] = {
        {0, false, true}, {29, false, true}, {30, false, false}, {60, false, true}, {0, true, false}};
    for (const Blink& b : blinks) EXPECT_EQ(parameter_cursor_visible(b.frame, b.backdrop), b.visible) << b.frame;
}

// Names from a project's folder and file reach the rows escaped, one row each, however long or hostile;
// once the row's width is known they are shortened to it (45 characters: 36 for a value).
TEST_F(InfoPanel, NamesFromFilesAreShownEscapedAndShortened) {
    KelvaneGeneratorRoom room(48000);
    // Holds an escape sequence, a bell, a backslash, a character that reverses text direction, and
    // a line break followed by what looks like a notice. As shown, control bytes become `\x` and
    // two hex digits, the direction character its three UTF-8 bytes, and the backslash is doubled
    // so that a real one cannot be confused with an escape.
    const std::string hostile = "a\x1b]0;x\x07\\\u202E\n... SAVED";
    const std::string hostile_shown = "a\\x1B]0;x\\x07\\\\\\xE2\\x80\\xAE\\x0A... SAVED";
    struct Case {
        const char* what;
        std::function<void()> set;
        int row_characters;
        const char* row;
        std::string value;
    };
    // The long project name fills its 36 characters with 17 from the head, the ellipsis and 18
    // from the tail. A room name is held to 18, as 8, the ellipsis and 9, even while no row width
    // is known.
    const Case cases[] = {
        {"project folder", [&] { project_path = "/p/" + hostile + ".kelvane"; }, 0, "PROJECT", hostile_shown},
        {"long project folder", [] { project_path = "/p/" + std::string(100, 'x') + "-end.kelvane"; }, 45, "PROJECT",
         std::string(17, 'x') + "\u2026" + std::string(14, 'x') + "-end"},
        {"room name",
         [&] {
             room.text = hostile;
             room_path = {&room};
         },
         0, "ROOM", "ROOT > a\\x1B]0;\u2026... SAVED"},
        {"a million-character room name",
         [&] {
             room.text = std::string(1000000, 'r');
             room_path = {&room};
         },
         0, "ROOM", "ROOT > rrrrrrrr\u2026rrrrrrrrr"},
        {"parameter header", [&] { render_parameter_header = hostile; }, 0, "PARAM", hostile_shown},
        {"OSC address",
         [&] {
             inputs.osc_listening = true;
             inputs.osc_address = "\x1b[2J:7000";
         },
         0, "OSC", "\\x1B[2J:7000"},
    };
    for (const Case& c : cases) {
        reset_panel_globals();
        inputs = {};
        inputs.row_characters = c.row_characters;
        c.set();
        EXPECT_EQ(value(c.row), c.value) << c.what;
        // Looks at every row and not only the one under test, since a raw control character must
        // not get through anywhere.
        for (const std::string& text : texts())
            EXPECT_EQ(text.find_first_of("\x1b\n\x07"), std::string::npos) << c.what;
    }
    // The path holds the address of a local room, so it is emptied before that room is destroyed.
    room_path.clear();
}

// Parameter rows show texts from files escaped, shortened unless typed; the cursor of the typed row stays
// behind what it follows as shown.
TEST_F(InfoPanel, ParameterRowsShowTextsEscaped) {
    render_parameter_header = "SAM[003]";
    // The second text is split in two because a hex escape takes in every hex digit that follows,
    // and the "b" would become part of it.
    render_parameter_rows = {"TEXT        say\x1b[2J\\" + std::string(100, 'o') + "!",
                             "NAME        a\x1b"
                             "b"};
    render_parameter_selected = 1;
    render_parameter_cursor = 14;  // behind the escape character
    // A value has 36 characters, 17 of them for the head. "TEXT", eight blanks and "say" make 15,
    // and the next escape needs four more, so the head ends there and the row comes out two short.
    inputs.row_characters = 45;
    const auto lines = info_panel_lines(inputs);
    const OsdLine& other = lines[lines.size() - 2];
    // An escape is never cut: the head ends before it.
    EXPECT_EQ(other.text, "         TEXT        say\u2026" + std::string(17, 'o') + "!");
    const OsdLine& typed = lines.back();
    EXPECT_EQ(typed.text, "        *NAME        a\\x1Bb");
    // Raw column 14 lies behind 12 characters of name column, the "a" and the escape byte. That
    // byte is shown as four characters, so the cursor moves to 9 + 13 + 4 = 26, just before the
    // last of 27 bytes.
    EXPECT_EQ(typed.cursor_bytes, static_cast<int>(typed.text.size()) - 1);
}

TEST_F(InfoPanel, ScopeBars) {
    EXPECT_TRUE(scope_bar_rects({}, 10, 100, 90, 240, 12, 4).empty());
    // Ascent 12, descent 4: the first line's box spans 85..107, the middle is 107.
    const auto rects = scope_bar_rects({-1, 0, 0.25f, 4, NAN}, 10, 100, 90, 240, 12, 4);
    ASSERT_EQ(rects.size(), 5u);
    // Negative, zero and NaN levels still give a bar of height 1. Level 4 is sixteen times 0.25
    // but only twice as high, because bars end at 38.
    const float heights[] = {1, 1, 19, 38, 1};
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_FLOAT_EQ(rects[i].h, heights[i]) << i;
        EXPECT_FLOAT_EQ(rects[i].w, 3) << i;
        EXPECT_FLOAT_EQ(rects[i].y + rects[i].h / 2, 107) << i;
        // Five bars share 240, so each slot is 48 wide. The first bar's centre is 10 + 90 + 24 =
        // 124, and half its width of 3 puts its left edge at 122.5.
        EXPECT_FLOAT_EQ(rects[i].x, 10 + 90 + 48 * (static_cast<float>(i) + 0.5f) - 1.5f) << i;
    }
}

// A loopback UDP port nobody holds right now.
int free_udp_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0 here, which makes the system pick a free one; `getsockname` then reads
    // it back. The socket is closed again so that the OSC server can bind that port.
    bind(s, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// liblo's oscsend pauses a listening program: the frame's OSC step turns PLAY off and the OSC row
// ends in "  *" for the next 150 ms.
TEST_F(InfoPanel, PlayCommandFromOscsend) {
    const int port = free_udp_port();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    playing = true;
    ASSERT_TRUE(osc_control.open(port, "127.0.0.1"));
    // Taken while the server is open, so the address row comes from the real listener and not from
    // values set by hand.
    inputs = current_info_panel_inputs();
    EXPECT_EQ(value("PLAY"), "ON");
    EXPECT_EQ(value("OSC"), address);

    const std::string send = "oscsend 127.0.0.1 " + std::to_string(port) + " /kelvane/play F";
    ASSERT_EQ(std::system(send.c_str()), 0) << send;
    int64_t before = 0, after = 0;
    // The message arrives at some later moment, so the loop polls until PLAY turns off and gives
    // up after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (playing && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Commands change state that is guarded by this lock. It is released at the end of each
        // pass, so it is not held during the sleep.
        auto lock = kelvane_lock_for_draw();
        // The two clock readings enclose the moment at which the command is applied. The end of
        // the flash must therefore lie between them, each moved on by 150 ms.
        before = ostrel::millis();
        apply_osc_commands();
        after = ostrel::millis();
    }
    osc_control.close();
    ASSERT_FALSE(playing) << "the command never arrived";
    EXPECT_GE(osc_flash_until, before + 150);
    EXPECT_LE(osc_flash_until, after + 150);

    // The server is closed by now, so the listening state is filled in by hand for the checks of
    // the flash.
    inputs.osc_listening = true;
    inputs.osc_address = address;
    inputs.osc_flash_until = osc_flash_until;
    struct Case {
        int64_t millis;
        std::string osc;
    };
    const Case cases[] = {
        {osc_flash_until - 150, address + "  *"}, {osc_flash_until - 1, address + "  *"}, {osc_flash_until, address}};
    for (const Case& c : cases) {
        inputs.millis = c.millis;
        EXPECT_EQ(value("OSC"), c.osc) << c.millis - osc_flash_until;
        EXPECT_EQ(value("PLAY"), "OFF");
    }
    // The reset function does not cover this global, so the test puts it back itself.
    osc_flash_until = 0;
}

}  // namespace
