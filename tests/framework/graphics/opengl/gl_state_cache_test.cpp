// The GL state cache against a recording GL table: which calls reach GL and which are known to be redundant.
#include "framework/graphics/opengl/gl_state_cache.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/framework/graphics/opengl/fake_gl.h"

namespace {

using namespace ostrel;

// Drives the OGL_ wrappers with a fake GL function table underneath and compares the calls that
// table recorded with the calls the cache should have let through. The wrappers, the cache and the
// fake share global state, so this fixture installs the fake and empties the cache before a test,
// and clears both again after it. Two parameterised suites derive from it: one runs the same set,
// repeat and invalidate sequence over a table of cached values, the other checks deletions. The
// exact counts need a recording that starts empty and a cache that knows nothing.
class GLCache : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gl::install();
        gl_state_cache = GLStateCache{};
    }
    // The emptied function table keeps later code from calling into the fake, and the emptied
    // cache keeps values recorded against the fake from making a later wrapper skip a call that is
    // needed.
    void TearDown() override {
        gl_functions = GLFunctions{};
        gl_state_cache = GLStateCache{};
    }
};

// One cached operation: `set` twice issues one call; a different value (`other`) is issued again.
struct CachedSet {
    // GoogleTest finds this by argument-dependent lookup and prints the label; otherwise a
    // parameter shows up as a dump of its bytes.
    friend void PrintTo(const CachedSet& c, std::ostream* os) { *os << c.label; }
    const char* label;
    std::function<void()> set;
    std::function<void()> other;
};

class CachedSets : public GLCache, public ::testing::WithParamInterface<CachedSet> {};

// The recorded total goes 1, 1, 2, 2, 3: the repeats add nothing, the changed value adds one, and
// after the invalidation even the value set last is issued again.
TEST_P(CachedSets, RepeatIsSkippedUntilTheValueChangesOrTheCacheIsInvalidated) {
    const CachedSet& c = GetParam();
    // A reference to the live recording, so size() below grows with the calls and needs no new
    // lookup.
    const std::vector<std::string>& issued = fake_gl::calls();
    c.set();
    c.set();
    EXPECT_EQ(issued.size(), 1u);
    c.other();
    EXPECT_EQ(issued.size(), 2u);
    c.other();
    EXPECT_EQ(issued.size(), 2u);
    gl_state_cache.invalidate();
    c.other();
    EXPECT_EQ(issued.size(), 3u);
}

// Both lambdas of a row have to reach the same cache entry with different values and issue exactly
// one GL call, or the shared counts do not hold. Several rows differ in a single late argument,
// such as the viewport height 32 against 33 or the block offset 256 against 512, so a comparison
// that ignored that argument would fail. The label also becomes the test name, so it must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, CachedSets,
    ::testing::Values(
        CachedSet{"blend", [] { OGL_set_blend(true); }, [] { OGL_set_blend(false); }},
        CachedSet{"depth_test", [] { OGL_set_depth_test(true); }, [] { OGL_set_depth_test(false); }},
        CachedSet{"cull_face", [] { OGL_set_cull_face(false); }, [] { OGL_set_cull_face(true); }},
        CachedSet{"cull_face_mode", [] { OGL_cull_face_mode(GL_BACK); }, [] { OGL_cull_face_mode(GL_FRONT); }},
        CachedSet{"blend_func", [] { OGL_blend_func(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO); },
                  [] { OGL_blend_func(GL_ONE, GL_ZERO, GL_ONE, GL_ONE); }},
        CachedSet{"blend_equation", [] { OGL_blend_equation(GL_FUNC_ADD, GL_FUNC_ADD); },
                  [] { OGL_blend_equation(GL_FUNC_ADD, GL_MAX); }},
        CachedSet{"depth_mask", [] { OGL_depth_mask(true); }, [] { OGL_depth_mask(false); }},
        CachedSet{"depth_func", [] { OGL_depth_func(GL_LESS); }, [] { OGL_depth_func(GL_LEQUAL); }},
        CachedSet{"program", [] { OGL_use_program(3); }, [] { OGL_use_program(0); }},
        CachedSet{"vertex_array", [] { OGL_bind_vertex_array(2); }, [] { OGL_bind_vertex_array(4); }},
        CachedSet{"array_buffer", [] { OGL_bind_array_buffer(2); }, [] { OGL_bind_array_buffer(5); }},
        CachedSet{"uniform_buffer", [] { OGL_bind_uniform_buffer(2); }, [] { OGL_bind_uniform_buffer(5); }},
        CachedSet{"uniform_block_0", [] { OGL_bind_uniform_buffer_range(0, 2, 256, 64); },
                  [] { OGL_bind_uniform_buffer_range(0, 2, 512, 64); }},
        CachedSet{"active_texture", [] { OGL_active_texture(1); }, [] { OGL_active_texture(2); }},
        CachedSet{"framebuffer", [] { OGL_bind_framebuffer(GL_FRAMEBUFFER, 1); },
                  [] { OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, 2); }},
        CachedSet{"viewport", [] { OGL_viewport(0, 0, 64, 32); }, [] { OGL_viewport(0, 0, 64, 33); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Texture 7 is bound on unit 0 and on unit 3, which makes two calls; the repeat on unit 3 and the
// return to unit 0 add none. After the invalidation both binds are issued, giving 4.
TEST_F(GLCache, TextureBindingsAreCachedPerUnit) {
    OGL_active_texture(0);
    OGL_bind_texture_2d(7);
    OGL_active_texture(3);
    OGL_bind_texture_2d(7);  // another unit: issued
    OGL_bind_texture_2d(7);
    OGL_active_texture(0);
    // The entry of unit 0 outlived the switch to unit 3, so this bind is known to be redundant.
    OGL_bind_texture_2d(7);
    EXPECT_EQ(fake_gl::count("glBindTexture"), 2u);
    gl_state_cache.invalidate();
    OGL_bind_texture_2d(7);  // the active unit is unknown now, so the bind cannot be judged redundant
    OGL_bind_texture_2d(7);
    EXPECT_EQ(fake_gl::count("glBindTexture"), 4u);
}

// Only index 0 (the renderer's transform block) is remembered; a deleted buffer leaves the range unknown.
TEST_F(GLCache, UniformBlockRangesBeyondIndexZeroAndOfDeletedBuffersBindAgain) {
    OGL_bind_uniform_buffer_range(1, 2, 0, 64);
    OGL_bind_uniform_buffer_range(1, 2, 0, 64);
    EXPECT_EQ(fake_gl::count("glBindBufferRange"), 2u);
    OGL_bind_uniform_buffer_range(0, 2, 0, 64);
    // GL may hand the name 2 to a new buffer, so the same arguments no longer prove the same
    // binding. The total is two calls for index 1, one for index 0 before the deletion and one
    // after it.
    OGL_delete_buffer(2);
    OGL_bind_uniform_buffer_range(0, 2, 0, 64);
    EXPECT_EQ(fake_gl::count("glBindBufferRange"), 4u);
}

// Unit 20 has no entry in the cache, so the second bind of texture 5 cannot be recognised as a
// repeat and is issued too.
TEST_F(GLCache, UnitsBeyondTheCachedRangeAlwaysBind) {
    OGL_active_texture(20);
    OGL_bind_texture_2d(5);
    OGL_bind_texture_2d(5);
    EXPECT_EQ(fake_gl::count("glBindTexture"), 2u);
    EXPECT_EQ(fake_gl::count("glActiveTexture 34004"), 1u);  // GL_TEXTURE0 + 20
}

TEST_F(GLCache, DeletedTextureIsForgottenOnEveryUnit) {
    for (uint32_t unit : {0u, 3u}) {
        OGL_active_texture(unit);
        OGL_bind_texture_2d(9);
    }
    // GL itself resets the bindings of a deleted texture to 0. The entries follow it: they stay
    // valid with the value 0 instead of becoming unknown.
    OGL_delete_texture(9);
    EXPECT_TRUE(gl_state_cache.texture_2d[0].valid);
    EXPECT_EQ(gl_state_cache.texture_2d[0].value, 0u);
    EXPECT_TRUE(gl_state_cache.texture_2d[3].valid);
    EXPECT_EQ(gl_state_cache.texture_2d[3].value, 0u);
    // Drops the binds and the deletion from the recording, so that the counts below cover just the
    // next two calls.
    fake_gl::calls().clear();
    OGL_bind_texture_2d(0);  // unit 3 is known to hold 0 now
    OGL_bind_texture_2d(9);  // a new texture may reuse the name
    EXPECT_EQ(fake_gl::count("glBindTexture"), 1u);
    EXPECT_EQ(fake_gl::count("glBindTexture 3553 9"), 1u);
}

// Each deletion leaves the entries that named the object valid and at 0, and others alone.
struct Deletion {
    friend void PrintTo(const Deletion& d, std::ostream* os) { *os << d.label; }
    const char* label;
    std::function<void()> bind_both;  // binds object 6 where it is cached, and 8 elsewhere
    std::function<void()> remove;
    // A function and not a stored value, because the table is built before the test runs; it
    // copies the entries as they are after `remove`.
    std::function<std::vector<GLCacheEntry<uint32_t>>()> entries;  // entries that held 6
    std::function<GLCacheEntry<uint32_t>()> other;                 // an entry that held 8
};

class Deletions : public GLCache, public ::testing::WithParamInterface<Deletion> {};

TEST_P(Deletions, ForgetTheDeletedName) {
    const Deletion& d = GetParam();
    d.bind_both();
    d.remove();
    // Valid with value 0 is the exact state wanted: a later bind of 0 can be skipped, while a new
    // object that gets the name 6 is still bound.
    for (const GLCacheEntry<uint32_t>& e : d.entries()) {
        EXPECT_TRUE(e.valid);
        EXPECT_EQ(e.value, 0u);
    }
    EXPECT_EQ(d.other().value, 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, Deletions,
    ::testing::Values(Deletion{"framebuffer",
                               [] {
                                   // GL_FRAMEBUFFER sets the draw and the read binding to 6; the
                                   // next line moves the read binding to 8, which leaves the draw
                                   // entry as the one that names 6.
                                   OGL_bind_framebuffer(GL_FRAMEBUFFER, 6);
                                   OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, 8);
                               },
                               [] { OGL_delete_framebuffer(6); },
                               [] { return std::vector{gl_state_cache.draw_framebuffer_binding}; },
                               [] { return gl_state_cache.read_framebuffer_binding; }},
                      Deletion{"vertex_array",
                               [] {
                                   OGL_bind_vertex_array(6);
                                   OGL_bind_array_buffer(8);
                               },
                               [] { OGL_delete_vertex_array(6); },
                               [] { return std::vector{gl_state_cache.vertex_array}; },
                               [] { return gl_state_cache.array_buffer; }},
                      Deletion{"buffer",
                               [] {
                                   OGL_bind_array_buffer(6);
                                   // Binding a range also changes the general uniform buffer
                                   // binding, so `uniform_buffer` holds 6 although it is never
                                   // bound directly here.
                                   OGL_bind_uniform_buffer_range(0, 6, 0, 64);
                                   OGL_bind_vertex_array(8);
                               },
                               [] { OGL_delete_buffer(6); },
                               [] {
                                   return std::vector{gl_state_cache.array_buffer, gl_state_cache.uniform_buffer};
                               },
                               [] { return gl_state_cache.vertex_array; }}),
    [](const auto& info) { return std::string(info.param.label); });

// The first bind covers both targets, so the next two are skipped. Then read becomes 6 while draw
// is still 5, so the combined bind of 6 has to be issued, and after it the draw bind is redundant:
// three calls in all.
TEST_F(GLCache, FramebufferTargetsShareTheCombinedBinding) {
    OGL_bind_framebuffer(GL_FRAMEBUFFER, 5);
    OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, 5);
    OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, 5);
    EXPECT_EQ(fake_gl::count("glBindFramebuffer"), 1u);
    OGL_bind_framebuffer(GL_READ_FRAMEBUFFER, 6);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, 6);  // the draw binding still holds 5
    OGL_bind_framebuffer(GL_DRAW_FRAMEBUFFER, 6);
    EXPECT_EQ(fake_gl::count("glBindFramebuffer"), 3u);
}

// The three settings are repeated after a partial invalidation: the framebuffer and the viewport
// are issued a second time, the program is not.
TEST_F(GLCache, RenderTargetInvalidationKeepsTheProgram) {
    OGL_use_program(4);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, 2);
    OGL_viewport(0, 0, 10, 10);
    gl_state_cache.invalidate_render_target();
    OGL_use_program(4);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, 2);
    OGL_viewport(0, 0, 10, 10);
    EXPECT_EQ(fake_gl::count("glUseProgram"), 1u);
    EXPECT_EQ(fake_gl::count("glBindFramebuffer"), 2u);
    EXPECT_EQ(fake_gl::count("glViewport"), 2u);
}

TEST_F(GLCache, QueriesAskGLOnlyForUnknownEntries) {
    fake_gl::integers()[GL_CURRENT_PROGRAM] = 11;
    EXPECT_TRUE(OGL_depth_test_enabled());  // the fake answers GL_TRUE
    EXPECT_EQ(OGL_current_program(), 11u);
    // The two recorded calls are the queries themselves, one for each entry that was still
    // unknown.
    EXPECT_EQ(fake_gl::calls().size(), 2u);
    OGL_set_depth_test(false);
    OGL_use_program(3);
    fake_gl::calls().clear();
    EXPECT_FALSE(OGL_depth_test_enabled());
    EXPECT_EQ(OGL_current_program(), 3u);
    EXPECT_TRUE(fake_gl::calls().empty());
}

// With `bypass` set, both repeats of program 4 reach GL, which makes three calls, and nothing is
// written back: program 4 stays recorded, and the viewport, the active unit and unit 2 stay
// unknown.
TEST_F(GLCache, AnotherContextGetsEveryCallAndLeavesTheEntriesAlone) {
    OGL_use_program(4);
    gl_state_cache.bypass = true;
    OGL_use_program(4);
    OGL_use_program(4);
    OGL_viewport(0, 0, 3, 3);
    OGL_active_texture(2);
    OGL_bind_texture_2d(1);
    EXPECT_EQ(fake_gl::count("glUseProgram"), 3u);
    EXPECT_EQ(gl_state_cache.current_program.value, 4u);
    EXPECT_FALSE(gl_state_cache.viewport.valid);
    EXPECT_FALSE(gl_state_cache.active_texture_unit.valid);
    EXPECT_FALSE(gl_state_cache.texture_2d[2].valid);
    // Asked while another context is current, the main context's entry would be the wrong answer.
    fake_gl::integers()[GL_CURRENT_PROGRAM] = 9;
    EXPECT_EQ(OGL_current_program(), 9u);
}

}  // namespace
