// Path helpers on a temporary tree of files, folders, links and folders this user may not read.
#include "framework/api/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/console/console.h"
#include "framework/platform/backend.h"

namespace fs = std::filesystem;

namespace {

using namespace ostrel;

// Runs the path, search and argument helpers and compares their results with hand-written
// expectations, mostly in tables of cases. The fixture builds a fresh tree for each of its tests
// and takes it down again, restoring PATH too. One test combines two scoped helpers, which collect
// the warnings and give up root, to see how refused folders are reported. The remaining tests need
// no tree and cover the sketch path, the executable's folder and the reading of values after an
// equals sign.
struct Warnings {
    std::vector<std::string> lines;
    Warnings() {
        // The callback holds this object's address, so the object has to stay in place until its
        // destructor swaps the callback out.
        set_warning_output_function([this](const std::string& l) { lines.push_back(l); });
    }
    // Without this, a later warning would be pushed into a vector that no longer exists.
    ~Warnings() { set_warning_output_function({}); }
    bool contains(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Runs as an ordinary user while alive. Root reads everything, so the unreadable folders only bite after
// dropping the effective ids (the saved id lets the destructor take them back).
struct AsOrdinaryUser {
    bool switched = false;
    AsOrdinaryUser() {
        // An ordinary user has nothing to drop; switched stays false and the destructor leaves the
        // ids alone.
        if (geteuid() != 0) return;
        // The group goes first, because once the effective user is no longer root the process may
        // not change its group like this.
        switched = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~AsOrdinaryUser() {
        if (switched) {
            // The user comes back first, which returns the right to change the group on the next
            // line.
            [[maybe_unused]] int a = seteuid(0);
            [[maybe_unused]] int b = setegid(0);
        }
    }
};

// The temporary stream is closed at the end of the statement, so the file and its one byte are on
// disk when this returns.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kelvane-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // mkdtemp creates the folder with mode 0700; opening it to others lets the unprivileged
        // user reach the entries inside.
        fs::permissions(root, fs::perms(0755));
        // The names differ in case, in the number of dots and in where the dot stands, which is
        // what the extension filter has to tell apart.
        for (const char* f : {"a.wav", "a.WAV", "a.wav.bak", "b.wav", "x.tar.gz", "noext", ".hidden"}) touch(root / f);
        fs::create_directory(root / "sub");
        fs::create_directory(root / "sub.wav");
        fs::create_symlink(root / "a.wav", root / "link.wav");
        // The target is not created, so the link shows up in a listing while the existence tests
        // answer no.
        fs::create_symlink(root / "missing", root / "dangling");
        fs::create_directory(root / "locked");  // listing refused
        touch(root / "locked" / "inner.wav");
        fs::create_directory(root / "closed");  // searching refused
        touch(root / "closed" / "tool");
        fs::create_directory(root / "bin");
        touch(root / "bin" / "tool");
        // Write and search without read: a known name inside can still be reached, but the folder
        // cannot be listed. The modes are set last, after the files inside have been made.
        fs::permissions(root / "locked", fs::perms(0300));
        // Read and write without search: names inside cannot be looked up, so asking about
        // closed/tool fails even though the file is there.
        fs::permissions(root / "closed", fs::perms(0600));
        if (const char* p = std::getenv("PATH")) saved_path = p;
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        // remove_all has to list and enter both folders, so an ordinary user needs these rights
        // back before the tree can be deleted.
        fs::permissions(root / "locked", fs::perms(0755));
        fs::permissions(root / "closed", fs::perms(0755));
        fs::remove_all(root);
    }
    std::string at(const std::string& name) const { return (root / name).string(); }
    fs::path root;
    std::string saved_path;
};

TEST_F(Files, ExistenceTests) {
    struct Case {
        std::string path;
        bool file, folder;
    } cases[] = {
        {"", false, false},
        {at("a.wav"), true, false},
        {at("sub"), false, true},
        {at("sub/"), false, true},
        {at("link.wav"), true, false},  // links are followed
        {at("dangling"), false, false},
        {at("missing"), false, false},
        {at("a.wav/inner"), false, false},  // a file used as a folder
    };
    // Both helpers get each path, so a plain file must also be refused as a folder and the
    // reverse. A path that leads nowhere must give false, since an exception would end the test.
    for (const Case& c : cases) {
        EXPECT_EQ(file_exists(c.path), c.file) << c.path;
        EXPECT_EQ(directory_exists(c.path), c.folder) << c.path;
    }
}

TEST_F(Files, GetFilesByExtension) {
    struct Case {
        std::string filter;
        std::vector<std::string> expected;
    } cases[] = {
        {".wav", {"a.wav", "b.wav", "link.wav", "sub.wav"}},  // entries of any type
        {"wav", {}},                                          // the dot belongs to the extension
        {".WAV", {"a.WAV"}},
        {".gz", {"x.tar.gz"}},
        {".tar.gz", {}},
        {".hidden", {}},  // a leading dot starts the name, not an extension
    };
    // The extension starts at the last dot: a.wav.bak has .bak and is left out for .wav, and
    // x.tar.gz matches .gz but not .tar.gz.
    for (const Case& c : cases) EXPECT_EQ(get_files(root.string(), c.filter, true), c.expected) << c.filter;

    // Sorted by byte value, so a.WAV comes before a.wav. The restricted folders appear too, since
    // naming them needs rights on their parent alone.
    const std::vector<std::string> everything = {".hidden", "a.WAV",  "a.wav",    "a.wav.bak", "b.wav",
                                                 "bin",     "closed", "dangling", "link.wav",  "locked",
                                                 "noext",   "sub",    "sub.wav",  "x.tar.gz"};
    // The pattern *.* is not taken literally: noext has no dot and is still expected.
    for (const char* filter : {"*", "*.*", ""}) EXPECT_EQ(get_files(root.string(), filter, true), everything);
}

TEST_F(Files, GetFilesAppendsAndSortsTheWholeVector) {
    std::vector<std::string> files = {"z"};
    get_files(files, at("bin"), "*", true);
    // The vector holds tool and z by now; this call adds four names and sorts them together with
    // the two already there.
    get_files(files, root.string(), ".wav", true);
    EXPECT_EQ(files, (std::vector<std::string>{"a.wav", "b.wav", "link.wav", "sub.wav", "tool", "z"}));

    std::vector<std::string> unsorted = {"z"};
    // The folder holds a single file, so the expected order does not depend on how the system
    // lists entries.
    get_files(unsorted, at("bin"), "*", false);
    EXPECT_EQ(unsorted, (std::vector<std::string>{"z", "tool"}));

    for (const std::string& not_a_folder : {at("missing"), at("a.wav"), std::string()}) {
        std::vector<std::string> untouched = {"keep"};
        get_files(untouched, not_a_folder, "*", true);
        EXPECT_EQ(untouched, std::vector<std::string>{"keep"});
    }
}

TEST_F(Files, FindFileInPaths) {
    struct Case {
        std::vector<std::string> folders;
        std::string name, expected;
    } cases[] = {
        {{}, "a.wav", ""},
        {{at("bin"), root.string()}, "a.wav", at("a.wav")},
        {{root.string() + "/"}, "a.wav", at("a.wav")},
        {{at("missing"), at("bin")}, "tool", at("bin/tool")},
        {{root.string()}, "sub", at("sub")},      // a folder carrying the name counts
        {{at("bin")}, at("a.wav"), at("a.wav")},  // an absolute name replaces the folder
        {{at("bin")}, "nothing", ""},
    };
    // Folders are tried in order and a miss moves on: with missing and bin, missing/tool does not
    // exist, so bin/tool is returned.
    for (const Case& c : cases) EXPECT_EQ(find_file_in_paths(c.folders, c.name), c.expected) << c.name;

    // An empty folder means the bare name, relative to the working folder.
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process. The check below is an EXPECT, so a mismatch
    // still reaches the line that puts it back.
    fs::current_path(root);
    EXPECT_EQ(find_file_in_paths({""}, "a.wav"), "a.wav");
    fs::current_path(before);
}

TEST_F(Files, FindInEnvironmentPath) {
    // With no PATH at all the search must come back empty; TearDown sets the variable again.
    unsetenv("PATH");
    EXPECT_EQ(find_in_environment_path("tool"), "");

    struct Case {
        std::string path, expected;
    } cases[] = {
        {at("sub") + ":" + at("bin"), at("bin/tool")},
        {at("bin") + ":", at("bin/tool")},
        {"::" + at("sub"), ""},  // empty segments do not search the working folder
        {at("sub") + "::" + at("bin"), at("bin/tool")},
        {"", ""},
    };
    const fs::path before = fs::current_path();
    fs::current_path(root / "bin");  // "tool" is right here, but only PATH's folders may find it
    for (const Case& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(find_in_environment_path("tool"), c.expected) << c.path;
    }
    // Leaves bin before TearDown deletes it, so the process is not left in a removed folder.
    fs::current_path(before);
}

// Folders this user may not search or list give warnings and empty results, never exceptions.
TEST_F(Files, UnreadableFoldersWarnInsteadOfThrowing) {
    Warnings warnings;
    // Declared after the warnings and destroyed before them. The ids are back before TearDown
    // runs, which matters when root owns the tree.
    AsOrdinaryUser user;
    if (geteuid() == 0) GTEST_SKIP() << "cannot drop root privileges here";

    std::vector<std::string> files = {"keep"};
    EXPECT_NO_THROW(get_files(files, at("locked"), "*", true));
    EXPECT_EQ(files, std::vector<std::string>{"keep"});
    EXPECT_TRUE(warnings.contains("'get_files' :: cannot list '" + at("locked") + "'"));

    EXPECT_FALSE(file_exists(at("closed/tool")));
    // A marker the search would not return, so the check below also shows that the assignment took
    // place.
    std::string found = "unset";
    EXPECT_NO_THROW(found = find_file_in_paths({at("closed")}, "tool"));
    EXPECT_EQ(found, "");
    EXPECT_TRUE(warnings.contains("'find_file_in_paths' :: cannot look at '" + at("closed/tool") + "'"));

    // The search goes on past the folder it may not look into.
    setenv("PATH", (at("closed") + ":" + at("bin")).c_str(), 1);
    EXPECT_NO_THROW(found = find_in_environment_path("tool"));
    EXPECT_EQ(found, at("bin/tool"));
    EXPECT_TRUE(warnings.contains("'find_in_environment_path' :: cannot look at"));
}

TEST(SketchPath, FallsBackToTheBaseFolderWhileEmpty) {
    const std::string base = backend::get_base_path();
    // Holds only while nothing earlier in the process has set a sketch path.
    EXPECT_EQ(sketchPath(), base);
    set_sketch_path("/tmp/s");
    EXPECT_EQ(sketchPath(), "/tmp/s");
    EXPECT_EQ(sketch_path, "/tmp/s");
    // Clearing the path brings the fallback back and leaves the shared setting as the test found
    // it.
    set_sketch_path("");
    EXPECT_EQ(sketchPath(), base);
}

TEST(ExecutableLocation, IsTheFolderOfThisTest) {
    const std::string folder = get_executable_location();
    // Fatal on failure, because calling back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Compares the folders themselves and not their spelling, so a trailing slash or a link in the
    // path makes no difference.
    EXPECT_TRUE(fs::equivalent(fs::path(folder), fs::read_symlink("/proc/self/exe").parent_path()));
}

TEST(ArgumentReaders, ValuesAfterTheFirstEquals) {
    struct Case {
        std::string argument, text;
    } strings[] = {{"--theme=dark", "dark"}, {"--theme=dark=1", "dark=1"}, {"--theme=", ""}, {"=x", "x"}};
    for (const Case& c : strings) EXPECT_EQ(get_string_from_argument(c.argument), c.text);

    struct IntCase {
        std::string argument;
        int value;
    } ints[] = {{"--fps=60", 60}, {"--fps= 42", 42}, {"--fps=42x", 42}, {"--fps=-3", -3}, {"--fps=+7", 7}};
    // Reading skips leading blanks, accepts a sign and stops at the first character that is no
    // digit, so 42x gives 42.
    for (const IntCase& c : ints) EXPECT_EQ(get_int_from_argument(c.argument), c.value) << c.argument;
}

TEST(ArgumentReaders, KeepTheirDocumentedExceptions) {
    for (const std::string& argument : {std::string("--theme"), std::string()}) {
        // Written out by hand because the message is checked as well as the type; another type of
        // exception passes the catch and fails the test.
        try {
            get_string_from_argument(argument);
            ADD_FAILURE() << "no exception for '" << argument << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "no '=' character found in argument.");
        }
        EXPECT_THROW(get_int_from_argument(argument), std::invalid_argument);
    }
    EXPECT_THROW(get_int_from_argument("--fps="), std::invalid_argument);
    EXPECT_THROW(get_int_from_argument("--fps=x"), std::invalid_argument);
    // The digits are valid but the value is beyond a 32-bit int, so the exception differs from the
    // one for text without digits.
    EXPECT_THROW(get_int_from_argument("--fps=99999999999"), std::out_of_range);
}

}  // namespace
