// How the process hands freed memory back to the system.
#pragma once

// Keeps freed heap memory in the process instead of returning it to the system. The GL driver allocates and
// frees buffers of several megabytes for every large draw; returned to the kernel, they come back as fresh
// pages that fault in and are zeroed on every frame (about 15 µs a page on a virtual machine, a thousand and
// more pages a frame for a thousand entities). Call once, early, on the main thread. False when the allocator
// takes no such settings (a sanitizer's, for one).
bool keep_freed_memory_for_reuse();
