// A report asked for on a stream of the process (`--report /dev/stdout >> run.log`): which paths name one, the
// report written into it as it stands, and a pipe nobody reads given up on a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/shell/benchmark.h"
#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "tests/app/shell/bench/bench_test_support.h"

using bench_test::read_file;
using bench_test::TempFolder;
using bench_test::write_file;

namespace {

class ReportStream : public bench_test::ConsoleCapture {
protected:
    // The log a shell would open for the run: `flags` on a file that holds `before`.
    int open_log(const std::string& path, const std::string& before, int flags) {
        write_file(path, before);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags);
        EXPECT_GE(fd, 0) << path;
        return fd;
    }
};

ino_t inode_of(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

// A path names a stream when it leads, link by link, into this process's folder of descriptors, however it is
// spelled; the file behind the descriptor, named by its own name, is a file.
TEST_F(ReportStream, PathsThatNameADescriptorOfThisProcess) {
    namespace fs = std::filesystem;
    const std::string log = dir.file("run.log");
    const int fd = open_log(log, "", O_APPEND);
    const int closed = ::dup(fd);
    ::close(closed);
    const std::string n = std::to_string(fd);
    fs::create_symlink("/dev/stdout", dir.file("out"));
    fs::create_symlink("out", dir.file("chain"));
    fs::create_symlink("/proc/self/fd", dir.file("fds"));
    fs::create_symlink("run.log", dir.file("log-link"));
    const struct {
        std::string path;
        int stream;
    } cases[] = {
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/" + n, fd},
        {"/proc/self/fd/" + n, fd},
        {"/proc/" + std::to_string(::getpid()) + "/fd/" + n, fd},
        {"/proc/thread-self/fd/" + n, fd},
        {"//dev/./fd/../fd/" + n, fd},
        {dir.file("chain"), 1},
        {dir.file("fds/") + n, fd},
        {"/proc/self/fd/" + std::to_string(closed), KelvaneBenchmark::closed_stream},
        // Not a name the folder lists.
        {"/proc/self/fd/0" + n, KelvaneBenchmark::no_stream},
        {"/proc/self/fdinfo/" + n, KelvaneBenchmark::no_stream},
        {log, KelvaneBenchmark::no_stream},
        {dir.file("log-link"), KelvaneBenchmark::no_stream},
        {dir.file("nothing"), KelvaneBenchmark::no_stream},
        {"", KelvaneBenchmark::no_stream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KelvaneBenchmark b;
        b.report_path = b.out_path = c.path;
        b.take_streams();
        EXPECT_EQ(b.report_stream, c.stream);
        EXPECT_EQ(b.out_stream, c.stream);
        // Only a file named by its own name is replaced or removed.
        if (c.stream != KelvaneBenchmark::no_stream) {
            EXPECT_EQ(b.report_file(), "");
        }
    }
    ::close(fd);
}

// The report goes where the stream stands: after what the log held and what the run wrote there, at the end of a
// log opened to append whoever else appends to it. The log stays the file it was.
TEST_F(ReportStream, TheReportGoesIntoTheStreamAsItStands) {
    namespace fs = std::filesystem;
    const std::string log = dir.file("run.log");
    const struct {
        const char* name;
        int flags;
        const char* before;
        std::string (*path)(int fd);
    } cases[] = {
        {"appended, /dev/fd/N", O_APPEND, "an earlier run\n", [](int fd) { return "/dev/fd/" + std::to_string(fd); }},
        {"appended, /proc/self/fd/N", O_APPEND, "an earlier run\n",
         [](int fd) { return "/proc/self/fd/" + std::to_string(fd); }},
        {"truncated as it opened, /dev/fd/N", O_TRUNC, "", [](int fd) { return "/dev/fd/" + std::to_string(fd); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        console.clear();
        const int fd = open_log(log, "what the log held\n", c.flags);
        ASSERT_GE(fd, 0);
        const ino_t inode = inode_of(log);
        // A line of the run through the stream, and one a second writer appended in between.
        ASSERT_EQ(::write(fd, "a console line\n", 15), 15);
        const int other = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(::write(other, "another writer\n", 15), 15);
        ::close(other);
        KelvaneBenchmark b;
        b.report_path = c.path(fd);
        b.take_streams();
        EXPECT_TRUE(b.save_report());
        EXPECT_TRUE(b.report_saved);
        ::close(fd);
        const std::string held = c.flags == O_APPEND ? "what the log held\na console line\nanother writer\n"
                                                     // At its own place, over what the other writer put there.
                                                     : "a console line\n";
        EXPECT_EQ(read_file(log), held + b.report_text());
        EXPECT_EQ(inode_of(log), inode);
        EXPECT_TRUE(warnings.empty());
        ASSERT_EQ(console.size(), 1u);
        EXPECT_NE(console[0].find("benchmark report written to '" + b.report_path + "'"), std::string::npos);
    }
    // Nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);
}

// A pipe nobody opens for reading is waited on until a reader comes, or until a signal asks the program to end:
// the window's handlers only note the signal and restart what it interrupted, so an open waiting in the kernel
// would never end.
TEST_F(ReportStream, APipeNobodyReadsIsWaitedOnUntilASignal) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool reader_comes : {true, false}) {
        SCOPED_TRACE(reader_comes ? "a reader comes" : "a signal comes");
        warnings.clear();
        ostrel::backend::catch_interrupts();
        KelvaneBenchmark b;
        b.report_path = fifo;
        b.take_streams();
        auto saved = std::async(std::launch::async, [&b] { return b.save_report(); });
        std::string read;
        if (reader_comes) {
            const int in = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the writer
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(in, buffer, sizeof buffer)) > 0) read.append(buffer, static_cast<size_t>(n));
            ::close(in);
        } else {
            ::raise(SIGTERM);
        }
        const bool ended = saved.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        EXPECT_TRUE(ended);
        if (!ended) {
            // Lets the stuck open through, so the test can end.
            const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            saved.wait();
            ::close(in);
        }
        EXPECT_EQ(saved.get(), reader_comes);
        EXPECT_EQ(b.report_saved, reader_comes);
        EXPECT_EQ(read, reader_comes ? b.report_text() : "");
        // The signal's own line says that no report is written.
        EXPECT_TRUE(warnings.empty());
    }
    ostrel::backend::catch_interrupts();
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
}
