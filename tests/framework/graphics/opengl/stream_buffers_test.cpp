// The streaming ring and the vertex buffer against the recording GL table: store sizes, where writes land,
// fences and waits, the fallbacks, and when the vertex buffer reallocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/stream_buffer.h"
#include "framework/graphics/opengl/vertex_buffer.h"
#include "tests/framework/graphics/opengl/fake_gl.h"
#include "tests/framework/graphics/opengl/log_capture.h"

namespace {

using namespace ostrel;
using Counters = StreamBuffer::Counters;

// What the buffer fakes answer: mapping can be refused, and each sync object names which wait answers
// GL_TIMEOUT_EXPIRED first.
struct BufferFakes {
    static inline bool map_fails = false;
    static inline GLuint next_name = 1;
    static inline GLenum first_wait_answer = GL_ALREADY_SIGNALED;
    static inline std::vector<uint8_t> mapped;

    static void install() {
        fake_gl::install();
        map_fails = false;
        next_name = 1;
        first_wait_answer = GL_ALREADY_SIGNALED;
        GLFunctions& gl = gl_functions;
        gl.glGenBuffers = [](GLsizei, GLuint* out) { *out = next_name++; };
        gl.glGenVertexArrays = [](GLsizei, GLuint* out) { *out = next_name++; };
        gl.glBufferData = [](GLenum t, GLsizeiptr size, const void* data, GLenum usage) {
            fake_gl::record("glBufferData", t, static_cast<long long>(size), data == nullptr ? "null" : "data", usage);
        };
        gl.glBufferSubData = [](GLenum t, GLintptr offset, GLsizeiptr size, const void*) {
            fake_gl::record("glBufferSubData", t, static_cast<long long>(offset), static_cast<long long>(size));
        };
        gl.glMapBufferRange = [](GLenum t, GLintptr offset, GLsizeiptr size, GLbitfield) -> void* {
            fake_gl::record("glMapBufferRange", t, static_cast<long long>(offset), static_cast<long long>(size));
            if (map_fails) return nullptr;
            // Huge ranges are never written by these tests; they only check sizes.
            static uint8_t untouched[64];
            if (size > (1 << 20)) return untouched;
            mapped.assign(static_cast<size_t>(size), 0);
            return mapped.data();
        };
        gl.glUnmapBuffer = [](GLenum t) -> GLboolean {
            fake_gl::record("glUnmapBuffer", t);
            return GL_TRUE;
        };
        gl.glFenceSync = [](GLenum, GLbitfield) -> GLsync {
            fake_gl::record("glFenceSync");
            return reinterpret_cast<GLsync>(static_cast<uintptr_t>(next_name++));
        };
        gl.glClientWaitSync = [](GLsync s, GLbitfield, GLuint64 timeout) -> GLenum {
            fake_gl::record("glClientWaitSync", reinterpret_cast<uintptr_t>(s), timeout == 0 ? "poll" : "block");
            return timeout == 0 ? first_wait_answer : GL_CONDITION_SATISFIED;
        };
        gl.glDeleteSync = [](GLsync s) { fake_gl::record("glDeleteSync", reinterpret_cast<uintptr_t>(s)); };
        gl.glVertexAttribPointer = [](GLuint i, GLint n, GLenum, GLboolean, GLsizei stride, const void* offset) {
            fake_gl::record("glVertexAttribPointer", i, n, stride, reinterpret_cast<uintptr_t>(offset));
        };
        gl.glVertexAttribIPointer = [](GLuint i, GLint n, GLenum, GLsizei stride, const void* offset) {
            fake_gl::record("glVertexAttribIPointer", i, n, stride, reinterpret_cast<uintptr_t>(offset));
        };
        gl.glEnableVertexAttribArray = [](GLuint i) { fake_gl::record("glEnableVertexAttribArray", i); };
        gl.glDisableVertexAttribArray = [](GLuint i) { fake_gl::record("glDisableVertexAttribArray", i); };
        gl.glDrawArrays = [](GLenum mode, GLint first, GLsizei n) { fake_gl::record("glDrawArrays", mode, first, n); };
        fake_gl::strings()[GL_VERSION] = "4.5 (Core Profile) Mesa";
        gl_state_cache.invalidate();
    }
};

class Stream : public ::testing::Test {
protected:
    void SetUp() override { BufferFakes::install(); }
    void TearDown() override { gl_functions = GLFunctions{}; }
    // Readies a stream as the renderer does, with an empty store.
    static void prepare(StreamBuffer& s) {
        s.generate();
        s.allocate(0);
        fake_gl::calls().clear();
    }
};

// One flush of `count` elements, as the renderer writes it.
void write(StreamBuffer& s, uint32_t count) {
    uint32_t first = 0;
    s.map(count, first);
    s.commit();
    s.fence();
}

TEST_F(Stream, GrowsToTwiceTheRequestAndWritesBehindTheLastRange) {
    StreamBuffer s(GL_ARRAY_BUFFER, 64, 268435456);
    s.min_bytes = 0;
    prepare(s);
    uint32_t first = 99;
    ASSERT_NE(s.map(100, first), nullptr);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(s.capacity, 200u);
    EXPECT_EQ(s.byte_size, 200u * 64u);
    s.commit();
    s.fence();
    s.map(100, first);
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(fake_gl::count("glBufferData 34962 12800"), 1u);
    EXPECT_EQ(fake_gl::count("glMapBufferRange 34962 6400 6400"), 1u);
    EXPECT_EQ(fake_gl::count("glClientWaitSync"), 0u);
}

// How often the store is re-specified (each costs a driver allocation, on llvmpipe a clear of the whole store)
// for sequences of flush sizes. A steady or slowly growing frame must not re-specify; a request above the cap
// gets a store of its own size once, mapped like any other.
TEST_F(Stream, StoreIsSizedForTheRequestsAndKept) {
    struct Case {
        const char* name;
        uint64_t max_elements;  // 0: no cap
        uint64_t min_elements;
        std::vector<std::pair<uint32_t, int>> flushes;  // size, repeats
        uint32_t specifications;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"steady", 0, 0, {{100, 30}}, 1, 200},
        {"a few percent more each frame", 0, 0, {{100, 1}, {104, 1}, {110, 1}, {125, 1}, {133, 3}}, 1, 200},
        {"a third more", 0, 0, {{100, 2}, {134, 2}}, 2, 268},
        {"capped", 1000, 0, {{600, 10}}, 1, 1000},
        {"one request above the cap", 1000, 0, {{1500, 10}}, 1, 1500},
        {"small flushes get the least store", 0, 4096, {{10, 30}}, 1, 4096},
        {"a burst is given back", 0, 0, {{1000, 1}, {10, 45}}, 2, 20},
    };
    for (const Case& c : cases) {
        StreamBuffer s(GL_ARRAY_BUFFER, 64, c.max_elements * 64);
        s.min_bytes = c.min_elements * 64;
        s.shrink_window = 20;
        prepare(s);
        const Counters before = s.counters;
        for (const auto& [size, repeats] : c.flushes) {
            for (int i = 0; i < repeats; ++i) write(s, size);
        }
        EXPECT_EQ(s.counters.specifications - before.specifications, c.specifications) << c.name;
        EXPECT_EQ(fake_gl::count("glBufferData"), c.specifications) << c.name;
        EXPECT_EQ(s.capacity, c.capacity) << c.name;
        EXPECT_EQ(s.byte_size, uint64_t{c.capacity} * 64) << c.name;
        EXPECT_EQ(fake_gl::count("glBufferSubData"), 0u) << c.name;  // always mapped, never staged
        EXPECT_EQ(s.counters.blocking_waits, 0u) << c.name;
    }
}

TEST_F(Stream, WrapReusesAFinishedStartAndOrphansABusyOne) {
    for (const bool busy : {false, true}) {
        StreamBuffer s(GL_ARRAY_BUFFER, 64, 268435456);
        s.min_bytes = 0;
        prepare(s);
        write(s, 100);
        write(s, 100);  // the whole store
        ASSERT_EQ(s.fences.size(), 2u);
        fake_gl::calls().clear();
        BufferFakes::first_wait_answer = busy ? GL_TIMEOUT_EXPIRED : GL_ALREADY_SIGNALED;
        uint32_t first = 99;
        s.map(60, first);  // 200 + 60 > 200
        EXPECT_EQ(first, 0u) << busy;
        EXPECT_EQ(fake_gl::count("glClientWaitSync 1 block"), 0u) << busy;  // never stalls
        EXPECT_EQ(s.counters.blocking_waits, 0u);
        EXPECT_EQ(fake_gl::count("glBufferData 34962 12800"), busy ? 1u : 0u) << busy;
        EXPECT_EQ(s.counters.orphanings, busy ? 1u : 0u);
        // Finished: only the range [0, 100) under the write is retired. Busy: the new store has no fences.
        EXPECT_EQ(s.fences.size(), busy ? 0u : 1u) << busy;
        EXPECT_EQ(fake_gl::calls().back(), "glMapBufferRange 34962 0 3840");
    }
}

// A flush drawn in pieces goes round the ring more than once. Only its first wrap onto a range the GPU still
// reads orphans the store; the later ones wait for the range, so that the driver keeps one orphaned copy a flush,
// not one a piece. The next flush may orphan again.
TEST_F(Stream, AFlushOrphansABusyStoreOnceAndThenWaits) {
    StreamBuffer s(GL_ARRAY_BUFFER, 64, 200 * 64);
    s.min_bytes = 0;
    prepare(s);
    BufferFakes::first_wait_answer = GL_TIMEOUT_EXPIRED;  // every range still read
    for (int piece = 0; piece < 6; ++piece) write(s, 100);
    EXPECT_EQ(s.counters.orphanings, 1u);
    EXPECT_EQ(s.counters.blocking_waits, 2u);
    EXPECT_EQ(fake_gl::count("glBufferData 34962 12800"), 2u);  // the store, and its one orphan
    EXPECT_EQ(fake_gl::count("glBufferData"), 2u);
    s.begin_flush();
    write(s, 100);
    EXPECT_EQ(s.counters.orphanings, 2u);
    EXPECT_EQ(s.byte_size, 200u * 64u);
}

// What one map may ask for: half the ceiling, so that the piece written and the one the GPU reads fit.
TEST_F(Stream, RequestsAreLimitedToHalfTheCeiling) {
    struct Case {
        uint32_t element_size;
        uint64_t max_bytes;
        uint32_t limit;
    };
    const Case cases[] = {
        {64, 200 * 64, 100},
        {64, 201 * 64 + 63, 100},
        {64, 64, 1},  // one element under the ceiling: still one a map
        {64, 0, UINT32_MAX},
        {64, 63, UINT32_MAX},  // below one element: no ceiling, as the store's own sizing takes it
        {16384, uint64_t{4} << 20, 128},
    };
    for (const Case& c : cases) {
        StreamBuffer s(GL_ARRAY_BUFFER, c.element_size, c.max_bytes);
        EXPECT_EQ(s.request_limit(), c.limit) << c.element_size << " " << c.max_bytes;
        if (c.limit == UINT32_MAX) continue;
        EXPECT_LE(uint64_t{s.store_for(c.limit)} * c.element_size, std::max<uint64_t>(c.max_bytes, c.element_size));
    }
}

TEST_F(Stream, RefusedMappingStillDeliversTheData) {
    StreamBuffer s(GL_ARRAY_BUFFER, 64, 268435456);
    prepare(s);
    BufferFakes::map_fails = true;
    uint32_t first = 0;
    s.map(10, first);
    s.commit();
    s.fence();
    s.map(10, first);
    s.commit();
    EXPECT_EQ(fake_gl::calls().back(), "glBufferSubData 34962 640 640");
}

// Sizes in 64 bits: a large element times a large count must not wrap into a small store.
TEST_F(Stream, TransformStreamGrowsWithoutLimitAndIn64Bits) {
    StreamBuffer s(GL_UNIFORM_BUFFER, 16384);
    s.generate();
    s.allocate(4);
    uint32_t first = 0;
    s.map(40000, first);
    EXPECT_EQ(s.capacity, 80000u);
    EXPECT_EQ(s.byte_size, uint64_t{80000} * 16384);
    EXPECT_EQ(fake_gl::count("glBufferData 35345 1310720000"), 1u);
    StreamBuffer huge(GL_ARRAY_BUFFER, 96);
    huge.generate();
    huge.map(1u << 31, first);  // 2 × 2^31 elements do not fit 32 bits: clamped, still covering the request
    EXPECT_GE(huge.capacity, 1u << 31);
    EXPECT_EQ(huge.byte_size, uint64_t{huge.capacity} * 96);
}

class VertexBufferFake : public Stream {
protected:
    static VertexBuffer filled(size_t n) {
        VertexBuffer b;
        b.add_vertices(std::vector<Vertex>(n));
        return b;
    }
    static void refill(VertexBuffer& b, size_t n) {
        b.clear();
        b.add_vertices(std::vector<Vertex>(n));
    }
};

TEST_F(VertexBufferFake, FirstUploadSendsOnlyTheListIntoAStoreWithSlack) {
    VertexBuffer b = filled(100);
    b.update();
    // The store is specified without data: the list holds 100 vertices, not 100 + 16,384.
    EXPECT_EQ(fake_gl::count("glBufferData 34962 1054976 null"), 1u);
    EXPECT_EQ(fake_gl::count("glBufferSubData 34962 0 6400"), 1u);
    EXPECT_EQ(b.gpu_capacity, 16484);
    EXPECT_EQ(fake_gl::count("glVertexAttribIPointer 4 1 64 60"), 1u);
    EXPECT_EQ(fake_gl::count("glVertexAttribIPointer 5 1 64 62"), 1u);
    EXPECT_EQ(fake_gl::count("glVertexAttribPointer 3 3 64 48"), 1u);
}

TEST_F(VertexBufferFake, ReallocatesOnlyBeyondTheSlack) {
    struct Step {
        size_t n;
        bool reallocates;
        int32_t capacity;
    };
    const size_t n = 1000;
    const Step steps[] = {
        {n, true, 1000 + 16384},          {n + 16384, false, 1000 + 16384}, {n + 16385, true, 1000 + 32769},
        {n + 16384, false, 1000 + 32769},                           // one vertex fewer: written in place, no thrash
        {n + 1, false, 1000 + 32769},     {n, true, 1000 + 16384},  // more than two slacks would stay empty: shrinks
        {n - 1, false, 1000 + 16384},
    };
    VertexBuffer b;
    for (const Step& s : steps) {
        refill(b, s.n);
        fake_gl::calls().clear();
        b.update();
        EXPECT_EQ(fake_gl::count("glBufferData"), s.reallocates ? 1u : 0u) << s.n;
        EXPECT_EQ(fake_gl::count("glBufferSubData"), 1u) << s.n;
        EXPECT_EQ(b.gpu_capacity, s.capacity) << s.n;
    }
    EXPECT_EQ(fake_gl::count("glVertexAttribPointer"), 0u);  // set up once, with the first store
}

TEST_F(VertexBufferFake, EmptyBufferMakesNamesButDrawsNothing) {
    uint64_t generation = 0;
    draw_generation_counter = &generation;
    VertexBuffer b;
    b.draw();
    EXPECT_TRUE(b.initialized);
    EXPECT_NE(b.vbo, 0u);
    EXPECT_EQ(fake_gl::count("glDrawArrays"), 0u);
    EXPECT_EQ(generation, 0u);
    b.add_vertex(Vertex{});
    b.set_shape(GL_LINES, false);
    b.draw();
    EXPECT_EQ(fake_gl::count("glDrawArrays 1 0 1"), 1u);
    EXPECT_EQ(generation, 1u);
    b.set_shape(TRIANGLES, true);
    EXPECT_EQ(b.draw_mode, static_cast<int32_t>(GL_TRIANGLES));
    b.clear();
    fake_gl::calls().clear();
    b.draw();
    EXPECT_TRUE(fake_gl::calls().empty());
    draw_generation_counter = nullptr;
}

// Destruction and move assignment may happen without a context (or on another thread): the names wait in a
// queue until the drawing thread deletes them.
TEST_F(VertexBufferFake, NamesAreQueuedAndDeletedOnTheDrawingThread) {
    VertexBuffer::delete_queued_gl_objects();
    fake_gl::calls().clear();
    const size_t before = VertexBuffer::queued_gl_objects();
    {
        VertexBuffer a = filled(3);
        a.transparent = true;
        a.update();
        const uint32_t vbo = a.vbo;
        VertexBuffer moved(std::move(a));
        EXPECT_EQ(moved.vbo, vbo);
        EXPECT_TRUE(moved.transparent);
        EXPECT_EQ(a.vbo, 0u);
        EXPECT_TRUE(a.vertices.empty());
        fake_gl::calls().clear();
        a.draw();  // moved-from: nothing to draw
        EXPECT_EQ(fake_gl::count("glDrawArrays"), 0u);
        VertexBuffer other = filled(2);
        other.update();
        other = std::move(moved);  // other's own names go to the queue
        EXPECT_EQ(other.vbo, vbo);
        EXPECT_EQ(VertexBuffer::queued_gl_objects(), before + 2);
        fake_gl::calls().clear();
    }
    EXPECT_EQ(fake_gl::count("glDeleteBuffers"), 0u);
    EXPECT_EQ(VertexBuffer::queued_gl_objects(), before + 6);  // the moved-from one made fresh names
    VertexBuffer::delete_queued_gl_objects();
    EXPECT_EQ(fake_gl::count("glDeleteBuffers"), 3u);
    EXPECT_EQ(fake_gl::count("glDeleteVertexArrays"), 3u);
    EXPECT_EQ(VertexBuffer::queued_gl_objects(), 0u);
}

TEST_F(VertexBufferFake, FailedNamesAreReportedAndRetried) {
    LogCapture log;
    gl_functions.glGenBuffers = [](GLsizei, GLuint* out) { *out = 0; };
    VertexBuffer b = filled(3);
    b.draw();
    EXPECT_FALSE(b.initialized);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Failed to generate VBO"), std::string::npos);
    gl_functions.glGenBuffers = [](GLsizei, GLuint* out) { *out = 77; };
    b.draw();
    EXPECT_TRUE(b.initialized);
    EXPECT_EQ(fake_gl::count("glDrawArrays 4 0 3"), 1u);
}

}  // namespace
