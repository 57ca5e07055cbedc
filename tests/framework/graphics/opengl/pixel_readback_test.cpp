// Row flips and the pixel-pack ring, against a fake GL whose "framebuffer" the test repaints between reads and
// whose fences signal when the test says so.
#include "framework/graphics/opengl/pixel_readback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "framework/graphics/opengl/gl_state_cache.h"
#include "tests/framework/graphics/opengl/fake_gl.h"

namespace {

using namespace ostrel;

// Checks two row-flip helpers on plain arrays, then drives a PboReadRing whose GL calls land in
// FakeReadback. A ring test paints the framebuffer, calls read() and compares the delivered pixels
// with a known frame. Once the ring is primed, that is the frame painted one call earlier:
// glReadPixels fills the bound buffer, and a later map hands its bytes back if the fence has
// signalled. FakeReadback keeps its state in statics, so the fixture reinstalls it before each
// ring test.
TEST(RowFlips, ReverseRowsExactlyOnce) {
    struct Case {
        int width;
        int height;
        std::vector<unsigned int> in;
        std::vector<unsigned int> out;
    };
    // Pixels are listed row by row: 2 x 2 input with rows {1, 2} and {3, 4} becomes {3, 4}, {1,
    // 2}, keeping the order inside a row. In the 1 x 3 case the middle row must stay put, and a
    // height of 0 must cope with an empty vector.
    const Case cases[] = {
        {2, 1, {1, 2}, {1, 2}},
        {2, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
        {1, 3, {1, 2, 3}, {3, 2, 1}},
        {3, 0, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned int> rows = c.in;
        OGL3_flip_rows(rows.data(), c.width, c.height);
        EXPECT_EQ(rows, c.out) << c.width << " x " << c.height;

        // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
        // Height 0 gets its own check after the loop.
        if (c.in.empty()) continue;
        std::vector<unsigned char> bytes(c.in.size() * 4);
        std::vector<unsigned char> flipped(bytes.size(), 0);
        std::memcpy(bytes.data(), c.in.data(), bytes.size());
        // The copying variant takes its row length in bytes, so a width of 2 pixels is passed as
        // 8.
        OGL3_copy_rows_flipped(flipped.data(), bytes.data(), c.width * 4, c.height);
        std::vector<unsigned int> copied(c.in.size());
        std::memcpy(copied.data(), flipped.data(), flipped.size());
        EXPECT_EQ(copied, c.out) << c.width << " x " << c.height;
    }
    unsigned char untouched[4] = {9, 9, 9, 9};
    const unsigned char source[4] = {1, 2, 3, 4};
    OGL3_copy_rows_flipped(untouched, source, 4, 0);
    EXPECT_EQ(untouched[0], 9);
}

// The fake GL's pixel-pack side: buffers with storage, one framebuffer row per value, fences the test signals.
struct FakeReadback {
    static inline std::vector<uint32_t> framebuffer;  // GL order: bottom row first
    static inline std::map<GLuint, std::vector<unsigned char>> buffers;
    static inline GLuint bound = 0;
    // Names start at 1 because 0 means that no buffer is bound, a distinction glReadPixels below
    // depends on.
    static inline GLuint next_name = 1;
    static inline bool fences_signalled = true;

    // The lambdas capture nothing and reach their state through the static members. The
    // framebuffer keeps its old contents here, so a test has to paint it before reading.
    static void install() {
        fake_gl::install();
        buffers.clear();
        bound = 0;
        next_name = 1;
        fences_signalled = true;
        GLFunctions& gl = gl_functions;
        gl.glGenBuffers = [](GLsizei, GLuint* names) { *names = next_name++; };
        gl.glDeleteBuffers = [](GLsizei, const GLuint* names) { buffers.erase(*names); };
        gl.glBindBuffer = [](GLenum, GLuint name) { bound = name; };
        gl.glBufferData = [](GLenum, GLsizeiptr size, const void*, GLenum) {
            buffers[bound].assign(static_cast<size_t>(size), 0);
        };
        gl.glBufferSubData = [](GLenum, GLintptr, GLsizeiptr size, const void* data) {
            std::memcpy(buffers[bound].data(), data, static_cast<size_t>(size));
        };
        gl.glPixelStorei = [](GLenum, GLint) {};
        // With a buffer bound, the pixels go into it and the pointer argument is ignored; with 0
        // bound, they go straight to the caller. The whole framebuffer is copied whatever size was
        // requested, so a test must paint exactly width * height values.
        gl.glReadPixels = [](GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void* out) {
            void* target = bound != 0 ? buffers[bound].data() : out;
            std::memcpy(target, framebuffer.data(), framebuffer.size() * 4);
        };
        gl.glFenceSync = [](GLenum, GLbitfield) { return reinterpret_cast<GLsync>(uintptr_t{0x100}); };
        gl.glDeleteSync = [](GLsync) {};
        gl.glClientWaitSync = [](GLsync, GLbitfield, GLuint64) -> GLenum {
            return fences_signalled ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
        };
        gl.glMapBufferRange = [](GLenum, GLintptr, GLsizeiptr, GLbitfield) -> void* { return buffers[bound].data(); };
        gl.glUnmapBuffer = [](GLenum) -> GLboolean { return GL_TRUE; };
    }
};

class Ring : public ::testing::Test {
protected:
    void SetUp() override { FakeReadback::install(); }
    // The ring is released while the fake table is still installed, so any GL call it makes lands
    // on a fake rather than on the reset table.
    void TearDown() override {
        ring.release();
        gl_functions = GLFunctions{};
        gl_state_cache = GLStateCache{};
    }
    // A 1 x 2 frame: its bottom row holds `frame`, its top row frame + 100.
    static void show(uint32_t frame) { FakeReadback::framebuffer = {frame, frame + 100}; }
    // What one read delivered, top row first when flipped.
    std::vector<uint32_t> read(bool flip, bool* primed = nullptr) {
        // Starting from zeros lets a test recognise a read that wrote nothing.
        std::vector<uint32_t> out(2, 0);
        const bool result = ring.read(reinterpret_cast<unsigned char*>(out.data()), 1, 2, flip, skipped);
        if (primed != nullptr) *primed = result;
        return out;
    }

    PboReadRing ring;
    unsigned int skipped = 0;
};

TEST_F(Ring, DeliversEachFrameOneCallLateAndCountsSkips) {
    // Starts as true so that the EXPECT_FALSE below proves the first read reported false.
    bool primed = true;
    show(1);
    EXPECT_EQ(read(true, &primed), (std::vector<uint32_t>{101, 1}));  // the first read is synchronous
    EXPECT_FALSE(primed);
    show(2);
    EXPECT_EQ(read(true, &primed), (std::vector<uint32_t>{101, 1}));  // frame 1 again, from the ring
    EXPECT_TRUE(primed);
    show(3);
    EXPECT_EQ(read(false), (std::vector<uint32_t>{2, 102}));  // frame 2, unflipped: GL's order
    EXPECT_EQ(skipped, 0u);

    // The GPU has not finished the previous frame: nothing delivered, one skip counted.
    FakeReadback::fences_signalled = false;
    show(4);
    // Frame 3 is lost here, yet this call still queues frame 4, which is why the next read
    // delivers {104, 4}.
    std::vector<uint32_t> out = read(true);
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(skipped, 1u);
    FakeReadback::fences_signalled = true;
    show(5);
    EXPECT_EQ(read(true), (std::vector<uint32_t>{104, 4}));
    EXPECT_EQ(ring.index, 1);
}

// Two reads at 1 x 2 prime the ring; the change to 2 x 2 must then return false and deliver the
// current frame, not a leftover of the old size.
TEST_F(Ring, ANewSizeReadsSynchronouslyAgain) {
    bool primed = false;
    show(1);
    read(true);
    show(2);
    read(true, &primed);
    EXPECT_TRUE(primed);
    FakeReadback::framebuffer = {7, 8, 9, 10};
    std::vector<uint32_t> out(4, 0);
    EXPECT_FALSE(ring.read(reinterpret_cast<unsigned char*>(out.data()), 2, 2, true, skipped));
    EXPECT_EQ(out, (std::vector<uint32_t>{9, 10, 7, 8}));
}

}  // namespace
