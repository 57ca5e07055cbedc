#include "framework/graphics/opengl/stream_buffer.h"

#include <algorithm>
#include <limits>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

StreamBuffer::StreamBuffer(uint32_t target_, uint32_t element_size_, uint64_t max_bytes_)
    : target(target_), element_size(element_size_), max_bytes(max_bytes_) {}

StreamBuffer::~StreamBuffer() {
    drop_fences();
    if (buffer != 0) OGL_delete_buffer(buffer);
    buffer = 0;
}

void StreamBuffer::generate() {
    if (buffer != 0) OGL_delete_buffer(buffer);
    buffer = 0;
    glGenBuffers(1, &buffer);
}

void StreamBuffer::bind() const {
    if (target == GL_ARRAY_BUFFER) {
        OGL_bind_array_buffer(buffer);
    } else if (target == GL_UNIFORM_BUFFER) {
        OGL_bind_uniform_buffer(buffer);
    } else {
        glBindBuffer(target, buffer);
    }
}

void StreamBuffer::drop_fences() {
    for (const FenceRange& f : fences) {
        if (f.sync != nullptr) glDeleteSync(static_cast<GLsync>(f.sync));
    }
    fences.clear();
}

void StreamBuffer::specify_store(uint64_t bytes) {
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    byte_size = bytes;
}

void StreamBuffer::allocate(uint32_t n) {
    drop_fences();
    capacity = n;
    cursor = 0;
    bind();
    // 64 bits: a large element size times a large count must not wrap into a small store.
    specify_store(static_cast<uint64_t>(n) * element_size);
}

void* StreamBuffer::map(uint32_t count, uint32_t& first) {
    bind();
    mapped = false;
    const uint64_t limit = element_size == 0 ? 0 : max_bytes / element_size;
    const bool limited = max_bytes >= element_size && element_size != 0;
    if (limited && limit < count) {
        // Larger than the cap allows: a store of exactly this request, written through staging, unfenced.
        drop_fences();
        capacity = 0;
        specify_store(static_cast<uint64_t>(count) * element_size);
        first = 0;
        pending_first = 0;
        pending_count = count;
    } else {
        uint64_t wanted = static_cast<uint64_t>(growth_factor) * count;
        if (limited) wanted = std::min(wanted, limit);
        wanted = std::min<uint64_t>(wanted, std::numeric_limits<uint32_t>::max());
        if (capacity < wanted) allocate(static_cast<uint32_t>(wanted));
        if (static_cast<uint64_t>(cursor) + count > capacity) cursor = 0;
        wait_range(cursor, cursor + count);
        first = cursor;
        pending_first = first;
        pending_count = count;
        void* pointer = glMapBufferRange(target, static_cast<GLintptr>(static_cast<uint64_t>(first) * element_size),
                                         static_cast<GLsizeiptr>(static_cast<uint64_t>(count) * element_size),
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (pointer != nullptr) {
            mapped = true;
            return pointer;
        }
    }
    staging.assign(static_cast<size_t>(static_cast<uint64_t>(count) * element_size), 0);
    return staging.data();
}

void StreamBuffer::commit() {
    if (mapped) {
        glUnmapBuffer(target);
        mapped = false;
    } else if (pending_count > 0) {
        glBufferSubData(target, static_cast<GLintptr>(static_cast<uint64_t>(pending_first) * element_size),
                        static_cast<GLsizeiptr>(static_cast<uint64_t>(pending_count) * element_size), staging.data());
    }
}

void StreamBuffer::fence() {
    if (pending_count > 0 && capacity > 0) {
        GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        fences.push_back({sync, pending_first, pending_first + pending_count});
        cursor = pending_first + pending_count;
    }
    pending_count = 0;
}

void StreamBuffer::wait_range(uint32_t begin, uint32_t end) {
    for (auto it = fences.begin(); it != fences.end();) {
        if (!(it->begin < end && begin < it->end)) {
            ++it;
            continue;
        }
        GLsync sync = static_cast<GLsync>(it->sync);
        if (sync != nullptr) {
            // Poll first; only a range still in flight costs a real wait. A failed wait counts as finished.
            if (glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
                glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            }
            glDeleteSync(sync);
        }
        it = fences.erase(it);
    }
}

}  // namespace ostrel
