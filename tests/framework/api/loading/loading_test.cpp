// Loading and saving through a temporary sketch folder.
#include "framework/api/loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

namespace fs = std::filesystem;
using namespace ostrel;

// Runs the loading and saving functions on real files in a temporary folder. `SketchFolder`
// creates that folder and makes it the sketch path before each test, and its `write` places input
// files there without using the code under test. A `Log` on the stack collects warnings while it
// lives; its destructor uninstalls the callback, which points into the object. Results are checked
// by value, and failures by the warnings they leave.
struct Log {
    std::vector<std::string> warnings;
    Log() {
        warning_emit_timestamp = false;
        // The callback captures `this`, so a `Log` must stay where it was built; a copy or move
        // would leave the callback filling the old object.
        set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
    }
    ~Log() {
        set_warning_output_function({});
        warning_emit_timestamp = true;
    }
    // Searches for part of a message, so a test can name just the words it cares about.
    bool has(const std::string& text) const {
        for (const std::string& w : warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

class SketchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep simultaneous runs apart, and anything left under the
        // same name is removed first.
        root = fs::temp_directory_path() / ("ostrel-loading-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Without a trailing separator: names must still land inside the folder.
        set_sketch_path(root.string());
    }
    void TearDown() override {
        set_sketch_path("");
        fs::remove_all(root);
    }
    void write(const fs::path& relative, const std::string& content) {
        fs::create_directories((root / relative).parent_path());
        // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
        // statement, so the content can be loaded right after.
        std::ofstream(root / relative, std::ios::binary) << content;
    }
    fs::path root;
};

TEST_F(SketchFolder, NamesResolveInsideTheSketchFolder) {
    const std::string folder = root.string();
    // With or without a trailing slash, relative names must resolve to the same path. An empty
    // name returns the setting unchanged, and absolute paths get no prefix.
    for (const std::string& sketch : {folder, folder + "/"}) {
        set_sketch_path(sketch);
        EXPECT_EQ(resolve_data_path("a.png"), folder + "/data/a.png");
        EXPECT_EQ(dataPath("a.png"), folder + "/data/a.png");
        EXPECT_EQ(sketchPath("out/x.txt"), folder + "/out/x.txt");
        EXPECT_EQ(sketchPath(""), sketch);
        EXPECT_EQ(resolve_data_path("/tmp/a.png"), "/tmp/a.png");
        EXPECT_EQ(sketchPath("/tmp/a.png"), "/tmp/a.png");
    }
    set_sketch_path("");
    // With no sketch path set, the backend's base path takes over. Nothing is inserted before
    // "data", so that path has to bring its own separator.
    EXPECT_EQ(resolve_data_path("a.png"), backend::get_base_path() + "data/a.png");
}

TEST_F(SketchFolder, TextBytesAndLinesRoundTrip) {
    // All 256 byte values, including zero, carriage return and newline, would expose a conversion
    // or an early stop.
    std::vector<uint8_t> every_byte(256);
    for (size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(saveBytes("out/sub/x.bin", every_byte));
    EXPECT_TRUE(fs::is_regular_file(root / "out/sub/x.bin"));
    EXPECT_EQ(loadBytes("out/sub/x.bin"), every_byte);

    // The length is given because construction from a plain literal would stop at the zero byte,
    // after 13 of the 19 bytes.
    const std::string text("line one\nzero\0byte\n", 19);
    ASSERT_TRUE(saveString("t.txt", text));
    EXPECT_EQ(loadString("t.txt"), text);

    // The empty line and the carriage return must survive, so loading may neither drop empty lines
    // nor trim line ends.
    ASSERT_TRUE(saveStrings("lines.txt", {"a", "", "c\r"}));
    EXPECT_EQ(loadStrings("lines.txt"), (std::vector<std::string>{"a", "", "c\r"}));

    // The third argument asks for appending, which also creates the file when it is not there yet.
    // Without it, as with "fresh" below, the old content is replaced.
    ASSERT_TRUE(saveString("log.txt", "first ", true));
    ASSERT_TRUE(saveString("log.txt", "second", true));
    EXPECT_EQ(loadString("log.txt"), "first second");
    ASSERT_TRUE(saveString("log.txt", "fresh"));
    EXPECT_EQ(loadString("log.txt"), "fresh");
}

TEST_F(SketchFolder, LoadingSearchesDataThenSketchFolderThenThePathItself) {
    // The same name exists in both folders with different text, so the result shows which one was
    // read.
    write("data/both.txt", "from data");
    write("both.txt", "from sketch");
    write("only_sketch.txt", "sketch");
    EXPECT_EQ(loadString("both.txt"), "from data");
    EXPECT_EQ(loadString("only_sketch.txt"), "sketch");
    EXPECT_EQ(loadString((root / "only_sketch.txt").string()), "sketch");
    EXPECT_EQ(loadString("file://" + (root / "both.txt").string()), "from sketch");
}

struct SplitCase {
    const char* text;
    std::vector<std::string> lines;
};

TEST_F(SketchFolder, LinesSplitAtNewlines) {
    const SplitCase cases[] = {
        {"a\r\nb\n", {"a\r", "b"}},     {"a\n\nb", {"a", "", "b"}}, {"x\n", {"x"}}, {"\n", {""}},
        {"no newline", {"no newline"}},
    };
    // A newline ends a line and does not open another: "x\n" is one line and "\n" is one empty
    // line. Text after the last newline still counts as a line.
    for (const SplitCase& c : cases) {
        write("split.txt", c.text);
        EXPECT_EQ(loadStrings("split.txt"), c.lines) << c.text;
    }
}

TEST_F(SketchFolder, AnEmptyFileIsEmptyTextNotAFailure) {
    Log log;
    write("empty.txt", "");
    EXPECT_EQ(loadString("empty.txt"), "");
    EXPECT_TRUE(loadStrings("empty.txt").empty());
    // A missing file also loads as empty text, so the silent log is what tells the two apart.
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(SketchFolder, MissingFilesAndOtherSchemesWarn) {
    // One warning checked below appears once for two calls, so an earlier call in the same process
    // could have used it up.
    in_a_fresh_process([&] {
        Log log;
        EXPECT_EQ(loadString("nowhere.txt"), "");
        EXPECT_TRUE(log.has("could not find 'nowhere.txt'. looked in '" + root.string() + "/data/nowhere.txt', '" +
                            root.string() + "/nowhere.txt' and 'nowhere.txt'."));
        EXPECT_TRUE(log.has("Failed to read string from: nowhere.txt"));
        EXPECT_TRUE(loadStrings("nowhere.txt").empty());
        EXPECT_TRUE(log.has("Failed to read lines from: nowhere.txt"));

        log.warnings.clear();
        // An unsupported scheme is not refused at once: the whole text is then tried as a file
        // name, which gives the second warning.
        EXPECT_TRUE(loadBytes("http://example.org/x").empty());
        EXPECT_TRUE(log.has("Unsupported protocol: 'http' assuing local file path."));
        EXPECT_TRUE(log.has("could not find 'http://example.org/x'."));

        log.warnings.clear();
        // In a data URI the comma separates the header from the content, so without one there is
        // nothing to decode.
        EXPECT_TRUE(loadBytes("data:no-comma").empty());
        EXPECT_TRUE(log.has("Malformed data URI."));

        log.warnings.clear();
        EXPECT_TRUE(loadBytesFromURL("https://example.org").empty());
        EXPECT_TRUE(loadBytesFromURL("https://example.org").empty());
        EXPECT_EQ(log.warnings.size(), 1u);
        EXPECT_TRUE(log.has("'loadBytesFromURL' :: libcurl support is disabled."));
    });
}

// Every save reports what happened to the file, including failures after it was opened.
TEST_F(SketchFolder, SavesReportFailures) {
    write("a_file", "not a folder");
    const struct {
        const char* label;
        std::string path;
        std::string full;
    } cases[] = {
        {"folder cannot be created", "a_file/x.bin", root.string() + "/a_file/x.bin"},
        {"write fails after opening", "/dev/full", "/dev/full"},
    };
    for (const auto& c : cases) {
        // A new log for each case makes the count of three mean one warning from each of the three
        // save functions.
        Log log;
        EXPECT_FALSE(saveBytes(c.path, {1, 2, 3})) << c.label;
        EXPECT_FALSE(saveString(c.path, "text")) << c.label;
        EXPECT_FALSE(saveStrings(c.path, {"a", "b"})) << c.label;
        EXPECT_EQ(log.warnings.size(), 3u) << c.label;
        EXPECT_TRUE(log.has("Failed to write to file: " + c.full)) << c.label;
    }
}

TEST_F(SketchFolder, ResourceExistenceLooksInTheDataFolderOnly) {
    write("data/here.txt", "x");
    write("there.txt", "x");
    EXPECT_TRUE(resource_file_exists("here.txt"));
    EXPECT_FALSE(resource_file_exists("there.txt"));
    // The name is looked up inside the data folder, as `data/data`, which does not exist; the
    // folder itself is not a match.
    EXPECT_FALSE(resource_file_exists("data"));
}

}  // namespace
