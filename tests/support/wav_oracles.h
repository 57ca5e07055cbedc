// Outside readers of the WAV files the program writes: what sox says while it decodes a file, and what
// scipy.io.wavfile reads from it. (Python's own wave module reads integer PCM only, not 32-bit float.)
#pragma once

#include <cstdio>
#include <string>

// Standard output of a shell command, trailing line ends removed.
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Every warning sox prints while it reads the whole file; empty for a file it takes as it is.
inline std::string sox_complaints(const std::string& path) { return command_output("sox -V2 '" + path + "' -n 2>&1"); }

// "rate frames channels dtype" as scipy reads the file, with its warnings made errors; else the error.
inline std::string scipy_reading(const std::string& path) {
    return command_output(
        "/usr/bin/python3 -W error -c 'import sys, scipy.io.wavfile as w; r, d = w.read(sys.argv[1]); "
        "print(r, d.shape[0], d.shape[1] if d.ndim > 1 else 1, d.dtype)' '" +
        path + "' 2>&1 | tail -n 1");
}
