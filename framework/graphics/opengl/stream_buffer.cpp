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
    ++counters.specifications;
    counters.specified_bytes += bytes;
}

void StreamBuffer::allocate(uint32_t n) {
    drop_fences();
    capacity = n;
    cursor = 0;
    bind();
    // 64 bits: a large element size times a large count must not wrap into a small store.
    specify_store(static_cast<uint64_t>(n) * element_size);
}

uint32_t StreamBuffer::store_for(uint32_t count) const {
    if (element_size == 0) return count;
    uint64_t wanted = std::max<uint64_t>(static_cast<uint64_t>(growth_factor) * count, min_bytes / element_size);
    if (max_bytes >= element_size) wanted = std::min<uint64_t>(wanted, max_bytes / element_size);
    wanted = std::max<uint64_t>(wanted, count);
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, std::numeric_limits<uint32_t>::max()));
}

uint32_t StreamBuffer::request_limit() const {
    if (element_size == 0 || max_bytes < element_size) return std::numeric_limits<uint32_t>::max();
    const uint64_t ceiling = max_bytes / element_size;
    const uint64_t limit = ceiling / std::max<uint32_t>(growth_factor, 1);
    return static_cast<uint32_t>(std::clamp<uint64_t>(limit, 1, std::numeric_limits<uint32_t>::max()));
}

void StreamBuffer::fit_store(uint32_t count) {
    window_peak = std::max(window_peak, count);
    ++window_maps;
    const uint32_t wanted = store_for(count);
    // Room for one and a half requests, or all the cap allows: a frame a few percent larger than the last
    // must not re-specify.
    if (capacity < std::min<uint64_t>(uint64_t{count} + count / 2, wanted)) {
        allocate(wanted);
        return;
    }
    if (window_maps < shrink_window) return;
    const uint32_t fitting = store_for(window_peak);
    window_maps = 0;
    window_peak = 0;
    if (capacity / 2 > fitting) allocate(fitting);
}

bool StreamBuffer::range_finished(uint32_t begin, uint32_t end) const {
    for (const FenceRange& f : fences) {
        if (f.sync == nullptr || !(f.begin < end && begin < f.end)) continue;
        const GLenum state = glClientWaitSync(static_cast<GLsync>(f.sync), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (state == GL_TIMEOUT_EXPIRED) return false;
    }
    return true;
}

void* StreamBuffer::map(uint32_t count, uint32_t& first) {
    bind();
    mapped = false;
    fit_store(count);
    if (static_cast<uint64_t>(cursor) + count > capacity) {
        cursor = 0;
        // The GPU may still read the start: a fresh store costs less than stalling until it is done. Once a
        // flush: the next wraps of a frame drawn in pieces wait below, so the driver holds one copy, not one a
        // piece.
        if (may_orphan && !range_finished(0, count)) {
            allocate(capacity);
            ++counters.orphanings;
            may_orphan = false;
        }
    }
    wait_range(cursor, cursor + count);
    first = cursor;
    pending_first = first;
    pending_count = count;
    const uint64_t bytes = static_cast<uint64_t>(count) * element_size;
    counters.mapped_bytes += bytes;
    void* pointer = glMapBufferRange(target, static_cast<GLintptr>(static_cast<uint64_t>(first) * element_size),
                                     static_cast<GLsizeiptr>(bytes),
                                     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (pointer != nullptr) {
        mapped = true;
        return pointer;
    }
    // The writer fills every element it asked for: no clearing.
    if (staging.size() < bytes) staging.resize(static_cast<size_t>(bytes));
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
    if (pending_count > 0) {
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
                ++counters.blocking_waits;
            }
            glDeleteSync(sync);
        }
        it = fences.erase(it);
    }
}

}  // namespace ostrel
