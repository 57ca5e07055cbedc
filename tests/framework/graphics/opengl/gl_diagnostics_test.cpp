// Error texts, version parsing, the capability report, primitive mapping, the depth switches and the
// default-uniform check, against a recording GL table.
#include "framework/graphics/opengl/gl_diagnostics.h"

#include <gtest/gtest.h>

#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "tests/framework/graphics/opengl/fake_gl.h"
#include "tests/framework/graphics/opengl/log_capture.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

// Puts the recording table, an empty state cache and an empty error list in place before each
// test, and takes them away after it. Tests set the answers of the fake in their own body, since
// installing it clears them, then call the function under test and compare the journal and the
// captured log.
class GLDiagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gl::install();
        // A state remembered from an earlier test would suppress the very call that a test expects
        // in the journal.
        gl_state_cache = GLStateCache{};
        clear_gl_errors();
    }
    void TearDown() override {
        // Empties the table so that no recorder stays behind for tests that run later in the
        // process.
        gl_functions = GLFunctions{};
        clear_gl_errors();
    }
    LogCapture log;
};

TEST(GLErrorText, NamesEveryCode) {
    // 0x0507 comes right after the codes that have a text and must get the fallback.
    const std::pair<uint32_t, const char*> table[] = {
        {0, "No error"},
        {0x0500, "Invalid enum (GL_INVALID_ENUM)"},
        {0x0501, "Invalid value (GL_INVALID_VALUE)"},
        {0x0502, "Invalid operation (GL_INVALID_OPERATION)"},
        {0x0503, "Stack overflow (GL_STACK_OVERFLOW)"},
        {0x0504, "Stack underflow (GL_STACK_UNDERFLOW)"},
        {0x0505, "Out of memory (GL_OUT_OF_MEMORY)"},
        {0x0506, "Invalid framebuffer operation (GL_INVALID_FRAMEBUFFER_OPERATION)"},
        {0x0507, "Unknown OpenGL error"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(OGL_get_error_string(code), text) << code;
}

TEST(GLVersion, ParsesMajorAndMinorAtTheStart) {
    struct Case {
        const char* text;
        int32_t major;
        int32_t minor;
    };
    // Only the number at the start counts, so the 22.3 later in the first text is ignored. Numbers
    // may have several digits, an underscore separates as a dot does, and a missing minor is 0.
    // Empty and null texts give 0 and 0.
    const Case table[] = {{"4.1 Vendor 22.3", 4, 1},
                          {"4.5 (Core Profile) Mesa 22.3.6", 4, 5},
                          {"10.20", 10, 20},
                          {"3", 3, 0},
                          {"3_3", 3, 3},
                          {"", 0, 0},
                          {nullptr, 0, 0}};
    for (const Case& c : table) {
        // Starting from -1 shows that the parser writes both outputs, even when the answer is 0.
        int32_t major = -1;
        int32_t minor = -1;
        parse_gl_version(c.text, major, minor);
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "null");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "null");
    }
}

TEST_F(GLDiagnostics, VersionOfAContextWithoutAVersionTextIsZero) {
    int32_t major = -1;
    int32_t minor = -1;
    // No version text was set, so the fake answers null and both numbers must be written as 0.
    OGL_get_version(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
}

// The identification report and the profile read from the context.
struct ProfileCase {
    friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    const char* version;
    // What the fake answers when asked for GL_CONTEXT_PROFILE_MASK.
    GLint mask;
    int32_t profile;
    const char* profile_line;
    // Whether the mask may be queried at all; it is not expected to be for a version before 3.2.
    bool asks_profile;
};

class Profiles : public GLDiagnostics, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(Profiles, AreReportedFromTheContextMask) {
    const ProfileCase& c = GetParam();
    fake_gl::strings() = {
        {GL_VERSION, c.version}, {GL_RENDERER, "llvmpipe"}, {GL_VENDOR, "Mesa"}, {GL_SHADING_LANGUAGE_VERSION, "4.50"}};
    fake_gl::integers()[GL_CONTEXT_PROFILE_MASK] = c.mask;
    OpenGLCapabilities caps{};
    OGL_print_info(caps);
    EXPECT_EQ(caps.profile, c.profile);
    // Counts every integer query, so the report may not make any besides the one for the mask.
    EXPECT_EQ(fake_gl::count("glGetIntegerv"), c.asks_profile ? 1u : 0u);
    std::vector<std::string> expected = {fl("OpenGL Version") + c.version + " (" + std::to_string(caps.version_major) +
                                             "." + std::to_string(caps.version_minor) + ")",
                                         fl("Renderer") + "llvmpipe", fl("Vendor") + "Mesa",
                                         fl("GLSL Version") + "4.50", fl("Profile") + c.profile_line};
    // Only a core profile adds the two lines about deprecated functions. The whole console is
    // compared, so the other cases also prove that these lines are absent.
    if (c.profile == 1) {
        expected.push_back(fl("") + "OpenGL Core Profile detected.");
        expected.push_back(fl("") + "Deprecated functions are not available.");
    }
    EXPECT_EQ(log.console, expected);
}

// The mask 3 has both the core bit (1) and the compatibility bit (2), and compatibility wins. The
// 2.1 case has the core bit set, yet the version decides first: the profile is -1 and the mask is
// not read.
INSTANTIATE_TEST_SUITE_P(
    Masks, Profiles,
    ::testing::Values(ProfileCase{"core", "4.5 (Core Profile) Mesa", GL_CONTEXT_CORE_PROFILE_BIT, 1, "core", true},
                      ProfileCase{"compatibility", "3.3 Mesa", GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 2,
                                  "compatibility ( legacy functions available )", true},
                      ProfileCase{"both_bits", "4.6", 3, 2, "compatibility ( legacy functions available )", true},
                      ProfileCase{"pre_3_2", "2.1 Mesa", GL_CONTEXT_CORE_PROFILE_BIT, -1, "none ( pre 3.2 )", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GLDiagnostics, CapabilityReportFillsTheRangesAndWarnsAboutThinLines) {
    fake_gl::strings() = {{GL_VERSION, "4.5"}};
    fake_gl::integers()[GL_CONTEXT_PROFILE_MASK] = GL_CONTEXT_CORE_PROFILE_BIT;
    // The smallest line width is 1 in both rounds. With a largest width of 1 there is no range and
    // the two warning lines are expected once; with 10 they must be missing.
    for (const float max_line : {1.0f, 10.0f}) {
        // Without this the second round would also count the lines of the first.
        log.console.clear();
        fake_gl::floats() = {{GL_LINE_WIDTH_RANGE, {1.0f, max_line}},
                             {GL_LINE_WIDTH_GRANULARITY, {0.125f}},
                             {GL_POINT_SIZE_RANGE, {1.0f, 255.0f}},
                             {GL_POINT_SIZE_GRANULARITY, {0.5f}}};
        OpenGLCapabilities caps{};
        OGL_query_capabilities(caps);
        EXPECT_EQ(caps.line_size_max, max_line);
        EXPECT_EQ(caps.line_size_granularity, 0.125f);
        EXPECT_EQ(caps.point_size_max, 255.0f);
        EXPECT_EQ(caps.point_size_granularity, 0.5f);
        // An ASSERT, because the lines below index into the console and read its last entry.
        ASSERT_GE(log.console.size(), 3u);
        EXPECT_EQ(log.console[1], "OPENGL CAPABILITIES");
        EXPECT_EQ(log.console.back(), separator(true, 78));
        EXPECT_EQ(LogCapture::count(log.console, fl("point size max") + "255"), 1u);
        EXPECT_EQ(LogCapture::count(log.console, fl("line support") + "since min and max line size is 1.0"),
                  max_line == 1.0f ? 1u : 0u);
        EXPECT_EQ(LogCapture::count(log.console, "lines support is probably only rudimentary."),
                  max_line == 1.0f ? 1u : 0u);
    }
}

TEST_F(GLDiagnostics, ShapeKindsMapToPrimitivesAndKindsWithoutOneDrawNothing) {
    in_a_fresh_process([&] {
        // Kinds 17 to 26 are the library's own shape kinds, three of which have no primitive.
        // Other values, such as 99 or GL_LINES_ADJACENCY, are passed through unchanged, so a GL
        // primitive can be given directly.
        const std::pair<int32_t, int32_t> table[] = {{17, GL_TRIANGLES},
                                                     {18, GL_TRIANGLE_STRIP},
                                                     {19, GL_TRIANGLE_FAN},
                                                     {20, OGL_NO_PRIMITIVE},
                                                     {21, OGL_NO_PRIMITIVE},
                                                     {22, OGL_NO_PRIMITIVE},
                                                     {23, GL_POINTS},
                                                     {24, GL_LINES},
                                                     {25, GL_LINE_STRIP},
                                                     {26, GL_LINE_LOOP},
                                                     {99, 99},
                                                     {GL_LINES_ADJACENCY, GL_LINES_ADJACENCY}};
        // The second round shows that a kind without a primitive gives the same result when its
        // warning is no longer repeated.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [kind, primitive] : table) EXPECT_EQ(OGL_get_draw_mode(kind), primitive) << kind;
        }
        // One warning per kind for the whole process, however often it is drawn.
        EXPECT_EQ(log.warnings,
                  (std::vector<std::string>{"'OGL_get_draw_mode' :: QUADS not supported in this OpenGL version",
                                            "QUAD_STRIP not supported in this OpenGL version",
                                            "POLYGON not supported in this OpenGL version"}));
    });
}

TEST_F(GLDiagnostics, DepthSwitchesGoThroughTheCache) {
    OGL_enable_depth_testing();
    // The repeated call must add nothing to the journal, since the cache already holds this state.
    // 2929 is GL_DEPTH_TEST and 515 is GL_LEQUAL.
    OGL_enable_depth_testing();
    EXPECT_EQ(fake_gl::calls(), (std::vector<std::string>{"glEnable 2929", "glDepthFunc 515"}));
    OGL_disable_depth_testing();
    // Writing is on by default in GL, but the fresh cache does not assume so and the call is sent.
    // Of the two calls that disable it, only the first is.
    OGL_enable_depth_buffer_writing();
    OGL_disable_depth_buffer_writing();
    OGL_disable_depth_buffer_writing();
    EXPECT_EQ(fake_gl::calls(), (std::vector<std::string>{"glEnable 2929", "glDepthFunc 515", "glDisable 2929",
                                                          "glDepthMask 1", "glDepthMask 0"}));
}

TEST_F(GLDiagnostics, DefaultUniformCheckCountsOnlyUniformsLookedUpAndMissing) {
    // Uniforms that were never looked up do not count as missing, so an untouched set passes.
    ShaderUniforms never_looked_up;
    EXPECT_TRUE(OGL_evaluate_shader_uniforms("fresh", never_looked_up));

    ShaderUniforms complete;
    // Marks every uniform as found, so that the check below can depend on single entries set to
    // -1.
    for (ShaderUniform& u : complete.entries) u.location = 1;
    complete[ShaderUniforms::NORMAL_MATRIX].location = -1;  // never tested
    EXPECT_TRUE(OGL_evaluate_shader_uniforms("lit", complete));
    EXPECT_TRUE(log.warnings.empty());

    // The same value of -1 now sits in a uniform that is checked, so the result turns false and
    // the warning gives the shader's label and the uniform's name.
    complete[ShaderUniforms::LIGHT_SPOT].location = -1;
    EXPECT_FALSE(OGL_evaluate_shader_uniforms("lit", complete));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"lit: uniform 'lightSpot' not found"});
}

#ifndef NDEBUG
TEST_F(GLDiagnostics, ErrorCheckReportsEachErrorOfALocationOnceAndCountsEvery) {
    in_a_fresh_process([&] {
        // One check has to drain both waiting errors. The second check at the same place then
        // meets GL_INVALID_ENUM again, which raises the count from 2 to 3 but adds no message.
        fake_gl::pending_errors() = {GL_INVALID_ENUM, GL_INVALID_VALUE};
        OGL_check_error("draw(end)");
        fake_gl::pending_errors() = {GL_INVALID_ENUM};
        OGL_check_error("draw(end)");
        EXPECT_EQ(gl_error_count(), 3u);
        EXPECT_EQ(log.errors, (std::vector<std::string>{"'draw(end)' :: Invalid enum (GL_INVALID_ENUM)",
                                                        "'draw(end)' :: Invalid value (GL_INVALID_VALUE)"}));
    });
}
#endif

TEST_F(GLDiagnostics, ErrorCheckWithoutAContextDoesNothing) {
    // Removes the recorders that SetUp installed. The check has to notice the empty glGetError
    // entry and return before calling through it.
    gl_functions = GLFunctions{};
    OGL_check_error("anywhere");
    EXPECT_EQ(gl_error_count(), 0u);
}

}  // namespace
