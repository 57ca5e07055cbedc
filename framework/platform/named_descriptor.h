// Paths that name an open descriptor of this process rather than a file by a name of its own: /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, and any other spelling or link that leads to one. Followed to the end,
// such a path reaches the file behind the descriptor (a log the shell opened to append, a pipe): that file is the
// stream's, and what is written there goes into the stream as it stands.
#pragma once

#include <string>

namespace ostrel::backend {

// The descriptor number `path` names, whether or not it is open; -1 when it names none. The folder of
// descriptors is known by device and inode (/proc/self/fd, /proc/<this process>/fd, /dev/fd and
// /proc/thread-self/fd are one), and the links on the way are followed one at a time as the system would.
int named_descriptor(const std::string& path);

}  // namespace ostrel::backend
