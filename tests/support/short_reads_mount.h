// The folder `from` shown at `at`, read only, through a FUSE file system whose files of one ending answer reads
// only up to a share of the size they declare (tests/support/short_reads_fs.py), for as long as this lives: a
// network or FUSE file system answering short, or a file cut while it is read. `flags` are the server's ("once",
// "glitch", "whole-seconds"). `refused` says why the system did not let the test make it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class ShortReadsMount {
public:
    ShortReadsMount(const std::filesystem::path& from, const std::filesystem::path& at, double share,
                    const std::string& ending = ".wav", const std::string& flags = "")
        : at(at) {
        std::filesystem::create_directories(at);
        const char* source = std::getenv("KELVANE_SOURCE_DIR");
        const std::string script = std::string(source ? source : ".") + "/tests/support/short_reads_fs.py";
        const std::string command = "/usr/bin/python3 '" + script + "' '" + from.string() + "' '" + at.string() + "' " +
                                    std::to_string(share) + " '" + ending + "' '" + flags + "' 2>&1";
        server = ::popen(command.c_str(), "r");
        char line[256] = {};
        // The file system says when it is mounted; anything else is why it is not.
        if (server == nullptr || std::fgets(line, sizeof line, server) == nullptr || std::string(line) != "ready\n")
            refused = std::string("the short-reading file system cannot mount here: ") + line;
    }
    ~ShortReadsMount() {
        if (server == nullptr) return;
        (void)std::system(("fusermount -u '" + at.string() + "' > /dev/null 2>&1").c_str());
        ::pclose(server);
    }
    ShortReadsMount(const ShortReadsMount&) = delete;
    ShortReadsMount& operator=(const ShortReadsMount&) = delete;

    std::string refused;

private:
    std::filesystem::path at;
    std::FILE* server = nullptr;
};
