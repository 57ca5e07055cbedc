// Pixels between CPU and GPU for the OpenGL 3.3 graphics: image textures up and down, the whole colour buffer
// up (three roads, by target kind) and down (blocking with a read memo, or one frame late through a ring).
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"

namespace ostrel {

namespace {

// Moves pixels between CPU buffers and GL textures or framebuffers. Callers keep the colour
// buffer's pixels top row first while GL keeps them bottom row first, so each road turns the rows
// once: in the full-screen draw, while copying on the CPU, or in the scaling blit. Uploads of the
// colour buffer raise draw_generation; a blocking download compares it with the value noted by the
// last one and skips the read when buffer, size and generation all match. Other downloads go on
// through OGL3_prepare_read_fbo.
int truncated(float value) { return static_cast<int>(value); }

// True when the rectangle's rows are as long as the image's, so the upload needs no row length or
// skips. The image's float size is truncated first: a width of 100.5 counts as 100.
bool whole_image(const PImage* image, int w, int h, int x, int y) {
    return x == 0 && y == 0 && w >= truncated(image->width) && h >= truncated(image->height);
}

// Blend, depth, scissor and culling off for a draw that must replace the picture, whatever the pass had set.
class ReplacingDraw {
public:
    // The current state is read before it is changed, so that the destructor can switch back on
    // just what was on. It runs at the end of the block around the draw, and the pass goes on with
    // its own settings.
    ReplacingDraw() : blend(OGL_blend_enabled()), depth(OGL_depth_test_enabled()) {
        scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        cull = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        OGL_set_blend(false);
        OGL_set_depth_test(false);
        if (scissor) glDisable(GL_SCISSOR_TEST);
        if (cull) OGL_set_cull_face(false);
    }
    ~ReplacingDraw() {
        if (blend) OGL_set_blend(true);
        if (depth) OGL_set_depth_test(true);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        if (cull) OGL_set_cull_face(true);
    }
    // A copy would restore the state a second time, when it is destroyed.
    ReplacingDraw(const ReplacingDraw&) = delete;
    ReplacingDraw& operator=(const ReplacingDraw&) = delete;

private:
    bool blend;
    bool depth;
    bool scissor = false;
    bool cull = false;
};

const char* const null_upload_message = "pixels pointer is null, cannot upload color buffer.";

}  // namespace

// `pixels` is laid out like the whole image, not like the rectangle: the unpack settings step into
// it by y rows and x pixels. For an image 100 wide, with x 10 and y 5, reading starts at element
// 510. A bad argument is reported and nothing is uploaded.
void PGraphicsOpenGL_3::upload_texture(PImage* image, const uint32_t* pixels, int w, int h, int x, int y) {
    const char* const where = "'upload_texture' :: ";
    if (image == nullptr) return error(where, "image is nullptr.");
    if (pixels == nullptr) return error(where, "pixel data is nullptr");
    if (w < 1 || h < 1) return error(where, "invalid width or height");
    // The sums use 64 bits, so a huge x plus w cannot overflow and slip past the check.
    const int64_t right = static_cast<int64_t>(x) + w;
    const int64_t bottom = static_cast<int64_t>(y) + h;
    if (x < 0 || y < 0 || static_cast<double>(right) > image->width || static_cast<double>(bottom) > image->height) {
        return error(where, "parameters exceed image dimensions");
    }
    if (image->texture_id <= 0) {
        // The new texture holds the image's own buffer; the requested rectangle of `pixels` follows below.
        if (!OGL_generate_and_upload_image_as_texture(image) || image->texture_id <= 0) {
            return error(where, "failed to create texture");
        }
        image->texture_filter_dirty = true;
        image->texture_wrap_dirty = true;
    }
    const int previous = get_current_texture_id();
    OGL_bind_texture(image->texture_id, true);
    if (!whole_image(image, w, h, x, y)) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, truncated(image->width));
        glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Unpack settings belong to the context, not to the texture; left as they are, they would
    // shift later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // The upload wrote level 0 alone, so the smaller levels have to be rebuilt from it.
    if (image->generate_mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    OGL_bind_texture(previous, false);
}

// Attaches the texture to a framebuffer kept for this purpose and reads it into image->pixels,
// which must have room for the truncated width times height. An image without a texture or without
// area is left alone, with no error.
void PGraphicsOpenGL_3::download_texture(PImage* image) {
    const char* const where = "'download_texture' :: ";
    if (image == nullptr) return error(where, "image is nullptr");
    if (image->pixels == nullptr) return error(where, "pixel data is nullptr");
    if (image->texture_id < 1) return;
    const int w = truncated(image->width);
    const int h = truncated(image->height);
    if (w < 1 || h < 1) return;
    if (download_fbo == 0) glGenFramebuffers(1, &download_fbo);
    OGL_bind_framebuffer(GL_FRAMEBUFFER, download_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(image->texture_id),
                           0);
    OGL3_read_pixels(w, h, image->pixels);
    // Goes back to the framebuffer this graphics draws into, not to whichever was bound before the
    // call.
    OGL_bind_framebuffer(GL_FRAMEBUFFER, get_render_target_fbo_id());
    _active_render_target = nullptr;
    // Image textures hold their rows as uploaded (top row first); only a graphics' colour buffer is bottom-up.
    if (dynamic_cast<PGraphics*>(image) != nullptr) OGL3_flip_rows(image->pixels, w, h);
}

// `pixels` must hold the whole framebuffer at its physical size. The generation goes up even when
// a road gives up early; the cost is at most a read that could have been skipped.
void PGraphicsOpenGL_3::upload_colorbuffer(uint32_t* pixels) {
    if (pixels == nullptr) return error("'upload_colorbuffer' :: ", null_upload_message);
    if (framebuffer.width < 1 || framebuffer.height < 1) return;
    if (!render_to_offscreen) {
        upload_colorbuffer_to_window(pixels);
    } else if (framebuffer.msaa) {
        upload_colorbuffer_multisampled(pixels);
    } else {
        upload_colorbuffer_through_pbo(pixels);
    }
    ++draw_generation;
}

// glTexSubImage2D cannot write multisampled storage, so the pixels go into a plain texture of the
// same size, which is then drawn over the target. The texture is kept until the framebuffer's size
// changes.
void PGraphicsOpenGL_3::upload_colorbuffer_multisampled(const uint32_t* pixels) {
    const int w = framebuffer.width;
    const int h = framebuffer.height;
    SizedName& staging = colorbuffer_upload_texture;
    if (staging.name != 0 && (staging.width != w || staging.height != h)) {
        OGL_delete_texture(staging.name);
        staging = {};
    }
    if (staging.name == 0) {
        glGenTextures(1, &staging.name);
        OGL_bind_texture(static_cast<int32_t>(staging.name), true);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        staging.width = w;
        staging.height = h;
    }
    OGL_bind_texture(static_cast<int32_t>(staging.name), true);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    OGL_bind_texture(0, false);
    store_fbo_state();
    bind_fbo();
    OGL_viewport(0, 0, w, h);
    push_texture_id();
    {
        const ReplacingDraw replacing;
        OGL3_draw_fullscreen_texture(staging.name, true);
    }
    pop_texture_id();
    render_target.needs_resolve = true;
    // Inside a frame endDraw does this resolve. Outside one, users of texture_id would otherwise
    // go on seeing the old picture.
    if (!in_draw) {
        render_target.resolve(framebuffer);
        render_target.needs_resolve = false;
        texture_id = static_cast<int32_t>(render_target.resolve_target.texture);
    }
    restore_fbo_state();
    _active_render_target = nullptr;
}

// Fills a pixel buffer with the rows turned over and lets GL copy from there into the colour
// texture, so one pass over the pixels both flips and hands them over. The mapping comes before
// any texture is bound, so a failure has only the buffer binding to undo.
void PGraphicsOpenGL_3::upload_colorbuffer_through_pbo(const uint32_t* pixels) {
    const int w = framebuffer.width;
    const int h = framebuffer.height;
    SizedName& pbo = colorbuffer_upload_pbo;
    if (pbo.name != 0 && (pbo.width != w || pbo.height != h)) {
        OGL_delete_buffer(pbo.name);
        pbo = {};
    }
    const auto bytes = static_cast<GLsizeiptr>(static_cast<int64_t>(w) * h * 4);
    if (pbo.name == 0) {
        // Storage once per size: a fresh store on every upload costs its page faults each time.
        glGenBuffers(1, &pbo.name);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo.name);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        pbo.width = w;
        pbo.height = h;
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo.name);
    // Invalidating says the old contents are not needed, so the driver can avoid waiting for an
    // earlier upload that still reads them.
    void* mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped == nullptr) {
        // An unfilled buffer would replace the picture with garbage.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return error("'upload_colorbuffer' :: cannot map the pixel unpack buffer, upload skipped.");
    }
    OGL3_copy_rows_flipped(static_cast<unsigned char*>(mapped), reinterpret_cast<const unsigned char*>(pixels), w * 4,
                           h);
    // GL may not read from the buffer while it is mapped, so this has to come before
    // glTexSubImage2D.
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    push_texture_id();
    OGL_bind_texture(static_cast<int32_t>(framebuffer.texture_id), true);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With an unpack buffer bound, the null pointer means offset 0 in that buffer.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // If it stayed bound, later uploads would have their client pointers taken as offsets into it.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    pop_texture_id();
}

// Binds no framebuffer and sets no viewport, so the picture lands where the current ones point.
// The texture behind texture_id must be at least as large as the framebuffer; without one nothing
// is drawn.
void PGraphicsOpenGL_3::upload_colorbuffer_to_window(const uint32_t* pixels) {
    if (texture_id <= 0) return;
    push_texture_id();
    OGL_bind_texture(texture_id, true);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, framebuffer.width, framebuffer.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    {
        const ReplacingDraw replacing;
        OGL3_draw_fullscreen_texture(static_cast<uint32_t>(texture_id), true);
    }
    pop_texture_id();
}

// `pixels` is the whole picture, of which just the rectangle is sent. That takes a plain offscreen
// texture and a rectangle inside the framebuffer; in other cases the full upload takes over and
// raises the generation itself.
void PGraphicsOpenGL_3::upload_colorbuffer(uint32_t* pixels, int x, int y, int w, int h) {
    if (pixels == nullptr) return error("'upload_colorbuffer' :: ", null_upload_message);
    const bool direct = render_to_offscreen && !framebuffer.msaa && x >= 0 && y >= 0 && w >= 1 && h >= 1 &&
                        static_cast<int64_t>(x) + w <= framebuffer.width &&
                        static_cast<int64_t>(y) + h <= framebuffer.height;
    if (!direct) return upload_colorbuffer(pixels);
    std::vector<uint32_t> block(static_cast<size_t>(w) * static_cast<size_t>(h));
    const auto stride = static_cast<size_t>(framebuffer.width);
    for (int i = 0; i < h; ++i) {
        const uint32_t* from = pixels + (static_cast<size_t>(y) + static_cast<size_t>(i)) * stride + x;
        // Rows go in last to first. With a framebuffer height of 100, y 10 and h 20, the
        // rectangle's top row lands in block row 19, and the block goes to GL row 100 - 10 - 20 =
        // 70.
        std::memcpy(block.data() + static_cast<size_t>(h - 1 - i) * static_cast<size_t>(w), from,
                    static_cast<size_t>(w) * 4);
    }
    push_texture_id();
    OGL_bind_texture(static_cast<int32_t>(framebuffer.texture_id), true);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, framebuffer.height - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
    pop_texture_id();
    ++draw_generation;
}

void PGraphicsOpenGL_3::download_colorbuffer(uint32_t* pixels, bool blocking) {
    download_colorbuffer(pixels, framebuffer.width, framebuffer.height, blocking);
}

// w and h may differ from the framebuffer's size, in which case one blit both scales and flips.
// The memo is consulted for blocking reads alone, and is written once the read has been issued.
void PGraphicsOpenGL_3::download_colorbuffer(uint32_t* pixels, int w, int h, bool blocking) {
    if (pixels == nullptr) return error("'download_colorbuffer' :: pixels pointer is null.");
    if (w < 1 || h < 1) return;
    if (blocking && OGL3_skip_read(pixels, w, h)) return;
    const bool flipped = OGL3_prepare_read_fbo(w, h, true);
    OGL3_readback(pixels, w, h, blocking, flipped);
    OGL3_note_read(pixels, w, h, blocking);
}

// True when `buffer` should already hold this very picture. The memo knows the pointer but not the
// contents, so code that changes the pixels and wants them read again must call forget_pixel_read
// first.
bool PGraphicsOpenGL_3::OGL3_skip_read(const void* buffer, int w, int h) const {
    return buffer != nullptr && buffer == last_read_buffer && w == last_read_width && h == last_read_height &&
           last_read_generation == draw_generation;
}

void PGraphicsOpenGL_3::OGL3_readback(uint32_t* pixels, int w, int h, bool blocking, bool already_flipped) {
    if (blocking) {
        OGL3_read_pixels(w, h, pixels);
        if (!already_flipped) OGL3_flip_rows(pixels, w, h);
    } else {
        readback_ring.read(reinterpret_cast<unsigned char*>(pixels), w, h, !already_flipped, readback_skipped_frames);
    }
    // Preparing the read may have left the resolved or scaled framebuffer bound; later drawing
    // belongs in this graphics' own one.
    if (render_to_offscreen) OGL_bind_framebuffer(GL_FRAMEBUFFER, framebuffer.id);
}

void PGraphicsOpenGL_3::OGL3_note_read(void* buffer, int w, int h, bool blocking) {
    // After a non-blocking read the buffer may hold an earlier frame. Noting null keeps the next
    // blocking read from being skipped.
    last_read_buffer = blocking ? buffer : nullptr;
    last_read_width = w;
    last_read_height = h;
    last_read_generation = draw_generation;
}

// Clearing the pointer is enough, since OGL3_skip_read rejects a null memo whatever the size and
// generation say.
void PGraphicsOpenGL_3::forget_pixel_read() { last_read_buffer = nullptr; }

}  // namespace ostrel
