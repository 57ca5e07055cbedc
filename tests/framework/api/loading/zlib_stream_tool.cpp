// Compresses standard input with `zlib_compress` at the level given as the argument and writes the stream to
// standard output, so a script can inflate it with Python's zlib.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/api/zlib_stream.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    int size = 0;
    unsigned char* stream =
        ostrel::zlib_compress(data.data(), static_cast<int>(data.size()), &size, std::atoi(argv[1]));
    if (stream == nullptr) return 1;
    std::fwrite(stream, 1, static_cast<size_t>(size), stdout);
    std::free(stream);
    return 0;
}
