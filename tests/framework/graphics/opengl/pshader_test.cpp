// PShader's uniform handling against a recording GL table: what is uploaded, what is skipped, what is warned.
#include "framework/graphics/opengl/pshader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/graphics/opengl/gl_state_cache.h"
#include "tests/framework/graphics/opengl/fake_gl.h"
#include "tests/framework/graphics/opengl/log_capture.h"

namespace {

using namespace ostrel;

// Runs a PShader against a fake GL that records each call as text, and judges it by the strings
// recorded. The fixture gives the shader a program name by hand, fills the table of uniform
// locations and lets init_default_uniforms() look them up, then clears the record so that a test
// sees only its own calls. Tests then write uniforms, bind textures or refresh the defaults, and
// count what was sent and what the caches held back. Warnings are collected separately by a
// LogCapture.
const std::string missing_warning =
    "shader uniform 'u_missing' was not found or is not used. this might be intentional or maybe the uniform name "
    "is misspelled.";

// A linked program (name 7) whose uniforms are those of `fake_gl::uniform_locations`.
class Shader : public ::testing::Test {
protected:
    // Order matters: the locations and the program name must be in place before
    // init_default_uniforms() asks for them. Resetting the state cache keeps bindings from an
    // earlier test from hiding a call that this one expects.
    void SetUp() override {
        fake_gl::install();
        gl_state_cache = GLStateCache{};
        fake_gl::uniform_locations() = {{"u_model_matrix", 0},
                                        {"u_view_matrix", 1},
                                        {"u_projection_matrix", 2},
                                        {"u_texture_unit", 3},
                                        {"tint", 4}};
        shader.program = 7;
        shader.init_default_uniforms();
        fake_gl::calls().clear();
    }
    void TearDown() override {
        // Clearing the name keeps the destructor, which runs after TearDown, from trying to delete
        // a program through the reset table.
        shader.program = 0;
        gl_functions = GLFunctions{};
    }
    // Counts by call name alone, so "glUniformMatrix4fv 0 1" and "glUniformMatrix4fv 2 1" both
    // match. Three matrices and one texture unit make 4 for a full refresh.
    size_t uploads() const { return fake_gl::count("glUniformMatrix4fv") + fake_gl::count("glUniform1i"); }

    PShader shader{"test"};
    LogCapture log;
    glm::mat4 model{1.0f};
    glm::mat4 view = glm::mat4(2.0f);
    glm::mat4 projection = glm::mat4(3.0f);
};

TEST_F(Shader, DefaultUniformsAreUploadedOnlyWhenTheyChanged) {
    shader.update_uniforms(model, view, projection, 0);
    EXPECT_EQ(uploads(), 4u);
    shader.update_uniforms(model, view, projection, 0);
    EXPECT_EQ(uploads(), 4u);
    model[3][0] = 5.0f;
    shader.update_uniforms(model, view, projection, 1);
    // Four calls from the first refresh, none from the second, then two: the changed model matrix
    // and the texture unit going from 0 to 1. The view and projection matrices stay cached.
    EXPECT_EQ(fake_gl::calls().size(), 6u);
    EXPECT_EQ(fake_gl::calls()[4], "glUniformMatrix4fv 0 1");
    EXPECT_EQ(fake_gl::calls()[5], "glUniform1i 3 1");
}

TEST_F(Shader, IntAndMatrixWritesMakeTheNextRefreshUploadEverything) {
    shader.update_uniforms(model, view, projection, 0);
    shader.set_uniform("tint", 0.5f);  // cannot touch a default uniform
    shader.update_uniforms(model, view, projection, 0);
    EXPECT_EQ(uploads(), 4u);
    // The value equals the model matrix already uploaded, yet the write still drops the cached
    // state of all four defaults, not just this one. The record is cleared afterwards so that this
    // direct upload is not counted with the refresh.
    shader.set_uniform("u_model_matrix", glm::mat4(1.0f));
    fake_gl::calls().clear();
    shader.update_uniforms(model, view, projection, 0);
    EXPECT_EQ(uploads(), 4u);
    shader.set_uniform("u_texture_unit", 2);
    fake_gl::calls().clear();
    shader.update_uniforms(model, view, projection, 0);
    EXPECT_EQ(uploads(), 4u);
}

// NaN compares unequal to itself, so the cached model matrix never matches and is sent on both
// refreshes, while the unchanged view matrix at location 1 is sent once.
TEST_F(Shader, AMatrixHoldingNaNIsAlwaysUploaded) {
    model[0][0] = std::numeric_limits<float>::quiet_NaN();
    shader.update_uniforms(model, view, projection, 0);
    shader.update_uniforms(model, view, projection, 0);
    EXPECT_EQ(fake_gl::count("glUniformMatrix4fv 0"), 2u);
    EXPECT_EQ(fake_gl::count("glUniformMatrix4fv 1"), 1u);
}

TEST_F(Shader, AProgramWithoutTheTextureUnitStillRemembersIt) {
    // The locations were already looked up in SetUp, so init_default_uniforms() has to run again
    // to notice that the name is gone.
    fake_gl::uniform_locations().erase("u_texture_unit");
    shader.init_default_uniforms();
    shader.update_uniforms(model, view, projection, 6);
    EXPECT_EQ(fake_gl::count("glUniform1i"), 0u);
    EXPECT_EQ(shader.cached_texture_unit, 6);
    shader.auto_update_uniforms = false;
    fake_gl::calls().clear();
    // The doubled model matrix differs from the cached one, so the silence is due to the
    // switched-off flag and not to an unchanged value.
    shader.update_uniforms(model * 2.0f, view, projection, 6);
    EXPECT_TRUE(fake_gl::calls().empty());
}

// Twelve uses across three frames share one lookup, because the -1 result is remembered too. Each
// setter then skips its upload.
TEST_F(Shader, AMissingUniformIsLookedUpAndWarnedAboutOnce) {
    for (int frame = 0; frame < 3; ++frame) {
        shader.set_uniform("u_missing", 1.0f);
        shader.set_uniform("u_missing", glm::vec3(1.0f));
        shader.set_texture("u_missing", 5, 0);
        EXPECT_EQ(shader.get_uniform_location("u_missing"), -1);
    }
    EXPECT_EQ(log.warnings, std::vector<std::string>{missing_warning});
    EXPECT_EQ(fake_gl::count("glGetUniformLocation 7 u_missing"), 1u);
    EXPECT_EQ(fake_gl::count("glUniform1f") + fake_gl::count("glUniform3fv") + fake_gl::count("glUniform1i"), 0u);
    // Three set_texture calls bind the same texture to unit 0, and the state cache lets only the
    // first through.
    EXPECT_EQ(fake_gl::count("glBindTexture"), 1u);  // the texture is bound all the same
}

TEST_F(Shader, WarningsCanBeSwitchedOffExceptForExplicitLookups) {
    // With the flag off, both the setter and the explicit check stay silent; only the two checks
    // made after it is switched on again add warnings.
    shader.warn_missing_uniforms = false;
    shader.set_uniform("u_missing", 1, 2);
    EXPECT_FALSE(shader.check_uniform_location("u_missing"));
    EXPECT_TRUE(log.warnings.empty());
    shader.warn_missing_uniforms = true;
    EXPECT_FALSE(shader.check_uniform_location("u_missing"));
    EXPECT_FALSE(shader.check_uniform_location("u_missing"));  // uncached: asks and warns again
    EXPECT_EQ(log.warnings.size(), 2u);
    EXPECT_TRUE(shader.check_uniform_location("tint"));
}

TEST_F(Shader, EveryValueTypeReachesItsUniform) {
    shader.set_uniform("tint", 1);
    shader.set_uniform("tint", 1, 2);
    shader.set_uniform("tint", 1.5f);
    shader.set_uniform("tint", 1.5f, 2.5f);
    shader.set_uniform("tint", glm::vec2(1.0f));
    shader.set_uniform("tint", glm::vec3(1.0f));
    shader.set_uniform("tint", glm::vec4(1.0f));
    shader.set_uniform("tint", glm::mat3(1.0f));
    shader.set_uniform("tint", glm::mat4(1.0f));
    // Nine writes give ten calls, since the location is looked up by the first write only.
    // Separate floats and a glm vector take different entry points: glUniform2f against
    // glUniform2fv.
    const std::vector<std::string> expected = {
        "glGetUniformLocation 7 tint", "glUniform1i 4 1",       "glUniform2i 4 1 2", "glUniform1f 4 1.5",
        "glUniform2f 4 1.5 2.5",       "glUniform2fv 4 1",      "glUniform3fv 4 1",  "glUniform4fv 4 1",
        "glUniformMatrix3fv 4 1",      "glUniformMatrix4fv 4 1"};
    EXPECT_EQ(fake_gl::calls(), expected);
}

TEST_F(Shader, TexturesBindThroughTheCacheBelowSixteenUnitsAndDirectlyAbove) {
    shader.set_texture("u_texture_unit", 9, 2);
    shader.set_texture("u_texture_unit", 9, 2);
    EXPECT_EQ(fake_gl::count("glActiveTexture"), 1u);
    EXPECT_EQ(fake_gl::count("glBindTexture 3553 9"), 1u);
    // The sampler uniform is written on each call, even when the texture binding itself is
    // skipped.
    EXPECT_EQ(fake_gl::count("glUniform1i 3 2"), 2u);
    shader.set_texture("u_texture_unit", 9, 20);
    shader.set_texture("u_texture_unit", 9, 20);
    // 34004 is GL_TEXTURE0 (33984) plus 20. The active unit is still remembered up here, but the
    // binding is not, so both calls bind: one earlier bind plus two makes the 3 below.
    EXPECT_EQ(fake_gl::count("glActiveTexture 34004"), 1u);
    EXPECT_EQ(fake_gl::count("glBindTexture 3553 9"), 3u);
    EXPECT_EQ(fake_gl::count("glUniform1i 3 20"), 2u);
}

TEST_F(Shader, AnObjectWithoutAProgramIsInert) {
    PShader failed("failed");
    failed.use();
    EXPECT_FALSE(failed.in_use);
    EXPECT_EQ(failed.get_uniform_location("tint"), -1);  // never a location another program could own
    EXPECT_FALSE(failed.check_uniform_location("tint"));
    failed.set_uniform("tint", glm::mat4(1.0f));
    failed.set_texture("tint", 3, 0);
    EXPECT_TRUE(fake_gl::calls().empty());
    failed.unuse();  // binds 0 whatever the object holds
    EXPECT_EQ(fake_gl::calls(), std::vector<std::string>{"glUseProgram 0"});
}

TEST_F(Shader, UseBindsOnceAndDestructionDeletesTheProgram) {
    shader.use();
    shader.use();
    EXPECT_TRUE(shader.in_use);
    EXPECT_EQ(fake_gl::count("glUseProgram 7"), 1u);
    {
        // The inner scope forces the destructor to run before the count is checked.
        PShader other("other");
        other.program = 12;
    }
    EXPECT_EQ(fake_gl::count("glDeleteProgram 12"), 1u);
    gl_functions = GLFunctions{};  // the context is gone
    // Nothing is asserted after this: the orphan is destroyed at the end of the test body, and the
    // test passes if its destructor gets through with an empty function table.
    PShader orphan("orphan");
    orphan.program = 13;
}

}  // namespace
