// The framework's savers on a path that names a stream of the process (/dev/stdout, /dev/fd/1, a link to one): a
// sketch run with `>> log` keeps its log, and a pipe gets the bytes.
#include "framework/api/save_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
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

// What a process reading the FIFO at `path` gets while `save` writes to it, and whether the save said it saved.
std::pair<std::string, bool> read_from_fifo(const std::string& path, const std::function<bool()>& save) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {"", false};
    std::fflush(nullptr);
    const pid_t reader = ::fork();
    if (reader == 0) {
        // Opened without waiting, so the parent knows a writer's open will not wait; poll then waits for a writer.
        const int fifo = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0 || ::write(report[1], "r", 1) != 1) ::_exit(1);
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd ready{fifo, POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
            const ssize_t n = ::read(fifo, buffer, sizeof buffer);
            if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        }
        const bool sent = ::write(report[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    char opened = 0;
    while (::read(report[0], &opened, 1) < 0 && errno == EINTR) {
    }
    const bool saved = opened == 'r' && save();
    // A writer that comes and goes ends the reader's wait where the save never opened the FIFO; a reader whose FIFO
    // a file replaced would wait for ever.
    struct stat after {};
    if (::lstat(path.c_str(), &after) == 0 && S_ISFIFO(after.st_mode)) {
        const int poke = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (poke >= 0) ::close(poke);
    } else {
        ::kill(reader, SIGKILL);
    }
    const std::string bytes = read_all(report[0]);
    ::close(report[0]);
    ::waitpid(reader, nullptr, 0);
    return {bytes, saved};
}

// Runs `save` on /dev/null in a child: "saved", "failed", or why it cannot be tried here. In the child's own mount
// namespace /dev/null is mounted onto itself, so a saver that renamed a file over it fails (EBUSY) instead of
// replacing the machine's device; a process that may not write into /dev needs no such guard.
std::string save_into_dev_null(const std::function<bool()>& save) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool guarded = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount("/dev/null", "/dev/null", nullptr, MS_BIND, nullptr) == 0;
        if (!guarded && ::access("/dev", W_OK) == 0) ::_exit(3);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "failed";
    if (WEXITSTATUS(status) == 3) return "no mount namespace to keep /dev/null from harm here";
    return WEXITSTATUS(status) == 0 ? "saved" : "failed";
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
// same file (the log is neither replaced nor cut), or into a pipe. A FIFO another process reads, or /dev/null, is
// written into too, and stays what it was.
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

        // Named as the file, since some savers take the format from the name.
        const std::string fifo = path("fifo" + fs::path(saver.file).extension().string());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto [read, saved] = read_from_fifo(fifo, [&] { return saver.save(fifo); });
        EXPECT_TRUE(saved);
        EXPECT_TRUE(read == expected) << read.size() << " bytes";
        struct stat fifo_after {};
        ASSERT_EQ(::lstat(fifo.c_str(), &fifo_after), 0);
        EXPECT_TRUE(S_ISFIFO(fifo_after.st_mode));
        fs::remove(fifo);

        // /dev/null itself (but for image saving, which takes its format from the name), and a link to it named as
        // the file is.
        const std::string null_link = path("null" + fs::path(saver.file).extension().string());
        fs::create_symlink("/dev/null", null_link);
        for (const std::string& null : {std::string("/dev/null"), null_link}) {
            if (null == "/dev/null" && std::string(saver.name) == "saveImage") continue;
            SCOPED_TRACE(null);
            // Where it cannot be tried, the device is still checked.
            const std::string null_saved = save_into_dev_null([&] { return saver.save(null); });
            if (null_saved == "saved" || null_saved == "failed") {
                EXPECT_EQ(null_saved, "saved");
            }
            struct stat null_after {};
            ASSERT_EQ(::lstat("/dev/null", &null_after), 0);
            EXPECT_TRUE(S_ISCHR(null_after.st_mode));
        }
        fs::remove(null_link);
    }
}

}  // namespace
