/*
 * Checks how the saved app state is read from and written to JSON, using real files in a temporary
 * folder made fresh for each test. A test plants text at `path`, reads it into an AppState, then
 * compares the fields, the return value and the warnings collected by the base fixture. Several
 * tests first set a field to a value that is not its default, to tell a field the read set from
 * one it left alone. Order matters between the two calls: after a read that failed on non-empty
 * text, a write to the same path must refuse.
 */
#include "app/shell/app_state.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/shell/cli/child_process.h"
#include "tests/support/warning_capture.h"

namespace {

class AppStateFile : public WarningCapture {
protected:
    std::string folder;
    std::string path;
    void SetUp() override {
        WarningCapture::SetUp();
        folder = make_temp_folder();
        // Only named here, not created, which the missing-file test relies on.
        path = folder + "/app-state.json";
    }
    // Undoes SetUp in reverse, so warnings are still captured while the folder goes.
    void TearDown() override {
        std::filesystem::remove_all(folder);
        WarningCapture::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next read; truncating drops what the previous case left.
    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
};

// Each case looks at different fields, so it carries its own predicate; on failure only the traced
// text tells which case broke.
struct ReadCase {
    std::string text;
    std::function<bool(const AppState&)> holds;
};

// A number out of range becomes the nearest bound instead of being refused: grid 5000 reads as
// 1000, port -5 as 1.
TEST_F(AppStateFile, ReadingClampsRangedValuesAndKeepsMissingKeys) {
    const AppState defaults;
    const std::vector<ReadCase> cases = {
        {R"({"osc": true})",
         [&](const AppState& s) {
             // Repeats the start values of AppState, so a changed default must be changed here
             // too.
             return s.osc && s.osc_port == 7000 && s.osc_host == "127.0.0.1" && s.snap && s.grid == 32 && s.show_info &&
                    s.show_ops && !s.fullscreen && !s.midi_clock_out && s.midi_port.empty() && s.midi_offset == 0;
         }},
        {R"({"grid": 0})", [](const AppState& s) { return s.grid == 1; }},
        {R"({"grid": 5000})", [](const AppState& s) { return s.grid == 1000; }},
        {R"({"grid": 12.5})", [](const AppState& s) { return s.grid == 12.5f; }},
        {R"({"osc_port": 70000})", [](const AppState& s) { return s.osc_port == 65535; }},
        {R"({"osc_port": -5})", [](const AppState& s) { return s.osc_port == 1; }},
        {R"({"osc_port": 8000.0})", [](const AppState& s) { return s.osc_port == 8000; }},
        {R"({"midi_offset": -300})", [](const AppState& s) { return s.midi_offset == -100; }},
        {R"({"midi_offset": 300.5})", [](const AppState& s) { return s.midi_offset == 100; }},
        {R"({"midi_offset": -2.25})", [](const AppState& s) { return s.midi_offset == -2.25f; }},
        {R"({"snap": false, "show_info": false, "show_ops": false, "fullscreen": true, "midi_clock_out": true,
             "midi_port": "IAC Bus 1", "osc_host": "0.0.0.0", "future_key": [1, 2]})",
         [](const AppState& s) {
             // The unknown key with an array value must neither fail the read nor disturb its
             // neighbours.
             return !s.snap && !s.show_info && !s.show_ops && s.fullscreen && s.midi_clock_out &&
                    s.midi_port == "IAC Bus 1" && s.osc_host == "0.0.0.0";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        AppState state;
        EXPECT_TRUE(read_app_state(state, path));
        EXPECT_TRUE(c.holds(state));
    }
}

// A field of the wrong kind, or a host that is no address, keeps its default with one warning naming it, and what
// is written back holds the default: a bad value never outlives the run that read it.
TEST_F(AppStateFile, WrongKindsAndBadHostsKeepTheDefaultWithOneWarning) {
    struct Case {
        const char* text;
        const char* key;
    };
    // Kinds are not converted: 1 or 0 is no boolean and "7312" is no port. A null counts as a
    // wrong kind, not as a missing key.
    const Case cases[] = {
        {R"({"osc_host": 5})", "osc_host"},
        {R"({"osc_host": ""})", "osc_host"},
        {R"({"osc_host": "a b;c"})", "osc_host"},
        {R"({"osc_port": "7312"})", "osc_port"},
        {R"({"grid": "big"})", "grid"},
        {R"({"snap": 3})", "snap"},
        {R"({"osc": 1})", "osc"},
        {R"({"midi_port": false})", "midi_port"},
        {R"({"midi_offset": [1]})", "midi_offset"},
        {R"({"show_info": null})", "show_info"},
        {R"({"fullscreen": "yes"})", "fullscreen"},
        {R"({"midi_clock_out": {}})", "midi_clock_out"},
        {R"({"show_ops": 0})", "show_ops"},
    };
    const AppState defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        warnings.clear();
        write(c.text);
        AppState state;
        // One bad field does not fail the read, so the write below is allowed.
        EXPECT_TRUE(read_app_state(state, path));
        ASSERT_EQ(warnings.size(), 1u);
        // The closing quote is part of the match, so a warning about 'osc_port' cannot pass for
        // one about 'osc'.
        EXPECT_NE(warnings[0].find(std::string("app state: '") + c.key + "'"), std::string::npos) << warnings[0];
        ASSERT_TRUE(write_app_state(state, path));
        AppState written;
        // Neither value is a default, so equality below holds only if the file supplied both.
        written.osc_port = 1;
        written.osc_host = "?";
        ASSERT_TRUE(read_app_state(written, path));
        EXPECT_TRUE(written == defaults);
    }
}

TEST_F(AppStateFile, MissingFileLeavesTheStateSilently) {
    AppState state;
    state.osc_port = 1234;
    EXPECT_FALSE(read_app_state(state, path));
    EXPECT_EQ(state.osc_port, 1234);
    EXPECT_TRUE(warnings.empty());
    // A folder is no file either.
    EXPECT_FALSE(read_app_state(state, folder));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AppStateFile, MalformedFileWarnsAndKeepsTheState) {
    // Broken JSON, valid JSON that is not an object, and no text at all.
    for (const std::string text : {"{\"osc\": tru", "[1, 2]", ""}) {
        SCOPED_TRACE(text);
        warnings.clear();
        write(text);
        AppState state;
        // Differs from the default of 32, so a failed read that reset the state would show.
        state.grid = 64;
        EXPECT_FALSE(read_app_state(state, path));
        EXPECT_EQ(state.grid, 64);
        EXPECT_TRUE(warned("could not read app state from '" + path + "'. using defaults.")) << warnings.size();
    }
}

// A file that cannot be read is the user's text (a setting edited by hand, one comma too many): the defaults used
// instead never replace it. An empty one holds nothing, and one that reads again is written again.
TEST_F(AppStateFile, AnUnreadableFileIsNotReplacedByTheDefaults) {
    struct Case {
        std::string text;
        // Whether the text must survive the write.
        bool kept;
    };
    // All cases share one path, so the refusal caused by the first two must be lifted by the later
    // reads.
    for (const Case& c : {Case{R"({"osc": true, "osc_port": 9000,})", true}, Case{"[1, 2]", true}, Case{"", false},
                          Case{R"({"osc": true})", false}}) {
        SCOPED_TRACE(c.text);
        warnings.clear();
        write(c.text);
        AppState state;
        // The result differs by case and is ignored; what counts is its effect on the write that
        // follows.
        read_app_state(state, path);
        EXPECT_EQ(write_app_state(state, path), !c.kept);
        EXPECT_EQ(warned("did not save app state to '" + path + "': it could not be read at start"), c.kept);
        if (c.kept) {
            EXPECT_EQ(read_file(path), c.text);
        } else {
            AppState read;
            read.osc_port = 1;
            EXPECT_TRUE(read_app_state(read, path));
            EXPECT_TRUE(read == state);
        }
    }
}

TEST_F(AppStateFile, WrittenStateReadsBackUnchanged) {
    AppState written;
    written.snap = false;
    written.grid = 12.5f;
    written.show_info = false;
    written.fullscreen = true;
    written.midi_clock_out = true;
    // Quotes, a backslash and a control byte all need escaping in JSON.
    written.midi_port = "port \"one\" \\ \x01";
    written.midi_offset = -42.5f;
    written.osc = true;
    written.osc_port = 9000;
    written.osc_host = "0.0.0.0";
    ASSERT_TRUE(write_app_state(written, path));
    AppState read;
    ASSERT_TRUE(read_app_state(read, path));
    EXPECT_EQ(read.snap, written.snap);
    EXPECT_EQ(read.grid, written.grid);
    EXPECT_EQ(read.show_info, written.show_info);
    EXPECT_EQ(read.show_ops, written.show_ops);
    EXPECT_EQ(read.fullscreen, written.fullscreen);
    EXPECT_EQ(read.midi_clock_out, written.midi_clock_out);
    EXPECT_EQ(read.midi_port, written.midi_port);
    EXPECT_EQ(read.midi_offset, written.midi_offset);
    EXPECT_EQ(read.osc, written.osc);
    EXPECT_EQ(read.osc_port, written.osc_port);
    EXPECT_EQ(read.osc_host, written.osc_host);
}

TEST_F(AppStateFile, UnwritableFolderWarnsAndReportsFailure) {
    // A regular file where the resource folder should be.
    std::ofstream(folder + "/file") << "x";
    // A path below a regular file cannot be created even by root, unlike one blocked by
    // permissions.
    const std::string below_file = folder + "/file/app-state.json";
    EXPECT_FALSE(write_app_state(AppState{}, below_file));
    EXPECT_TRUE(warned("could not save app state to '" + below_file + "'"));
    EXPECT_EQ(read_file(folder + "/file"), "x");
}

TEST_F(AppStateFile, AFullDiskKeepsTheOldFile) {
    write(R"({"osc": true})");
    // A file-size limit makes the write fail part-way, as a full disk would, even for root.
    const ChildOutcome outcome = run_in_child([this] {
        // By default this signal ends the process; ignored, the oversized write returns an error
        // instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // 16 bytes is too short for a whole state, though the 13 bytes already in the old file
        // fit.
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The limit also holds for the child's output files, so the warning is checked in the child.
        if (write_app_state(AppState{}, path)) std::exit(0);
        // Exit status 1 means failed with the warning, 2 failed without it, and 0 above that the
        // write went through.
        std::exit(warned("could not save app state to '" + path + "'") ? 1 : 2);
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read_file(path), R"({"osc": true})");
    // Nothing but the old file is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    // A second entry would be a partly written file left behind.
    EXPECT_EQ(entries, 1);
}

}  // namespace
