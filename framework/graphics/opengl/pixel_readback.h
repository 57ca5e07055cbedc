// Bringing drawn pixels back into main memory: a blocking read of the bound read framebuffer, row flips, and a
// ring of two pixel-pack buffers that delivers each frame one call late without stalling the drawing thread.
// Pixels are RGBA8, rows of exactly width × 4 bytes. GL delivers the bottom row first. Main thread only.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

namespace ostrel {

// Blocking read of (0, 0, width, height) of the bound read framebuffer; rows bottom-up, as GL gives them.
void OGL3_read_pixels(int width, int height, void* pixels);
// Reverses the row order in place with one process-wide scratch row.
void OGL3_flip_rows(unsigned int* pixels, int width, int height);
// Copies row i of `src` to row rows - 1 - i of `dst`; the areas must not overlap.
void OGL3_copy_rows_flipped(unsigned char* dst, unsigned char const* src, int row_bytes, int rows);

struct PboReadRing {
    uint32_t pbo[2] = {0, 0};
    GLsync fence[2] = {nullptr, nullptr};
    int32_t index = 0;  // slot receiving the next read
    int32_t width = 0;
    int32_t height = 0;
    bool primed = false;  // a read was issued since the buffers were made

    PboReadRing() = default;
    PboReadRing(const PboReadRing&) = delete;
    PboReadRing& operator=(const PboReadRing&) = delete;
    ~PboReadRing() { release(); }

    // Makes both buffers exist for this size.
    void ensure(int width, int height);
    // Deletes fences and buffers; the ring is new again.
    void release();
    // Starts the read of the current frame and delivers the one the previous call started into `pixels`
    // (rows reversed when `flip`). The first read at a size is synchronous and delivers the current frame.
    // A previous frame the GPU has not finished is skipped: `pixels` untouched, `skipped_frames` + 1.
    // Returns whether the ring was primed on entry.
    bool read(unsigned char* pixels, int width, int height, bool flip, unsigned int& skipped_frames);
};

}  // namespace ostrel
