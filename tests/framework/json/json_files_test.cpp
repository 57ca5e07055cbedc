// JSON files: loader messages, saving, round trips and saves that fail part way.
#include "framework/json/json_files.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <variant>

#include "tests/framework/json/json_test_support.h"

namespace fs = std::filesystem;
using ostrel::JSONArray;
using ostrel::JSONObject;

namespace {

class JsonFiles : public json_test::WarningCapture {
protected:
    void SetUp() override {
        WarningCapture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "kelvane-json-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        fs::remove_all(dir);
        WarningCapture::TearDown();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static void write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names in the test folder, to see that no temporary file was left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A document of a few hundred kilobytes.
    static JSONObject large_object() {
        JSONObject o;
        JSONArray a;
        for (int i = 0; i < 20000; ++i) a.append("entry " + std::to_string(i));
        o.setJSONArray("entries", &a);
        return o;
    }

    fs::path dir;
};

TEST_F(JsonFiles, LoadersReturnNullWithOneWarningPerFailure) {
    write(path("empty.json"), "");
    write(path("blank.json"), " \n\t ");
    write(path("array.json"), "[1, 2]");
    write(path("trailing.json"), "{\"a\": 1} and more");
    fs::create_directory(path("folder"));
    const struct {
        const char* name;
        bool as_array;
        bool loads;
        std::string warning;
    } cases[] = {
        {"missing.json", false, false, "loadJSONObject: could not read '$'"},
        {"missing.json", true, false, "loadJSONArray: could not read '$'"},
        {"empty.json", false, false, "loadJSONObject: could not read '$'"},
        {"folder", false, false, "loadJSONObject: could not read '$'"},
        {"blank.json", false, false, "loadJSONObject: parse error in '$': expected '{' at start of JSON object"},
        {"array.json", false, false, "loadJSONObject: parse error in '$': expected '{' at start of JSON object"},
        {"trailing.json", true, false, "loadJSONArray: parse error in '$': expected '[' at start of JSON array"},
        {"array.json", true, true, ""},
        {"trailing.json", false, true, ""},
    };
    for (const auto& c : cases) {
        warnings.clear();
        const std::string file = path(c.name);
        std::unique_ptr<JSONObject> object;
        std::unique_ptr<JSONArray> array;
        if (c.as_array) {
            array.reset(ostrel::loadJSONArray(file));
        } else {
            object.reset(ostrel::loadJSONObject(file));
        }
        EXPECT_EQ(object || array, c.loads) << c.name;
        std::string expected = c.warning;
        if (auto at = expected.find('$'); at != std::string::npos) expected.replace(at, 1, file);
        EXPECT_EQ(warnings, c.loads ? std::vector<std::string>{} : std::vector<std::string>{expected}) << c.name;
    }
    std::unique_ptr<JSONObject> trailing(ostrel::loadJSONObject(path("trailing.json")));
    EXPECT_EQ(trailing->getInt("a"), 1);
}

// A file whose tree would pass its budget is refused by the bounded loader with the reason, which it hands back as it
// is (an open shows it after the file's name); the plain loaders read it, as they read whatever the savers wrote. A
// malformed file says "parse error" on both roads.
TEST_F(JsonFiles, TheBoundedLoaderSaysWhyATextIsRefused) {
    std::string empty_objects;
    for (int i = 0; i < 250000; ++i) empty_objects += "{},";
    write(path("objects.json"), "{\"a\":[" + empty_objects + "{}]}");
    write(path("array.json"), "[" + empty_objects + "{}]");
    write(path("malformed.json"), "{\"a\":1 \"b\":2}");
    const std::string too_many = "too many values for its size: they would take more than " +
                                 std::to_string(ostrel::json_tree_budget(fs::file_size(path("objects.json")))) +
                                 " bytes of memory";
    const struct {
        const char* name;
        std::string warning, problem;
        bool plain_loads;
    } cases[] = {
        {"objects.json", "could not read '$': " + too_many, too_many, true},
        {"malformed.json", "parse error in '$': expected ',' or '}'", "parse error: expected ',' or '}'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        std::string warning = c.warning;
        warning.replace(warning.find('$'), 1, file);
        warnings.clear();
        std::string problem;
        EXPECT_EQ(std::unique_ptr<JSONObject>(ostrel::loadJSONObject(file, uint64_t(64) << 20, &problem)), nullptr);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(warnings, std::vector<std::string>{"loadJSONObject: " + warning});
        warnings.clear();
        const std::unique_ptr<JSONObject> plain(ostrel::loadJSONObject(file));
        EXPECT_EQ(plain != nullptr, c.plain_loads);
        EXPECT_EQ(warnings,
                  c.plain_loads ? std::vector<std::string>{} : std::vector<std::string>{"loadJSONObject: " + warning});
    }
    warnings.clear();
    const std::unique_ptr<JSONArray> array(ostrel::loadJSONArray(path("array.json")));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->size(), 250001);
    EXPECT_TRUE(warnings.empty());
    // Where what the caller has left, not the text's own allowance, refuses a file, the text is not blamed: a small
    // file with a megabyte left beside its text.
    write(path("small.json"), "{\"a\": [1, 2, 3]}");
    std::string problem;
    const uint64_t left = (uint64_t(1) << 20) + fs::file_size(path("small.json"));
    EXPECT_EQ(std::unique_ptr<JSONObject>(ostrel::loadJSONObject(path("small.json"), uint64_t(64) << 20, &problem, 0)),
              nullptr);
    EXPECT_EQ(problem, "its tree would take more than the 0 bytes left beside what is held");
    EXPECT_NE(
        std::unique_ptr<JSONObject>(ostrel::loadJSONObject(path("small.json"), uint64_t(64) << 20, &problem, left)),
        nullptr);
}

// A document of many small values, as a sketch keeps its state: an array of `n` values `add` appends, or an object.
using Document = std::variant<JSONArray, JSONObject>;
Document array_of(int n, void (*add)(JSONArray&, int)) {
    JSONArray a;
    for (int i = 0; i < n; ++i) add(a, i);
    return a;
}

struct Shape {
    const char* name;
    Document (*make)();
};
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

const Shape shapes[] = {
    {"IntsZeroToNine", [] { return array_of(300000, [](JSONArray& a, int i) { a.append(i % 10); }); }},
    {"SixDigitInts", [] { return array_of(350000, [](JSONArray& a, int i) { a.append(100000 + i * 7 % 900000); }); }},
    {"Booleans", [] { return array_of(350000, [](JSONArray& a, int i) { a.append(i % 3 == 0); }); }},
    {"OneLetterStrings",
     [] { return array_of(350000, [](JSONArray& a, int i) { a.append(std::string(1, char('a' + i % 26))); }); }},
    {"GridOfZerosAndOnes",
     [] {
         return array_of(400, [](JSONArray& a, int i) {
             JSONArray row;
             for (int j = 0; j < 1000; ++j) row.append((i * 31 + j * 17) % 7 < 3 ? 1 : 0);
             a.appendJSONArray(&row);
         });
     }},
    {"Points",
     [] {
         return array_of(200000, [](JSONArray& a, int i) {
             JSONObject point;
             point.setInt("x", i % 1920).setInt("y", i / 1920);
             a.appendJSONObject(&point);
         });
     }},
    {"ObjectOfManyKeys",
     [] {
         JSONObject o;
         o.reserve(350000);
         char key[16];
         // In key order, so each key goes in at the end.
         for (int i = 0; i < 350000; ++i) {
             std::snprintf(key, sizeof key, "k%07d", i);
             o.setInt(key, i % 10);
         }
         return Document(std::move(o));
     }},
};

class JsonFilesRoundTrip : public JsonFiles, public ::testing::WithParamInterface<Shape> {};

// The plain loaders read back whatever the savers wrote, however many small values it holds, at either indent: a
// sketch that loads its state at start finds what it saved at exit. 300,000 ints of one digit, 350,000 of six digits,
// booleans or one-letter strings, a grid of 400 rows of 1000, 200,000 points, an object of 350,000 keys: each some
// two or three times what a budget of ten bytes a byte of text and 16 MiB refused.
TEST_P(JsonFilesRoundTrip, LoadersReadBackWhatTheSaversWrote) {
    Document document = GetParam().make();
    const std::string file = path("state.json");
    for (const int indent : {0, 2}) {
        SCOPED_TRACE("indent " + std::to_string(indent));
        std::string loaded;
        if (auto* array = std::get_if<JSONArray>(&document)) {
            ASSERT_TRUE(ostrel::saveJSONArray(array, file, indent));
            const std::unique_ptr<JSONArray> back(ostrel::loadJSONArray(file));
            ASSERT_NE(back, nullptr);
            loaded = back->serialize(indent);
        } else {
            ASSERT_TRUE(ostrel::saveJSONObject(&std::get<JSONObject>(document), file, indent));
            const std::unique_ptr<JSONObject> back(ostrel::loadJSONObject(file));
            ASSERT_NE(back, nullptr);
            loaded = back->serialize(indent);
        }
        // The saver's text is the document's (the tests above); what was read writes the same text.
        EXPECT_TRUE(loaded == read(file));
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, JsonFilesRoundTrip, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST_F(JsonFiles, SavesTheSerializedTextAndCreatesFolders) {
    JSONObject empty;
    EXPECT_TRUE(ostrel::saveJSONObject(&empty, path("empty.json"), 2));
    EXPECT_EQ(read(path("empty.json")), "{}");

    JSONArray a;
    a.append(1).append("two");
    const std::string nested = path("new/deeper/list.json");
    EXPECT_TRUE(ostrel::saveJSONArray(&a, nested, 2));
    EXPECT_EQ(read(nested), a.serialize(2));
    EXPECT_EQ(listing(), (std::vector<std::string>{"empty.json", "new"}));
    EXPECT_TRUE(warnings.empty());

    EXPECT_FALSE(ostrel::saveJSONObject(nullptr, path("null.json"), 2));
    EXPECT_FALSE(ostrel::saveJSONArray(nullptr, path("null.json"), 2));
    EXPECT_FALSE(fs::exists(path("null.json")));
    EXPECT_EQ(warnings, (std::vector<std::string>{"saveJSONObject: null pointer", "saveJSONArray: null pointer"}));
}

TEST_F(JsonFiles, SaveReplacesTheFileButKeepsItsPermissionsAndLinks) {
    const std::string file = path("state.json");
    write(file, "{}");
    ::chmod(file.c_str(), 0640);
    fs::create_symlink(file, path("link.json"));
    JSONObject o;
    o.setInt("v", 1);
    ASSERT_TRUE(ostrel::saveJSONObject(&o, file, 2));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    o.setInt("v", 2);
    ASSERT_TRUE(ostrel::saveJSONObject(&o, path("link.json"), 0));
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_EQ(read(file), R"({"v":2})");
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.json", "state.json"}));
}

TEST_F(JsonFiles, RoundTripKeepsKindsAndSinglePrecisionFloats) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    JSONObject o;
    JSONArray floats;
    std::vector<float> stored = {0.1f, -0.0f, 1e-45f, 3.4028235e38f, -1.17549435e-38f, 16777217.0f};
    while (stored.size() < 2000) {
        uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (std::isfinite(f)) stored.push_back(f);
    }
    for (float f : stored) floats.append(f);
    o.setJSONArray("floats", &floats).setInt("int", -7).setString("text", "\xc3\xa9\t\"").setBoolean("yes", true);
    ASSERT_TRUE(ostrel::saveJSONObject(&o, path("round.json"), 2));
    std::unique_ptr<JSONObject> back(ostrel::loadJSONObject(path("round.json")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->serialize(2), o.serialize(2));
    EXPECT_EQ(back->entries().at("int").type, ostrel::JVal::JSON_INT);
    JSONArray* read_floats = back->getJSONArray("floats");
    ASSERT_EQ(read_floats->size(), static_cast<int>(stored.size()));
    for (int i = 0; i < read_floats->size(); ++i) {
        EXPECT_EQ(read_floats->elements()[i].type, ostrel::JVal::JSON_FLOAT);
        const float f = read_floats->getFloat(i);
        EXPECT_EQ(std::memcmp(&f, &stored[i], sizeof f), 0) << stored[i];
    }
}

TEST_F(JsonFiles, FailedSaveReportsFailureAndLeavesTheOldFile) {
    const std::string file = path("project.json");
    write(file, "{\"old\": true}");
    JSONObject big = large_object();

    // A full disk: the file-size limit makes the write fail part way.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = ostrel::saveJSONObject(&big, file, 2);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(read(file), "{\"old\": true}");
    EXPECT_EQ(listing(), std::vector<std::string>{"project.json"});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "saveJSONObject: could not write '" + file + "': File too large");

    // A folder in the way of the target, and a file in the way of a parent folder.
    fs::create_directory(path("folder"));
    EXPECT_FALSE(ostrel::saveJSONObject(&big, path("folder"), 2));
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_FALSE(ostrel::saveJSONObject(&big, file + "/inside.json", 2));
    EXPECT_EQ(read(file), "{\"old\": true}");
    EXPECT_EQ(listing(), (std::vector<std::string>{"folder", "project.json"}));

    // A read-only place, which holds even for root.
    const std::string before = read("/proc/version");
    EXPECT_FALSE(ostrel::saveJSONObject(&big, "/proc/version", 2));
    EXPECT_EQ(read("/proc/version"), before);
}

TEST_F(JsonFiles, SaveKilledPartWayLeavesTheOldFile) {
    const std::string file = path("project.json");
    write(file, "{\"old\": true}");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of the size-limit signal kills the process in the middle of the write.
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        JSONObject big = large_object();
        ostrel::saveJSONObject(&big, file, 2);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read(file), "{\"old\": true}");
    std::unique_ptr<JSONObject> old(ostrel::loadJSONObject(file));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->getBoolean("old"));
}

}  // namespace
