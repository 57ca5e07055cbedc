// The folder `from` shown at `at`, read only, through a FUSE file system whose files of one ending answer reads
// only up to a share of the size they declare (tests/support/short_reads_fs.py), for as long as this lives: a
// network or FUSE file system answering short, or a file cut while it is read. `faults` make paths fail as that
// script says ("status:/kick.wav:EIO", "listing:/:1:EIO"); `flags` change how its files answer ("once", "glitch",
// "whole-seconds", comma-separated). `refused` says why the system did not let the test make it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ShortReadsMount {
public:
    ShortReadsMount(const std::filesystem::path& from, const std::filesystem::path& at, double share,
                    const std::string& ending = ".wav", const std::vector<std::string>& faults = {},
                    const std::string& flags = "")
        : at(at) {
        std::filesystem::create_directories(at);
        const char* source = std::getenv("KELVANE_SOURCE_DIR");
        const std::string script = std::string(source ? source : ".") + "/tests/support/short_reads_fs.py";
        std::vector<std::string> words = {"/usr/bin/python3",    script, from.string(), at.string(),
                                          std::to_string(share), ending};
        words.insert(words.end(), faults.begin(), faults.end());
        if (!flags.empty()) words.push_back("flags:" + flags);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) {
            refused = "no pipe for the short-reading file system";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawn(&server, argv[0], &actions, nullptr, argv.data(), environ) != 0) server = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output = ::fdopen(out[0], "r");
        char line[256] = {};
        // The file system says when it is mounted; anything else is why it is not.
        if (server <= 0 || output == nullptr || std::fgets(line, sizeof line, output) == nullptr ||
            std::string(line) != "ready\n")
            refused = std::string("the short-reading file system cannot mount here: ") + line;
    }
    ShortReadsMount(const std::filesystem::path& from, const std::filesystem::path& at, double share,
                    const std::string& ending, const std::string& flags)
        : ShortReadsMount(from, at, share, ending, {}, flags) {}
    ~ShortReadsMount() {
        // A mount whose server is gone goes all the same; one still in use goes once it is not.
        if (server > 0 && std::system(("fusermount -u '" + at.string() + "' > /dev/null 2>&1").c_str()) != 0) {
            kill_server();
            (void)std::system(("fusermount -u -z '" + at.string() + "' > /dev/null 2>&1").c_str());
        }
        if (server > 0 && !gone) ::waitpid(server, nullptr, 0);
        if (output != nullptr) std::fclose(output);
    }
    ShortReadsMount(const ShortReadsMount&) = delete;
    ShortReadsMount& operator=(const ShortReadsMount&) = delete;

    // Ends the server as a dropped connection ends an sshfs or rclone mount: the mount stays, and every look into
    // it fails with "Transport endpoint is not connected" until it is unmounted.
    void kill_server() {
        if (server <= 0 || gone) return;
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        gone = true;
    }

    std::string refused;

private:
    std::filesystem::path at;
    pid_t server = -1;
    bool gone = false;
    std::FILE* output = nullptr;
};
