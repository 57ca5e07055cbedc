// A fixture for project tests: a private resource folder with a sample library, warning and
// console capture, shell helpers, and a reset of the live scene afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/entities/entity.h"
#include "app/media/sample_library.h"
#include "app/project/project_hold.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "framework/console/console.h"
#include "tests/support/warning_capture.h"

namespace fs = std::filesystem;

class ProjectTest : public WarningCapture {
protected:
    fs::path temp;
    std::vector<std::string> console_lines;

    void SetUp() override {
        WarningCapture::SetUp();
        ostrel::set_console_output_function([this](const std::string& line) { console_lines.push_back(line); });
        std::string pattern = (fs::temp_directory_path() / "kelvane-project-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        temp = pattern;
        resource_path = (temp / "resources").string();
        fs::create_directories(resource_file("samples"));
        fs::create_directories(resource_file("projects"));
        install_sample_library_hooks();
    }

    void TearDown() override {
        root_room.clear();
        free_samplers(kelvane_samplers);
        set_project_path("");
        project_name_text = KelvaneTextEditable{};
        osd_console_lines.clear();
        KelvaneEntity::id_counter = 1;
        global_settings = KelvaneGlobalSettings{};
        std::error_code ec;
        fs::remove_all(temp, ec);
        ostrel::set_console_output_function({});
        WarningCapture::TearDown();
    }

    // Runs a shell command; its exit status.
    static int run(const std::string& command) { return std::system(command.c_str()); }

    // A mono sine as a WAV file, made by sox.
    static void make_wav(const fs::path& path, int rate = 44100, const std::string& seconds = "0.05") {
        fs::create_directories(path.parent_path());
        ASSERT_EQ(
            run("sox -n -r " + std::to_string(rate) + " -c 1 '" + path.string() + "' synth " + seconds + " sine 440"),
            0);
    }

    static void write_text(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    static std::string read_text(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A project folder holding project.json with the given text.
    fs::path make_project(const std::string& name, const std::string& json) {
        const fs::path folder = fs::path(resource_file("projects")) / name;
        write_text(folder / "project.json", json);
        return folder;
    }

    bool printed(const std::string& text) const {
        for (const auto& line : console_lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// The folder `from` bound a second time at `at`, for as long as this lives: another path to the same folder,
// with the same device and inode. `refused` says why the system did not let the test make it.
class BindMount {
public:
    BindMount(const fs::path& from, const fs::path& at) : at(at) {
        fs::create_directories(at);
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) refused = std::strerror(errno);
    }
    ~BindMount() {
        if (refused.empty()) ::umount2(at.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    std::string refused;

private:
    fs::path at;
};

// Another process that holds `folder` as `kind` (a Kelvane that has it open, or copies into it) until it is
// killed: by SIGKILL, as a crash ends it, which leaves its record without the lock that backed it. With
// `apart`, it runs in a PID and a mount namespace of its own (as root only: `refused` says when it cannot).
class Holder {
public:
    Holder(const fs::path& folder, HoldKind kind, bool apart = false) {
        int ready[2], who[2];
        if (::pipe(ready) != 0 || ::pipe(who) != 0) return;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(who[0]);
            if (apart) {
                // The first child in a new PID namespace is its first process; this one waits for it.
                pid_t first = -1;
                if (::unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) first = ::fork();
                if (first != 0) {
                    const pid_t holder = first > 0 ? first : 0;
                    if (::write(who[1], &holder, sizeof holder) != sizeof holder) _exit(1);
                    if (first > 0) ::waitpid(first, nullptr, 0);
                    _exit(0);
                }
            }
            ProjectHold hold;
            hold.take(folder.string(), kind);
            const char held = 1;
            if (::write(ready[1], &held, 1) != 1) _exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        ::close(who[1]);
        waited = pid = child;
        if (apart) {
            pid_t holder = 0;
            while (::read(who[0], &holder, sizeof holder) < 0 && errno == EINTR) {
            }
            if (holder <= 0) {
                refused = "no right to make namespaces here";
                ::waitpid(child, nullptr, 0);
                waited = pid = -1;
            }
            pid = holder;
        }
        char held = 0;
        while (pid > 0 && ::read(ready[0], &held, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        ::close(who[0]);
    }
    ~Holder() { kill(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(waited, nullptr, 0);
        pid = waited = -1;
    }

    pid_t pid = -1;
    std::string refused;

private:
    pid_t waited = -1;
};

// What a copy whose maker was killed leaves in `folder`: a hold file whose record no lock backs any more.
inline void left_by_killed_copy(const fs::path& folder) {
    fs::create_directories(folder);
    Holder(folder, HoldKind::copy).kill();
}

// An exFAT file system (no links, no chmod) mounted at `at` through FUSE for as long as this lives, as a stick or
// an SD card; `refused` says why the system did not let the test make it.
class ExfatDisk {
public:
    ExfatDisk(const fs::path& image, const fs::path& at) : at(at) {
        fs::create_directories(at);
        const fs::path device_file = image.string() + ".device";
        if (std::system(
                ("truncate -s 16M '" + image.string() + "' && mkfs.exfat '" + image.string() + "' > /dev/null 2>&1")
                    .c_str()) != 0) {
            refused = "no exFAT image can be made here (mkfs.exfat)";
            return;
        }
        if (std::system(
                ("losetup -f --show '" + image.string() + "' > '" + device_file.string() + "' 2> /dev/null").c_str()) !=
            0) {
            refused = "no loop device can be set up here (losetup)";
            return;
        }
        std::ifstream(device_file) >> device;
        if (std::system(("mount.exfat-fuse " + device + " '" + at.string() + "' > /dev/null 2>&1").c_str()) != 0)
            refused = "exfat-fuse cannot mount here";
        else
            mounted = true;
    }
    ~ExfatDisk() {
        if (mounted) (void)std::system(("fusermount -u '" + at.string() + "' > /dev/null 2>&1").c_str());
        if (!device.empty()) (void)std::system(("losetup -d " + device + " > /dev/null 2>&1").c_str());
    }
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    std::string refused;

private:
    fs::path at;
    std::string device;
    bool mounted = false;
};
