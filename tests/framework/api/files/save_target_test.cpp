// The framework's savers on a path that names a stream of the process (/dev/stdout, /dev/fd/1, a link to one): a
// sketch run with `>> log` keeps its log, and a pipe gets the bytes.
#include "framework/api/save_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/api/image_files.h"
#include "framework/api/loading.h"
#include "framework/data/table.h"
#include "framework/data/xml.h"
#include "framework/graphics/pimage.h"
#include "framework/json/json_files.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_all(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

// Runs `save` in a child whose standard output is `out`; whether it said it saved.
bool saved_in_child(const std::function<bool()>& save, int out) {
    std::fflush(nullptr);  // nothing of this process's own output is left for the child to write
    const pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(2);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SaveTarget : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvane-save-target-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

// Each saver writes into the stream what it writes into a file of its own: after what an appended log held, in the
// same file (the log is neither replaced nor cut), or into a pipe.
TEST_F(SaveTarget, SaversWriteAStreamWhereItStands) {
    ostrel::JSONObject object;
    ostrel::JSONArray list;
    list.append(1).append("two").append(true);
    object.setString("name", "state").setJSONArray("list", &list).setFloat("gain", 0.5f);
    ostrel::Table table;
    table.addColumn("x");
    table.addColumn("name");
    table.addRow({"1", "one"});
    table.addRow({"2", "two, with a comma"});
    const ostrel::XML xml = ostrel::parseXML("<scene><entity id=\"1\">a</entity><entity id=\"2\"/></scene>");
    ostrel::PImage image(3, 2);
    for (int i = 0; i < 6; ++i) image.pixels[i] = 0xff000000u | static_cast<uint32_t>(i * 0x204060);
    // The savers that replace a file by renaming are given links here: were they to follow a name to the file
    // behind it again, they would replace the link, not the system's /dev/stdout.
    fs::create_symlink("/dev/stdout", path("stdout.json"));
    fs::create_symlink("/proc/self/fd/1", path("fd.json"));
    fs::create_symlink("/dev/stdout", path("stream.png"));

    const struct {
        const char* name;
        std::string stream, file;  // what the saver is given: the stream's name, and a file's to compare with
        std::function<bool(const std::string&)> save;
    } savers[] = {
        {"saveJSONObject", path("stdout.json"), "object.json",
         [&](const std::string& p) { return ostrel::saveJSONObject(&object, p, 2); }},
        {"saveJSONArray", path("fd.json"), "array.json",
         [&](const std::string& p) { return ostrel::saveJSONArray(&list, p, 0); }},
        {"saveStrings", "/dev/fd/1", "lines.txt",
         [](const std::string& p) {
             return ostrel::saveStrings(p, {"first", "", "third"});
         }},
        {"saveBytes", "/dev/stdout", "bytes.bin",
         [](const std::string& p) {
             return ostrel::saveBytes(p, {0, 1, 2, 0xff, '\n'});
         }},
        {"saveTable", "/dev/stdout", "table.csv",
         [&](const std::string& p) {
             ostrel::saveTable(&table, p, "csv");
             return true;
         }},
        {"saveXML", "/dev/stdout", "scene.xml",
         [&](const std::string& p) {
             ostrel::saveXML(xml, p, 2);
             return true;
         }},
        {"saveImage", path("stream.png"), "image.png",
         [&](const std::string& p) { return ostrel::saveImage(&image, p); }},
    };
    const std::string earlier = "2026-01-01 02:00:00 a line an earlier run left in its log\n";
    for (const auto& saver : savers) {
        SCOPED_TRACE(saver.name);
        ASSERT_TRUE(saver.save(path(saver.file)));
        const std::string expected = read_file(path(saver.file));
        ASSERT_FALSE(expected.empty());

        const std::string log = path("run.log");
        std::ofstream(log, std::ios::binary) << earlier;
        struct stat before {};
        ASSERT_EQ(::stat(log.c_str(), &before), 0);
        const int appended = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(appended, 0);
        EXPECT_TRUE(saved_in_child([&] { return saver.save(saver.stream); }, appended));
        ::close(appended);
        EXPECT_TRUE(read_file(log) == earlier + expected) << read_file(log).size() << " bytes";
        struct stat after {};
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);

        int pipe_ends[2];
        ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
        EXPECT_TRUE(saved_in_child([&] { return saver.save(saver.stream); }, pipe_ends[1]));
        ::close(pipe_ends[1]);
        EXPECT_TRUE(read_all(pipe_ends[0]) == expected);
        ::close(pipe_ends[0]);
    }
}

}  // namespace
