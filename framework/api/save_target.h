// Where a framework saver puts its bytes. A path that names a descriptor of this process (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, a link to one: backend::named_descriptor) is a stream, and a save writes into it where it stands:
// a log the shell opened to append keeps what it held, a pipe gets the bytes, and the file behind the descriptor is
// never truncated, replaced or renamed. Any other path is a file, written as its saver always wrote files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ostrel {

// The descriptor a save to `path` writes into, or -1 when `path` names a file. A descriptor that is not open is
// returned too: the save fails with EBADF rather than writing some file of that name.
int saved_stream(const std::string& path);

// Writes all of `bytes` to `fd`, again after a short write; 0 or the errno of the failure.
int write_all_bytes(int fd, std::string_view bytes);

// write_all_bytes into the stream `fd` where it stands, after what this process's stdio buffers still hold for it.
int write_into_stream(int fd, std::string_view bytes);

// What a saver that writes through stdio opens for `path`: the stream it names, on a descriptor of its own (fclose
// leaves the stream open), or else the file as std::fopen opens it with "wb" ("ab" when appending). Null with errno
// set when it cannot be opened.
std::FILE* open_saved_file(const std::string& path, bool append = false);

}  // namespace ostrel
