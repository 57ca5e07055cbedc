// Runs code that ends the process (help, run modes) in a forked child and collects what it wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct ChildOutcome {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh empty folder below the system's temporary folder.
inline std::string make_temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-cli-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// Runs body in a child whose standard output and error go to files; a body that returns ends the
// child with status 99.
inline ChildOutcome run_in_child(const std::function<void()>& body) {
    const std::string folder = make_temp_folder();
    const std::string out_path = folder + "/out", err_path = folder + "/err";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) _exit(98);
        body();
        std::fflush(nullptr);
        _exit(99);
    }
    ChildOutcome outcome;
    int wait_status = 0;
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
        outcome.status = WEXITSTATUS(wait_status);
    }
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    std::filesystem::remove_all(folder);
    return outcome;
}
