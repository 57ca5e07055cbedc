// The OpenGL 3.3 graphics on Xvfb's Mesa: colour buffers and their release, blending into float buffers, passes,
// texture sampling, and read-back row order. Each case opens one small window; a GL error fails the case.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_debug_output.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/opengl/pshader.h"
#include "framework/graphics/opengl/shader_sources.h"
#include "framework/graphics/opengl/vertex_buffer.h"
#include "framework/graphics/pshape.h"
#include "framework/graphics/shape_functions.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "tests/framework/graphics/opengl/gl_context_fixture.h"
#include "tests/framework/graphics/opengl/log_capture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/x_display.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;

// Draws one oversized triangle from gl_VertexID alone, so no vertex buffer is needed. Its corners
// at -1 and 3 cover the whole clip square, and p * 0.5 + 0.5 turns the visible -1..1 into 0..1.
// v_uv therefore runs from u_lo at the bottom left of the target to u_hi at the top right; the
// corner at 3 maps to 2, which lies outside the picture.
const char* const fullscreen_vertex = R"(#version 330 core
uniform vec2 u_lo;
uniform vec2 u_hi;
out vec2 v_uv;
void main() {
    vec2 p = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0))[gl_VertexID];
    v_uv = mix(u_lo, u_hi, p * 0.5 + 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// One flat colour with its own alpha, so what ends up in the target depends only on the blend
// state and the drawing order.
const char* const solid_fragment = R"(#version 330 core
uniform vec4 u_color;
out vec4 fragColor;
void main() { fragColor = u_color; }
)";

// Red on the left half, green on the lower half (GL's rows): no two quadrants alike.
const char* const quadrant_fragment = R"(#version 330 core
uniform vec2 u_size;
out vec4 fragColor;
void main() {
    fragColor = vec4(gl_FragCoord.x < u_size.x * 0.5 ? 1.0 : 0.0, gl_FragCoord.y < u_size.y * 0.5 ? 1.0 : 0.0,
                     0.25, 1.0);
}
)";

// The tests set only u_lo and u_hi for this program. They leave the sampler uniform alone, which
// GL starts at texture unit 0.
const char* const sample_fragment = R"(#version 330 core
uniform sampler2D u_texture_unit;
in vec2 v_uv;
out vec4 fragColor;
void main() { fragColor = texture(u_texture_unit, v_uv); }
)";

// Adds two things to the shared context fixture: offscreen graphics of a chosen size and format,
// and ownership of the test programs. A test keeps its graphics in a local variable, so that is
// gone before TearDown runs, while the programs stay valid until then.
class OpenGLGraphics : public kelvane_test::GlContextFixture {
protected:
    void TearDown() override {
        // The programs are GL objects and can only be deleted while a context is current, so they
        // go before the base class takes its own things down.
        shaders.clear();
        kelvane_test::GlContextFixture::TearDown();
    }

    // An offscreen graphics with its colour buffer, as `createGraphics` makes it.
    static std::unique_ptr<PGraphicsOpenGL_3> offscreen(int w, int h, PixelFormat format = PIXEL_FORMAT_RGBA8) {
        auto graphics = std::make_unique<PGraphicsOpenGL_3>(true);
        // The format has to be in place before init, which creates the colour buffer from it.
        graphics->pixel_format = format;
        graphics->init(nullptr, w, h, false);
        return graphics;
    }

    // The returned pointer is borrowed: the vector owns the program until TearDown. It stays valid
    // when more programs are added, since growth moves the unique_ptr and not the shader.
    PShader* program(const char* fragment) {
        shaders.emplace_back(OGL3_load_shader(fullscreen_vertex, fragment, ""));
        return shaders.back().get();
    }

    // The row is counted in the order of the buffer, so whether row 0 is the bottom or the top
    // depends on which read filled it. For w = 48, x = 47, row = 23 the offset is (23 * 48 + 47) *
    // 4 = 4604, the last pixel of a 48 x 24 picture.
    static glm::u8vec4 pixel(const std::vector<uint8_t>& rgba, int w, int x, int row) {
        const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }

    std::vector<std::unique_ptr<PShader>> shaders;
};

// Asks the driver which format it really stored for level 0. The target must be the one the
// texture was created with, as GL refuses to bind a multisampled texture to GL_TEXTURE_2D.
GLint texture_level_format(GLenum target, GLuint texture) {
    GLint format = 0;
    glBindTexture(target, texture);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(target, 0);
    // The binds above went straight to GL, so the cache may still believe another texture is bound
    // and would then skip a bind that is needed.
    gl_state_cache.invalidate();
    return format;
}

// Runs each format and sample count through creation, one drawn frame and destruction. The GL
// names are copied out while the graphics lives and then looked up after it is gone, which is how
// a leaked object shows.
TEST_F(OpenGLGraphics, PixelFormatsGiveCompleteTargetsAndDestructionReleasesEveryName) {
    struct Case {
        PixelFormat format;
        int antialiasing;
        GLint internal_format;
    };
    const Case cases[] = {{PIXEL_FORMAT_RGBA8, 1, GL_RGBA8},     {PIXEL_FORMAT_RGBA16F, 1, GL_RGBA16F},
                          {PIXEL_FORMAT_RGBA32F, 1, GL_RGBA32F}, {PIXEL_FORMAT_RGBA8, 4, GL_RGBA8},
                          {PIXEL_FORMAT_RGBA16F, 4, GL_RGBA16F}, {PIXEL_FORMAT_RGBA32F, 16, GL_RGBA32F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", antialiasing " << c.antialiasing);
        // The sample count must be set before the graphics is made, because init decides once
        // whether the buffer is multisampled.
        antialiasing(c.antialiasing);
        LogCapture log;
        auto graphics = offscreen(320, 240, c.format);
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        // A copy, since the names in it are still needed after the graphics has been destroyed.
        const PGraphics::FrameBufferObject fbo = graphics->framebuffer;
        EXPECT_EQ(fbo.msaa, c.antialiasing > 1);
        // Both the completeness check and the GL_SAMPLES query below read the framebuffer that is
        // bound.
        OGL_bind_framebuffer(GL_FRAMEBUFFER, fbo.id);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        const GLenum target = fbo.msaa ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        EXPECT_EQ(texture_level_format(target, fbo.texture_id), c.internal_format);
        if (fbo.msaa) {
            // 16 asked, but a multisampled colour texture holds no more than the driver's texture limit.
            GLint samples = 0;
            GLint limit = 0;
            glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &limit);
            glGetIntegerv(GL_SAMPLES, &samples);
            // With a driver limit of 8, for example, the case that asks for 16 expects 8, and
            // those that ask for 4 still expect 4.
            EXPECT_EQ(samples, std::min(c.antialiasing, static_cast<int>(limit)));
        }
        OGL_bind_framebuffer(GL_FRAMEBUFFER, 0);
        // A frame with a background resolves the multisampled buffer into a texture of its own.
        graphics->beginDraw();
        graphics->background(255.0f, 0.0f, 0.0f);
        graphics->endDraw();
        // These names are read only after the frame, because the resolve texture and its
        // framebuffer may not exist before something has been drawn and resolved.
        const GLuint image_texture = static_cast<GLuint>(graphics->texture_id);
        const GLuint resolve_fbo = graphics->render_target.resolve_target.fbo;
        const GLuint depth = graphics->render_target.depth_stencil;
        graphics.reset();
        EXPECT_FALSE(glIsFramebuffer(fbo.id));
        EXPECT_FALSE(glIsTexture(fbo.texture_id));
        EXPECT_FALSE(glIsTexture(image_texture));
        EXPECT_FALSE(glIsRenderbuffer(depth));
        if (resolve_fbo != 0) {
            EXPECT_FALSE(glIsFramebuffer(resolve_fbo));
        }
    }
}

// Takes one multisampled graphics through a resize to the same size, a refused one and a real one,
// then checks reads at two pixel densities. The steps build on each other: each relies on the size
// and picture the previous step left.
TEST_F(OpenGLGraphics, ResizeRebuildsTheBufferAndRefusesEmptySizes) {
    antialiasing(4);
    auto graphics = offscreen(32, 16);
    graphics->beginDraw();
    graphics->background(0.0f, 0.0f, 255.0f);
    graphics->endDraw();
    {
        // The size it has already keeps the buffer, picture and all: a rebuilt one would be cleared.
        graphics->resize(32, 16, nullptr);
        std::vector<uint8_t> rgba;
        graphics->read_framebuffer(rgba);
        ASSERT_EQ(rgba.size(), 32u * 16u * 4u);
        // Nothing was drawn since the resize, so blue in the last pixel can only be the old
        // picture.
        EXPECT_EQ(pixel(rgba, 32, 31, 15), glm::u8vec4(0, 0, 255, 255));
    }
    {
        LogCapture log;
        graphics->resize(0, 100, nullptr);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], "'resize' :: invalid size for resize: 0 x 100");
    }
    // The refused resize must leave the old buffer in use and not a half-changed size.
    EXPECT_EQ(graphics->framebuffer.width, 32);
    graphics->resize(48, 24, nullptr);
    EXPECT_TRUE(graphics->framebuffer.msaa);  // decided once, at init
    // The rebuilt buffer has no resolved picture yet. If the old result still counted as current,
    // a read could return the picture from before the resize.
    EXPECT_FALSE(graphics->render_target.resolved(graphics->framebuffer));
    graphics->beginDraw();
    graphics->background(0.0f, 255.0f, 0.0f);
    graphics->endDraw();
    // The resolve texture has to follow the new size too; it is checked after endDraw, once the
    // new frame has been resolved.
    EXPECT_EQ(graphics->render_target.resolve_target.width, 48);
    std::vector<uint8_t> rgba;
    graphics->read_framebuffer(rgba);
    ASSERT_EQ(rgba.size(), 48u * 24u * 4u);
    EXPECT_EQ(pixel(rgba, 48, 47, 23), glm::u8vec4(0, 255, 0, 255));
    // At density 2 a logical read is scaled down to the image size; a plain one keeps the device pixels.
    graphics->pixel_density = 2;
    // 48 x 24 device pixels at density 2 make a logical size of 24 x 12, the size that the read
    // with true must return.
    graphics->width = 24.0f;
    graphics->height = 12.0f;
    graphics->read_framebuffer(rgba, true);
    ASSERT_EQ(rgba.size(), 24u * 12u * 4u);
    EXPECT_EQ(pixel(rgba, 24, 23, 11), glm::u8vec4(0, 255, 0, 255));
    graphics->read_framebuffer(rgba, false);
    EXPECT_EQ(rgba.size(), 48u * 24u * 4u);
}

TEST_F(OpenGLGraphics, DestructionDeletesTexturesOtherThreadsQueued) {
    auto graphics = offscreen(8, 8);
    GLuint queued = 0;
    glGenTextures(1, &queued);
    // A generated name becomes a texture only when it is first bound. Without this bind
    // glIsTexture would be false from the start and the final check would prove nothing.
    glBindTexture(GL_TEXTURE_2D, queued);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The queue only records the name. Nothing draws afterwards, so destroying the graphics is the
    // last chance to delete it.
    graphics->queue_texture_delete(static_cast<int>(queued));
    graphics.reset();
    EXPECT_FALSE(glIsTexture(queued));
}

TEST_F(OpenGLGraphics, BlendKeepsFloatAlphaAtMostOneAndReplacementModesWarnOnce) {
    // The replacement warning is given once per process, so an earlier test that chose such a mode
    // would have used it up.
    in_a_fresh_process([&] {
        for (const PixelFormat format : {PIXEL_FORMAT_RGBA16F, PIXEL_FORMAT_RGBA32F}) {
            auto graphics = offscreen(4, 4, format);
            PShader* half = program(solid_fragment);
            half->use();
            half->set_uniform("u_color", glm::vec4(0.0f, 0.0f, 1.0f, 0.5f));
            graphics->beginDraw();
            // Starting from opaque red, each pass of half-transparent blue keeps half of what was
            // there. Red goes 1, 0.5, 0.25 and blue goes 0, 0.5, 0.75, while alpha must stay at 1.
            // Plain addition would take alpha to 1.5 and then 2, which a float buffer stores
            // without clamping.
            graphics->background_f(1.0f, 0.0f, 0.0f, 1.0f);
            graphics->blendMode(BLEND);
            graphics->pass(half);
            graphics->pass(half);
            std::array<float, 4> rgba{};
            // Read as floats and before endDraw, so the values come from the float buffer itself
            // and an alpha above 1 would be visible.
            glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, rgba.data());
            graphics->endDraw();
            EXPECT_NEAR(rgba[3], 1.0f, 1e-3f) << "format " << format;
            EXPECT_NEAR(rgba[0], 0.25f, 1e-3f);
            EXPECT_NEAR(rgba[2], 0.75f, 1e-3f);
        }
        // The modes without a blend-stage form replace, and say so once.
        auto graphics = offscreen(4, 4);
        LogCapture log;
        for (const BlendMode mode : {REPLACE, BURN, DIFFERENCE}) graphics->blendMode(mode);
        EXPECT_EQ(LogCapture::count(log.warnings, "draw as plain replacement"), 1u);
        GLint factors[2] = {};
        glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &factors[1]);
        // Source times one plus destination times zero is plain replacement, and it must be the
        // state left by DIFFERENCE, the last mode chosen.
        EXPECT_EQ(factors[0], GL_ONE);
        EXPECT_EQ(factors[1], GL_ZERO);
    });
}

// A renderer that paints the whole target green when it flushes: where a pass lands against it shows the order.
class GreenOnFlush final : public UShapeRenderer {
public:
    // Paints only when a shape is waiting, and clears the flag first, so a second flush in the
    // same frame does nothing. Without that, the flush at the end of the frame would cover the
    // pass in green whatever the order had been.
    void flush(const glm::mat4&, const glm::mat4&) override {
        if (!pending) return;
        pending = false;
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void init(PGraphics*, const std::vector<PShader*>&) override {}
    void submit_shape(UShape&) override { pending = true; }
    void set_shader_program(PShader*, ShaderProgramType) override {}
    bool pending = false;
};

// The pass must flush waiting shapes before it draws: green first and red over it leaves red. If
// the shapes were flushed only at endDraw, the picture would end up green.
TEST_F(OpenGLGraphics, PassDrawsOverShapesSubmittedBeforeIt) {
    auto graphics = offscreen(4, 4);
    GreenOnFlush renderer;
    // Kept so that it can be put back at the end. The replacement is a local declared after the
    // graphics, so it is destroyed first and the graphics must not still point to it.
    UShapeRenderer* own = graphics->shape_renderer;
    graphics->shape_renderer = &renderer;
    PShader* red = program(solid_fragment);
    red->use();
    red->set_uniform("u_color", glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    graphics->beginDraw();
    graphics->background(0.0f);
    UShape shape;
    renderer.submit_shape(shape);
    const uint64_t generation = PGraphicsOpenGL::draw_generation;
    graphics->pass(red);
    // A pass counts as exactly one draw in the shared generation counter, and the flush it causes
    // adds nothing here because the replacement renderer does not touch the counter.
    EXPECT_EQ(PGraphicsOpenGL::draw_generation, generation + 1);
    graphics->endDraw();
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(graphics->read_framebuffer(rgba));
    EXPECT_EQ(pixel(rgba, 4, 2, 2), glm::u8vec4(255, 0, 0, 255));
    graphics->shape_renderer = own;
}

// What GL's nearest and linear filters give for a texel grid under a wrap mode, computed on the processor.
struct ReferenceSampler {
    // Held by reference, so the texel vector must outlive the sampler.
    const std::vector<glm::vec4>& texels;  // 4 x 4, row 0 first (texture row 0 = v near 0)
    TextureWrap wrap;
    glm::vec4 border;

    // Maps each coordinate through the wrap mode on its own, then looks the texel up. Any
    // coordinate is accepted, including negative ones.
    glm::vec4 texel(int i, int j) const {
        auto index = [this](int k, bool& outside) {
            outside = false;
            switch (wrap) {
                case REPEAT:
                    // C++ % keeps the sign of k, so 4 is added before the second %: k = -1 gives
                    // -1, then 3, the last texel.
                    return ((k % 4) + 4) % 4;
                case MIRRORED_REPEAT: {
                    // The pattern has a period of 8, four texels forwards and four backwards. k =
                    // 4 gives m = 4 and texel 3, and k = -1 gives m = 7 and texel 0, so the edge
                    // texel appears twice in a row.
                    const int m = ((k % 8) + 8) % 8;
                    return m < 4 ? m : 7 - m;
                }
                case CLAMP_TO_BORDER:
                    outside = k < 0 || k > 3;
                    // This may be out of range, but then outside is set and the border is returned
                    // before the grid is indexed.
                    return k;
                default:
                    return k < 0 ? 0 : (k > 3 ? 3 : k);
            }
        };
        bool out_i = false;
        bool out_j = false;
        const int x = index(i, out_i);
        const int y = index(j, out_j);
        if (out_i || out_j) return border;
        return texels[static_cast<size_t>(y * 4 + x)];
    }
    // floor and not a plain cast, which rounds towards zero: u = -0.1 gives -0.4 and must be texel
    // -1, not texel 0.
    glm::vec4 nearest(glm::vec2 uv) const {
        return texel(static_cast<int>(std::floor(uv.x * 4.0f)), static_cast<int>(std::floor(uv.y * 4.0f)));
    }
    // Texel centres lie at half positions, hence the 0.5 taken off. For u = 0.5, p is 1.5, so
    // texels 1 and 2 are mixed half and half. Each of the four neighbours is wrapped separately,
    // so at an edge a border colour can mix with a real texel.
    glm::vec4 linear(glm::vec2 uv) const {
        const glm::vec2 p = uv * 4.0f - 0.5f;
        const glm::vec2 base = glm::floor(p);
        const glm::vec2 f = p - base;
        const int i = static_cast<int>(base.x);
        const int j = static_cast<int>(base.y);
        return glm::mix(glm::mix(texel(i, j), texel(i + 1, j), f.x),
                        glm::mix(texel(i, j + 1), texel(i + 1, j + 1), f.x), f.y);
    }
};

// Draws the same image once for each pair of filter and wrap mode, and compares every pixel with
// ReferenceSampler evaluated at the same texture coordinate.
TEST_F(OpenGLGraphics, FiltersAndWrapsSampleAsGLDefinesThem) {
    // A 4 x 4 checker in blue with red growing along x and green along y, so every texel differs.
    std::vector<uint32_t> pixels(16);
    std::vector<glm::vec4> texels(16);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t r = 32u + 64u * static_cast<uint32_t>(i);
            const uint32_t gr = 32u + 64u * static_cast<uint32_t>(j);
            const uint32_t b = (i + j) % 2 != 0 ? 255u : 0u;
            // Red sits in the lowest byte and alpha in the highest. Texel (2, 1) has red 160,
            // green 96 and blue 255, which packs to 0xFFFF60A0; the texels vector holds the same
            // colour as floats for the reference.
            pixels[static_cast<size_t>(j * 4 + i)] = r | gr << 8 | b << 16 | 0xFF000000u;
            texels[static_cast<size_t>(j * 4 + i)] = glm::vec4(r, gr, b, 255) / 255.0f;
        }
    }
    PImage checker(4, 4);
    std::copy(pixels.begin(), pixels.end(), checker.pixels);
    const int size = 16;
    auto graphics = offscreen(size, size);
    PShader* sampler = program(sample_fragment);
    sampler->use();
    // 12 texels across 16 pixels: no pixel centre falls on a texel edge.
    sampler->set_uniform("u_lo", glm::vec2(-1.0f, -1.0f));
    // From -1 to 2 the target shows the texture once in the middle and one full width beyond it on
    // each side, where the wrap modes differ.
    sampler->set_uniform("u_hi", glm::vec2(2.0f, 2.0f));
    const glm::vec4 border(0.0f, 0.0f, 1.0f, 1.0f);

    for (const TextureFilter filter : {NEAREST, LINEAR}) {
        for (const TextureWrap wrap : {REPEAT, CLAMP_TO_EDGE, CLAMP_TO_BORDER, MIRRORED_REPEAT}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << ", wrap " << wrap);
            graphics->beginDraw();
            graphics->texture(&checker);
            graphics->texture_filter(filter);
            graphics->texture_wrap(wrap, border);
            // A later bind applies nothing new, whatever stroke is current.
            graphics->stroke(255.0f, 0.0f, 0.0f);
            // The red stroke set just before must not leak into the border, which is expected to
            // stay the blue passed to texture_wrap.
            graphics->texture_update_and_bind(&checker);
            graphics->pass(sampler);
            graphics->endDraw();
            std::vector<uint8_t> rgba;
            graphics->read_framebuffer(rgba);
            const ReferenceSampler reference{texels, wrap, border};
            int worst = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    // Repeats the vertex shader's mapping at the pixel centre: x = 0 gives -1 + 3
                    // * 0.5 / 16 = -0.90625. The read is bottom-up, so row y of the buffer matches
                    // v growing from u_lo.
                    const glm::vec2 uv = glm::vec2(-1.0f) + 3.0f * (glm::vec2(x, y) + 0.5f) / static_cast<float>(size);
                    const glm::vec4 expected =
                        (filter == NEAREST ? reference.nearest(uv) : reference.linear(uv)) * 255.0f;
                    const glm::u8vec4 got = pixel(rgba, size, x, y);
                    for (int c = 0; c < 4; ++c) {
                        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(expected[c] - got[c]))));
                    }
                }
            }
            // Nearest picks one stored texel and must match exactly. Linear gets two steps of 255,
            // because GPU filter weights have limited precision and the result is rounded.
            EXPECT_LE(worst, filter == NEAREST ? 0 : 2);
        }
    }
    // The image is shared by all the passes above, so its texture is deleted once at the end,
    // while the graphics still exists.
    graphics->delete_texture(&checker);
}

// Both halves draw onto a single pixel, so one value tells which border colour or which mip level
// was sampled.
TEST_F(OpenGLGraphics, DeferredBorderKeepsTheImagesColourAndMipmapSamplesTheAverage) {
    std::vector<uint32_t> pixels(16);
    for (int k = 0; k < 16; ++k)
        pixels[static_cast<size_t>(k)] = ((k / 4 + k % 4) % 2 != 0) ? 0xFFFFFFFFu : 0xFF000000u;
    PImage checker(4, 4);
    std::copy(pixels.begin(), pixels.end(), checker.pixels);
    PShader* sampler = program(sample_fragment);
    sampler->use();

    // Border set with the wrap, applied by a bind after the texture was re-created: the image's blue stays.
    auto outside = offscreen(1, 1);
    outside->beginDraw();
    outside->texture(&checker);
    outside->texture_wrap(CLAMP_TO_BORDER, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    // Deleting the texture forces the next bind to create it again, so the wrap and border have to
    // come from what was remembered for the image and not from the old GL texture.
    outside->delete_texture(&checker);
    outside->stroke(255.0f, 0.0f, 0.0f);
    outside->texture_update_and_bind(&checker);
    sampler->use();
    // With both corners at (5, 5) each fragment samples the same point far outside 0..1, so only
    // the border colour can appear. Red would mean the current stroke had been used instead.
    sampler->set_uniform("u_lo", glm::vec2(5.0f, 5.0f));
    sampler->set_uniform("u_hi", glm::vec2(5.0f, 5.0f));
    outside->pass(sampler);
    outside->endDraw();
    std::vector<uint8_t> rgba;
    outside->read_framebuffer(rgba);
    EXPECT_EQ(pixel(rgba, 1, 0, 0), glm::u8vec4(0, 0, 255, 255));

    // The whole 4 x 4 texture minified onto one pixel reads the 1 x 1 mip level: grey, not black.
    sampler->use();
    sampler->set_uniform("u_lo", glm::vec2(0.0f, 0.0f));
    // One pixel now spans the whole texture, 4 texels across, and log2(4) = 2 selects the third
    // level after 4 x 4 and 2 x 2. Nearest sampling of the full level would read texel (2, 2),
    // which is black.
    sampler->set_uniform("u_hi", glm::vec2(1.0f, 1.0f));
    outside->beginDraw();
    outside->texture(&checker);
    outside->texture_filter(MIPMAP);
    outside->pass(sampler);
    outside->endDraw();
    outside->read_framebuffer(rgba);
    const glm::u8vec4 average = pixel(rgba, 1, 0, 0);
    // Half of the 16 texels are white, so the mean is 127.5; the margin leaves room for rounding
    // as the levels are built.
    EXPECT_NEAR(average.r, 128, 3);
    EXPECT_NEAR(average.g, 128, 3);
    outside->delete_texture(&checker);
}

// The two reads disagree on purpose about which row comes first, so the quadrant picture, in which
// every corner is different, is used to tell them apart.
TEST_F(OpenGLGraphics, BlockingReadsAreBottomUpAndRingReadsTopDownOneFrameLate) {
    const int w = 8;
    const int h = 6;
    auto graphics = offscreen(w, h);
    PShader* quadrants = program(quadrant_fragment);
    quadrants->use();
    quadrants->set_uniform("u_size", glm::vec2(w, h));
    PShader* solid = program(solid_fragment);
    auto draw = [&](PShader* s) {
        graphics->beginDraw();
        graphics->background(0.0f);
        graphics->pass(s);
        graphics->endDraw();
    };
    draw(quadrants);
    std::vector<uint8_t> bottom_up;
    ASSERT_TRUE(graphics->read_framebuffer(bottom_up));
    ASSERT_EQ(bottom_up.size(), static_cast<size_t>(w * h * 4));
    // The bottom-left quadrant satisfies both comparisons in the shader, hence red and green; blue
    // is 0.25 * 255 = 63.75, stored as 64.
    EXPECT_EQ(pixel(bottom_up, w, 0, 0), glm::u8vec4(255, 255, 64, 255));  // bottom left
    EXPECT_EQ(pixel(bottom_up, w, w - 1, h - 1), glm::u8vec4(0, 0, 64, 255));

    // Frame k comes back at call k + 1, top row first; the first call delivers its own frame at once.
    std::vector<uint8_t> ring;
    // False here goes with the first call, which has no earlier frame to hand out; the calls in
    // the loop return true.
    EXPECT_FALSE(graphics->read_framebuffer_pbo(ring, false));
    EXPECT_EQ(pixel(ring, w, 0, 0), glm::u8vec4(255, 0, 64, 255));  // top left
    EXPECT_EQ(pixel(ring, w, 0, h - 1), glm::u8vec4(255, 255, 64, 255));
    const std::array<glm::vec4, 3> colours = {glm::vec4(1, 0, 0, 1), glm::vec4(0, 1, 0, 1), glm::vec4(0, 0, 1, 1)};
    std::array<glm::u8vec4, 3> delivered{};
    for (size_t k = 0; k < colours.size(); ++k) {
        solid->use();
        solid->set_uniform("u_color", colours[k]);
        draw(solid);
        glFinish();  // the order is under test here, not the timing (the fake-GL ring test counts skips)
        const uint32_t skipped = graphics->readback_skipped_frames;
        EXPECT_TRUE(graphics->read_framebuffer_pbo(ring, false));
        // When a frame was skipped the slot stays all zero, so the checks below fail instead of
        // accepting an older picture left in ring.
        if (graphics->readback_skipped_frames == skipped) delivered[k] = pixel(ring, w, 0, 0);
    }
    // Each call returns the frame drawn before it: the quadrants' top-left corner, then red, then
    // green. Blue, the last frame drawn, is still in the ring when the test ends.
    EXPECT_EQ(delivered[0], glm::u8vec4(255, 0, 64, 255));
    EXPECT_EQ(delivered[1], glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(delivered[2], glm::u8vec4(0, 255, 0, 255));
}

// Covers both ways to present, each with and without multisampling, on a small framebuffer that
// takes the place of the window's.
TEST_F(OpenGLGraphics, PresentationFillsTheWindowFramebufferByBlitAndByTriangle) {
    for (const int samples : {4, 1}) {
        for (const bool blit : {true, false}) {
            SCOPED_TRACE(testing::Message() << samples << " samples, blit " << blit);
            antialiasing(samples);
            ColorTarget window_stand_in;
            // Created before the graphics, so that init finds this framebuffer bound and takes it
            // as the window's.
            window_stand_in.ensure(16, 8);
            auto graphics = offscreen(16, 8);
            graphics->beginDraw();
            graphics->background(255.0f, 0.0f, 0.0f);
            graphics->endDraw();
            // Blending is switched on beforehand to show that presenting leaves it as it was,
            // whichever way the picture is copied.
            OGL_set_blend(true);
            graphics->render_framebuffer_to_screen(blit);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            OGL_bind_framebuffer(GL_FRAMEBUFFER, window_stand_in.fbo);
            std::vector<uint8_t> rgba(16 * 8 * 4);
            glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            // Two opposite corners are enough to show that the picture reaches the full width and
            // height.
            EXPECT_EQ(pixel(rgba, 16, 15, 7), glm::u8vec4(255, 0, 0, 255));
            EXPECT_EQ(pixel(rgba, 16, 0, 0), glm::u8vec4(255, 0, 0, 255));
            graphics.reset();
            window_stand_in.release();
        }
    }
}

// Calls that give a GL object new storage, counted on their way to the driver while one of these lives. (Every
// GL name is a macro naming the table's member: the wrappers call the saved pointers.)
struct StorageCalls {
    // Static because the wrappers are captureless lambdas stored as plain function pointers. It
    // also means only one of these may live at a time: a second would record the first one's
    // wrappers as the real calls, and they would then call themselves without end.
    static inline int count = 0;
    static inline PFNGLTEXIMAGE2DPROC tex_image_2d = nullptr;
    static inline PFNGLTEXIMAGE2DMULTISAMPLEPROC tex_image_2d_multisample = nullptr;
    static inline PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
    static inline PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbuffer_storage_multisample = nullptr;
    static inline PFNGLBUFFERDATAPROC buffer_data = nullptr;
    // Member initialisers run before the constructor body, so this copy holds the table as it was
    // before any wrapper went in.
    GLFunctions saved = gl_functions;

    StorageCalls() {
        // The counter is static and would otherwise carry on from the previous instance.
        count = 0;
        tex_image_2d = glTexImage2D;
        tex_image_2d_multisample = glTexImage2DMultisample;
        renderbuffer_storage = glRenderbufferStorage;
        renderbuffer_storage_multisample = glRenderbufferStorageMultisample;
        buffer_data = glBufferData;
        glTexImage2D = [](GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum pf, GLenum ty,
                          const void* p) {
            ++count;
            tex_image_2d(t, l, f, w, h, b, pf, ty, p);
        };
        glTexImage2DMultisample = [](GLenum t, GLsizei n, GLenum f, GLsizei w, GLsizei h, GLboolean fixed) {
            ++count;
            tex_image_2d_multisample(t, n, f, w, h, fixed);
        };
        glRenderbufferStorage = [](GLenum t, GLenum f, GLsizei w, GLsizei h) {
            ++count;
            renderbuffer_storage(t, f, w, h);
        };
        glRenderbufferStorageMultisample = [](GLenum t, GLsizei n, GLenum f, GLsizei w, GLsizei h) {
            ++count;
            renderbuffer_storage_multisample(t, n, f, w, h);
        };
        glBufferData = [](GLenum t, GLsizeiptr n, const void* p, GLenum u) {
            ++count;
            buffer_data(t, n, p, u);
        };
    }
    // Puts the whole table back, so any other change made to it while this object lived is undone
    // too.
    ~StorageCalls() { gl_functions = saved; }
};

TEST_F(OpenGLGraphics, SteadyFramesGiveNoBufferNewStorage) {
    // The application's frame: a canvas drawn and shown as an image in the main graphics, which is resolved
    // and presented. Once warm, a frame of the same size must reuse every colour, depth and vertex store; a
    // re-specified 1920 x 1080 multisampled buffer costs the driver a fresh zeroed allocation each frame.
    for (const int samples : {4, 1}) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        antialiasing(samples);
        ColorTarget window_stand_in;
        window_stand_in.ensure(16, 8);
        auto main_graphics = offscreen(16, 8);
        auto canvas = offscreen(16, 8);
        // Drawing to the canvas is nested inside the main graphics' frame, so the main target has
        // to be bound again afterwards without being rebuilt.
        const auto frame = [&] {
            main_graphics->beginDraw();
            main_graphics->background(51.0f);
            canvas->beginDraw();
            canvas->background(0.0f, 0.0f, 255.0f);
            canvas->rect(2, 2, 4, 4);
            canvas->endDraw();
            main_graphics->image(canvas.get(), 0, 0, 16, 8);
            main_graphics->rect(8, 2, 4, 4);
            main_graphics->endDraw();
            main_graphics->render_framebuffer_to_screen(true);
            // Waits for the GPU, so no frame starts while an earlier one is still using its
            // buffers.
            glFinish();
        };
        // The first frames may create their stores, so they run before the counting starts.
        frame();
        frame();
        {
            const StorageCalls storage;
            for (int k = 0; k < 3; ++k) frame();
            EXPECT_EQ(StorageCalls::count, 0);
        }
        OGL_bind_framebuffer(GL_FRAMEBUFFER, window_stand_in.fbo);
        std::vector<uint8_t> rgba(16 * 8 * 4);
        glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The corner lies outside both rectangles, so blue there is the canvas background, shown
        // over the main graphics' grey. It proves that the counted frames really drew and were
        // presented.
        EXPECT_EQ(pixel(rgba, 16, 0, 0), glm::u8vec4(0, 0, 255, 255));
        canvas.reset();
        main_graphics.reset();
        window_stand_in.release();
    }
}

TEST_F(OpenGLGraphics, WindowGraphicsReadsTheFramebufferItWasGiven) {
    // The warnings checked at the end are given once per process, so they must not have been used
    // up by another test.
    in_a_fresh_process([&] {
        // A window framebuffer that is not 0, as some platforms give: reads and draws must use it.
        ColorTarget window_stand_in;
        // This leaves its framebuffer bound, and init below takes whatever is bound as the
        // window's; the first expectation checks that.
        window_stand_in.ensure(16, 8);
        auto graphics = std::make_unique<PGraphicsOpenGL_3>(false);
        graphics->init(nullptr, 16, 8, false);
        EXPECT_EQ(graphics->window_framebuffer, window_stand_in.fbo);
        // A window graphics owns no offscreen buffer, so its own framebuffer name stays 0 although
        // the window's name is not 0 here.
        EXPECT_EQ(graphics->framebuffer.id, 0u);
        graphics->beginDraw();
        graphics->background(255.0f, 0.0f, 0.0f);
        graphics->endDraw();
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(graphics->read_framebuffer(rgba));
        EXPECT_EQ(pixel(rgba, 16, 3, 3), glm::u8vec4(255, 0, 0, 255));
        // Offscreen-only state handling warns once per operation, however often it is called.
        LogCapture log;
        for (int i = 0; i < 2; ++i) {
            graphics->store_fbo_state();
            graphics->bind_fbo();
            graphics->restore_fbo_state();
        }
        // Three operations called twice each make six calls, but only one warning for each
        // operation.
        EXPECT_EQ(LogCapture::count(log.warnings, "requires render_to_offscreen to be true."), 3u);
        graphics.reset();
        window_stand_in.release();
    });
}

// A square with a square hole and a colour per outer corner, so a buffer that lost the hole, the colours or
// the transform draws a different picture from the immediate fill.
std::unique_ptr<PShape> framed_square() {
    auto s = std::make_unique<PShape>();
    s->beginShape(POLYGON);
    for (const glm::vec2 p : {glm::vec2(6, 5), glm::vec2(58, 4), glm::vec2(57, 43), glm::vec2(7, 42)}) {
        s->vertex(p.x, p.y, 0.0f, 0.0f, 0.0f);
    }
    s->beginContour();
    // The hole turns in the same direction as the outline, so cutting it out cannot depend on the
    // caller giving it the opposite winding.
    for (const glm::vec2 p : {glm::vec2(24, 18), glm::vec2(40, 18), glm::vec2(40, 30), glm::vec2(24, 30)}) {
        s->vertex(p.x, p.y, 0.0f, 0.0f, 0.0f);
    }
    s->endContour();
    s->endShape(true);
    // Without a stroke, both the tessellation count and the pixels come from the fill alone.
    s->noStroke();
    const std::array<uint32_t, 4> corners = {0xFF2040E0u, 0xFF10C030u, 0xFFE0E0E0u, 0xFF8020A0u};
    // Indices 0 to 3 are the outer corners, which were added first; the hole's vertices are not
    // given a colour here.
    for (int i = 0; i < 4; ++i) s->setFill(i, corners[static_cast<size_t>(i)]);
    return s;
}

// Compares a shape drawn from its kept buffer with the same shape filled anew. The tessellator
// counter shows when work is repeated, and the pixels show whether both ways give the same
// picture.
TEST_F(OpenGLGraphics, RetainedShapesTessellateOnceAndDrawAsTheirImmediateFills) {
    const int w = 64;
    const int h = 48;
    auto graphics = offscreen(w, h);
    std::unique_ptr<PShape> s = framed_square();
    const auto frame = [&] {
        graphics->beginDraw();
        graphics->background(0.0f);
        s->draw(graphics.get());
        graphics->endDraw();
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(graphics->read_framebuffer(rgba));
        return rgba;
    };

    s->set_buffered(true);
    // The counter is shared by all shapes and never reset here, so only differences from this
    // value mean anything.
    const uint64_t before = PShape::tessellator_calls;
    std::vector<uint8_t> buffered;
    for (int i = 0; i < 100; ++i) buffered = frame();
    EXPECT_EQ(PShape::tessellator_calls - before, 1u);
    ASSERT_NE(s->vertex_buffer, nullptr);
    EXPECT_EQ(s->vertex_buffer->gpu_capacity, static_cast<int32_t>(s->vertex_buffer->vertices.size()))
        << "a retained fill's store holds its triangles and no spare room";
    // Moving the shape changes only the matrix it is drawn with.
    s->translate(1.0f, 1.0f, 0.0f);
    s->rotate(0.05f);
    for (int i = 0; i < 10; ++i) buffered = frame();
    EXPECT_EQ(PShape::tessellator_calls - before, 1u);
    // The read is bottom-up, so drawing row 24 is buffer row 48 - 1 - 24 = 23. The small move and
    // turn shift this spot by less than four pixels, and the hole's nearest edge is six away, so
    // it stays inside the hole.
    EXPECT_EQ(pixel(buffered, w, 32, h - 1 - 24), glm::u8vec4(0, 0, 0, 255)) << "the hole stays empty";
    EXPECT_NE(pixel(buffered, w, 14, h - 1 - 24), glm::u8vec4(0, 0, 0, 255)) << "the frame is filled";

    s->set_buffered(false);
    const std::vector<uint8_t> immediate = frame();
    // One unbuffered frame adds one tessellation. It uses the same transform as the last buffered
    // frame, so the two pictures can be compared directly.
    EXPECT_EQ(PShape::tessellator_calls - before, 2u);
    ASSERT_EQ(buffered.size(), immediate.size());
    int differing = 0;
    int worst = 0;
    for (size_t i = 0; i < buffered.size(); ++i) {
        const int d = std::abs(static_cast<int>(buffered[i]) - static_cast<int>(immediate[i]));
        worst = std::max(worst, d);
        // Counts colour channels that differ by more than one step; a difference of one is
        // accepted as rounding between the two ways of drawing.
        differing += d > 1 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "largest channel difference " << worst;

    // A texture is not kept in the buffer: a textured buffered shape fills immediately, every frame.
    PImage blue(2, 2);
    std::fill(blue.pixels, blue.pixels + 4, 0xFFFF0000u);
    s->set_buffered(true);
    // A white fill replaces the corner colours, so the blue of the image comes through untinted.
    s->setFill(0xFFFFFFFFu);
    s->texture(&blue);
    const uint64_t textured_before = PShape::tessellator_calls;
    std::vector<uint8_t> textured;
    for (int i = 0; i < 3; ++i) textured = frame();
    // Three frames cost three tessellations although the shape is marked as buffered, which shows
    // that the texture takes it off the retained path.
    EXPECT_EQ(PShape::tessellator_calls - textured_before, 3u);
    EXPECT_EQ(pixel(textured, w, 14, h - 1 - 24), glm::u8vec4(0, 0, 255, 255));
    EXPECT_EQ(pixel(textured, w, 32, h - 1 - 24), glm::u8vec4(0, 0, 0, 255));
    // The image is a local of this test, so the shape lets go of it before either is destroyed.
    s->noTexture();
    s.reset();  // its buffer goes while the context lives
}

TEST_F(OpenGLGraphics, GlobalLoadShaderCompilesOnTheCurrentGraphicsAndNeedsOne) {
    auto graphics = offscreen(4, 4);
    {
        LogCapture log;
        // With no current graphics the call must report an error and return null instead of
        // compiling.
        g = nullptr;
        EXPECT_EQ(ostrel::loadShader(fullscreen_vertex, solid_fragment, ""), nullptr);
        EXPECT_EQ(LogCapture::count(log.errors, "`loadShader` is only available after `settings()` has finished"), 1u);
    }
    // g only borrows the graphics, so it is set just around the calls that need it and cleared
    // before the graphics is destroyed.
    g = graphics.get();
    // The caller owns the returned program. Drawing with it below shows that it was linked and
    // usable, not merely non-null.
    std::unique_ptr<PShader> green(ostrel::loadShader(fullscreen_vertex, solid_fragment, ""));
    g = nullptr;
    ASSERT_NE(green, nullptr);
    green->use();
    green->set_uniform("u_color", glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    graphics->beginDraw();
    graphics->background(0.0f);
    graphics->pass(green.get());
    graphics->endDraw();
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(graphics->read_framebuffer(rgba));
    EXPECT_EQ(pixel(rgba, 4, 1, 1), glm::u8vec4(0, 255, 0, 255));
    // A program that does not compile is no program.
    LogCapture log;
    g = graphics.get();
    EXPECT_EQ(ostrel::loadShader(fullscreen_vertex, "#version 330 core\nnot glsl", ""), nullptr);
    g = nullptr;
    EXPECT_EQ(LogCapture::count(log.errors, "failed to load shader"), 1u);
}

}  // namespace
