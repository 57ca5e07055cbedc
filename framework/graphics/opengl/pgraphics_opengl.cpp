/*
 * Binds a graphics' framebuffer and viewport before it draws, and turns blend modes, clears and
 * texture binds into GL calls. The shared _active_render_target lets ensure_render_target skip a
 * rebind, so code that binds another framebuffer must clear it. beginDraw forgets the cached
 * state, binds the target and sets a known baseline; flush and background_f then go through
 * ensure_render_target, and endDraw gives the target up. draw_generation is raised where the
 * picture or the state may have changed, so that read-back notices.
 */
#include "framework/graphics/opengl/pgraphics_opengl.h"

#include <array>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

namespace {

struct BlendState {
    std::array<uint32_t, 2> equation;  // RGB, alpha
    std::array<uint32_t, 4> factors;   // source RGB, destination RGB, source alpha, destination alpha
};

// Alpha of BLEND is "over" (ONE, ONE_MINUS_SRC_ALPHA): a saturating sum would push destination alpha above 1
// in float colour buffers and composite offscreen graphics wrongly.
constexpr BlendState blend_over{{GL_FUNC_ADD, GL_FUNC_ADD},
                                {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}};

// The blend stage computes source * source factor, combined by the equation with destination *
// destination factor. The additive modes sum alpha with ONE, ONE, so 0.25 over 0.5 gives 0.75.
BlendState blend_state_of(BlendMode mode) {
    switch (mode) {
        case ADD:
            return {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE}};
        case SUBTRACT:
            // Reverse subtract is destination minus source: 0.8 under a source of 0.5 at alpha 0.5
            // gives 0.8 - 0.25 = 0.55.
            return {{GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD}, {GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE}};
        case LIGHTEST:
            // GL_MAX and GL_MIN ignore the factors, so source alpha does not weight the colour
            // here or in DARKEST.
            return {{GL_MAX, GL_FUNC_ADD}, {GL_ONE, GL_ONE, GL_ONE, GL_ONE}};
        case DARKEST:
            return {{GL_MIN, GL_FUNC_ADD}, {GL_ONE, GL_ONE, GL_ONE, GL_ONE}};
        case MULTIPLY:
            return {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_ZERO, GL_SRC_COLOR, GL_ONE, GL_ONE}};
        case SCREEN:
            // s * (1 - d) + d: source 0.5 on destination 0.4 gives 0.3 + 0.4 = 0.7.
            return {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE, GL_ONE}};
        case EXCLUSION:
            // s * (1 - d) + d * (1 - s): source 0.5 on destination 0.4 gives 0.3 + 0.2 = 0.5.
            return {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE}};
        case REPLACE:
        case DIFFERENCE:
        case OVERLAY:
        case HARD_LIGHT:
        case SOFT_LIGHT:
        case DODGE:
        case BURN:
            return {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}};
        case MULTIPLY_ALPHA:
            // s * d + d * (1 - alpha): source 0.5 at alpha 0.5 on destination 0.4 gives 0.2 + 0.2
            // = 0.4.
            return {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}};
        default:
            return blend_over;
    }
}

bool warned_replacement_blend = false;

}  // namespace

uint32_t PGraphicsOpenGL::get_render_target_fbo_id() const { return render_to_offscreen ? framebuffer.id : 0; }

void PGraphicsOpenGL::invalidate_gl_state() {
    _active_render_target = nullptr;
    gl_state_cache.invalidate();
    ++draw_generation;
}

void PGraphicsOpenGL::invalidate_render_target() {
    _active_render_target = nullptr;
    gl_state_cache.invalidate_render_target();
}

// Compares the object, not its size, so a resize has to clear the active target for the new
// viewport to be set; PGraphicsOpenGL_3::resize does so through invalidate_gl_state.
void PGraphicsOpenGL::ensure_render_target() {
    if (_active_render_target == this) return;
    OGL_bind_framebuffer(GL_FRAMEBUFFER, get_render_target_fbo_id());
    OGL_viewport(0, 0, framebuffer.width, framebuffer.height);
    _active_render_target = this;
}

void PGraphicsOpenGL::bind_framebuffer_texture() const {
    OGL_active_texture(0);
    OGL_bind_texture_2d(framebuffer.texture_id);
}

void PGraphicsOpenGL::flush() {
    // Before the base flush, so that what it draws lands in this graphics' framebuffer.
    ensure_render_target();
    PGraphics::flush();
}

void PGraphicsOpenGL::background_f(float r, float g, float b, float a) {
    PGraphics::background_f(r, g, b, a);
    ensure_render_target();
    const GLCacheEntry<uint32_t>& depth_mask = gl_state_cache.depth_mask;
    // glClear obeys the depth mask, so with writes off the depth buffer would keep its old values.
    // Writes are turned on for the clear and off again only if the cache knew them to be off; an
    // unknown entry leaves them on.
    const bool writes_were_off = depth_mask.valid && depth_mask.value == 0;
    OGL_depth_mask(true);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++draw_generation;
    if (writes_were_off) OGL_depth_mask(false);
}

void PGraphicsOpenGL::beginDraw() {
    // Forgotten first: what the frame's start binds (an empty flush binds the target) is then known.
    gl_state_cache.invalidate();
    PGraphics::beginDraw();
    ++draw_generation;
    if (render_to_offscreen) {
        bind_fbo();
    } else {
        OGL_bind_framebuffer(GL_FRAMEBUFFER, get_render_target_fbo_id());
    }
    OGL_viewport(0, 0, framebuffer.width, framebuffer.height);
    _active_render_target = this;
    OGL_set_blend(false);
    OGL_set_depth_test(false);
    // Scissor test and colour mask also limit glClear, so a leftover from other code would cut
    // later backgrounds as well as shapes.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    OGL_depth_mask(true);
    OGL_use_program(0);
    OGL_bind_vertex_array(0);
    OGL_active_texture(0);
    OGL_bind_texture_2d(0);
}

void PGraphicsOpenGL::endDraw() {
    // Comes first, while the own framebuffer is still bound; afterwards restore_fbo_state puts the
    // earlier bindings back.
    PGraphics::endDraw();
    if (render_to_offscreen) {
        restore_fbo_state();
        finish_fbo();
    }
    // The bindings may no longer be this graphics' own, so the next draw must bind again.
    _active_render_target = nullptr;
}

void PGraphicsOpenGL::set_default_graphics_state() {
    background_color(0xFF202020u);
    blendMode(BLEND);
}

void PGraphicsOpenGL::blendMode(BlendMode mode) {
    // The flush must precede the assignment, or pending shapes would be drawn under the new mode.
    // The GL state is applied even for an unchanged mode, because beginDraw switches blending off
    // without touching blend_mode.
    if (get_blend_mode() != mode) flush();
    blend_mode = mode;
    OGL_apply_blend_mode(mode);
}

bool PGraphicsOpenGL::is_opengl() { return true; }

void PGraphicsOpenGL::OGL_apply_blend_mode(BlendMode mode) {
    // The range test depends on the enum order from REPLACE to BURN. The flag is shared, so one
    // graphics' warning silences the others.
    if (mode >= REPLACE && mode <= BURN && !warned_replacement_blend) {
        warned_replacement_blend = true;
        warning("'blendMode' :: blend mode ", static_cast<int>(mode),
                " has no GPU blend form :: shapes draw as plain replacement (REPLACE).");
    }
    const BlendState state = blend_state_of(mode);
    // Stays on for the replacement modes too: factors ONE and ZERO pass the source through
    // unchanged.
    OGL_set_blend(true);
    OGL_blend_equation(state.equation[0], state.equation[1]);
    OGL_blend_func(state.factors[0], state.factors[1], state.factors[2], state.factors[3]);
}

void PGraphicsOpenGL::OGL_bind_texture(int32_t texture, bool force) {
    OGL_active_texture(0);
    if (!force) {
        OGL_bind_texture_2d(static_cast<uint32_t>(texture));
        return;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    // The forced bind goes around the cache, so the entry for unit 0 is written by hand. Under
    // bypass it is marked invalid and is not relied on later.
    gl_state_cache.texture_2d[0] = {static_cast<uint32_t>(texture), !gl_state_cache.bypass};
}

bool PGraphicsOpenGL::OGL_read_framebuffer(const FrameBufferObject& fbo, std::vector<unsigned char>& pixels) {
    // Negative sizes count as 0, and an empty read succeeds without a GL call. Widening to size_t
    // before multiplying avoids int overflow; 3 x 2 pixels take 24 bytes.
    const int w = fbo.width > 0 ? fbo.width : 0;
    const int h = fbo.height > 0 ? fbo.height : 0;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    if (pixels.empty()) return true;
    // RGBA8 rows are multiples of 4 bytes, so this alignment adds no padding and the rows fill the
    // vector exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return true;
}

void PGraphicsOpenGL::delete_texture(PImage* image) {
    if (image == nullptr || image->texture_id <= 0) return;
    delete_texture_id(image->texture_id);
    // Makes a second call return at the check above instead of deleting a name GL may have reused.
    image->texture_id = -1;
}

void PGraphicsOpenGL::delete_texture_id(int id) {
    if (id < 1) return;
    OGL_delete_texture(static_cast<uint32_t>(id));
}

}  // namespace ostrel
