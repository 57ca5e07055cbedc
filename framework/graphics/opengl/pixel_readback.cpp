/*
 * Copies rendered pixels from GL into main memory, either directly with a blocking read or through
 * two pixel-pack buffers used in turn. In the ring, each call starts a read into one slot, sets a
 * fence behind it and takes the previous call's frame from the other slot if its fence has
 * signalled. A change of size rebuilds both buffers and makes the next delivery synchronous.
 * Pack-buffer binding 0 is restored after each use, because glReadPixels treats its pointer as a
 * buffer offset while a pack buffer is bound.
 */
#include "framework/graphics/opengl/pixel_readback.h"

#include <cstring>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

namespace {

// The vector lives for the whole process and keeps its capacity when resized down, so repeated
// flips at one size do not allocate again.
std::vector<uint32_t>& scratch_row() {
    static std::vector<uint32_t> row;
    return row;
}

// Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000 bytes, which no longer fits a
// 32-bit int.
size_t byte_count(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 4; }

}  // namespace

void OGL3_read_pixels(int width, int height, void* pixels) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void OGL3_flip_rows(unsigned int* pixels, int width, int height) {
    std::vector<uint32_t>& row = scratch_row();
    row.resize(static_cast<size_t>(width > 0 ? width : 0));
    if (pixels == nullptr || width < 1) return;
    const size_t bytes = row.size() * sizeof(uint32_t);
    // Swaps rows pairwise from the outside in, and an odd middle row stays where it is: height 5
    // swaps 0 with 4 and 1 with 3 and leaves 2. A height below 2 does nothing.
    for (int i = 0; i < height / 2; ++i) {
        unsigned int* top = pixels + static_cast<size_t>(i) * row.size();
        unsigned int* bottom = pixels + static_cast<size_t>(height - 1 - i) * row.size();
        std::memcpy(row.data(), top, bytes);
        std::memcpy(top, bottom, bytes);
        std::memcpy(bottom, row.data(), bytes);
    }
}

void OGL3_copy_rows_flipped(unsigned char* dst, unsigned char const* src, int row_bytes, int rows) {
    if (rows < 1 || row_bytes < 1) return;
    const size_t length = static_cast<size_t>(row_bytes);
    for (int i = 0; i < rows; ++i) {
        // With 3 rows, source rows 0, 1 and 2 land in rows 2, 1 and 0.
        std::memcpy(dst + static_cast<size_t>(rows - 1 - i) * length, src + static_cast<size_t>(i) * length, length);
    }
}

// Keeps the ring, with its pending frame, while the size is unchanged. Any other size goes through
// `release`, which drops that frame and clears `primed`, so the following read delivers
// synchronously.
void PboReadRing::ensure(int new_width, int new_height) {
    if (pbo[0] != 0 && width == new_width && height == new_height) return;
    release();
    const auto bytes = static_cast<GLsizeiptr>(byte_count(new_width, new_height));
    for (uint32_t& buffer : pbo) {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    width = new_width;
    height = new_height;
}

// Skips null fences and zero names, so a second call, or the destructor of a ring that was never
// used, makes no GL calls.
void PboReadRing::release() {
    for (GLsync& sync : fence) {
        if (sync != nullptr) glDeleteSync(sync);
        sync = nullptr;
    }
    for (uint32_t& buffer : pbo) {
        if (buffer != 0) OGL_delete_buffer(buffer);
        buffer = 0;
    }
    index = 0;
    width = 0;
    height = 0;
    primed = false;
}

bool PboReadRing::read(unsigned char* pixels, int read_width, int read_height, bool flip,
                       unsigned int& skipped_frames) {
    ensure(read_width, read_height);
    // Taken after `ensure`, which may have just rebuilt the ring and cleared the flag.
    const bool was_primed = primed;
    const int cur = index;
    const int prev = 1 - cur;
    const size_t bytes = byte_count(read_width, read_height);

    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo[cur]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, so the copy is
    // queued and the call need not wait for the pixels.
    glReadPixels(0, 0, read_width, read_height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // A fence is still here when this slot's frame was skipped on the previous call; the new read
    // overwrites that frame, so its fence goes too.
    if (fence[cur] != nullptr) glDeleteSync(fence[cur]);
    fence[cur] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);

    bool deliver = true;
    if (was_primed && fence[prev] != nullptr) {
        // The zero timeout only polls. The flush bit makes sure the fence command reaches the GPU,
        // so that it can signal at some point.
        const GLenum state = glClientWaitSync(fence[prev], GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
            ++skipped_frames;
            deliver = false;
        } else {
            glDeleteSync(fence[prev]);
            fence[prev] = nullptr;
        }
    }
    if (deliver && was_primed) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo[prev]);
        const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
        if (mapped != nullptr) {
            const auto* source = static_cast<const unsigned char*>(mapped);
            if (flip) {
                OGL3_copy_rows_flipped(pixels, source, read_width * 4, read_height);
            } else {
                std::memcpy(pixels, source, bytes);
            }
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else if (!was_primed) {
        // First read at this size: deliver now, and seed both buffers so either slot holds a whole frame.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The pack buffer was unbound above, so `pixels` is taken as a memory address here.
        glReadPixels(0, 0, read_width, read_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // Seeded before the flip so that the buffers hold rows in GL order, as a normal read
        // leaves them; the delivery path does its own flip and would otherwise reverse the rows
        // twice.
        for (const uint32_t buffer : pbo) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferSubData(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), pixels);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (flip) OGL3_flip_rows(reinterpret_cast<unsigned int*>(pixels), read_width, read_height);
    }
    primed = true;
    // The slots swap roles: the one just written becomes the previous one on the next call.
    index = prev;
    return was_primed;
}

}  // namespace ostrel
