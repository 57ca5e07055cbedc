// Image textures on unit 0: creation on first bind, the sampling state kept in step with the image's modes.
#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_state_cache.h"
#include "framework/graphics/opengl/pgraphics_opengl.h"

namespace ostrel {

namespace {

// Binds `id` on unit 0 with the call always issued, and records it.
void bind_unit0_always(uint32_t id) {
    // glBindTexture acts on the active unit, so unit 0 is selected first; otherwise the bind would
    // land on whichever unit was used last.
    OGL_active_texture(0);
    glBindTexture(GL_TEXTURE_2D, id);
    // The entry counts as valid only while the cache is not bypassed. Under bypass it is stored as
    // invalid, so the next `texture_update_and_bind` sees that and issues the bind again instead
    // of relying on the recorded id.
    gl_state_cache.texture_2d[0] = {id, !gl_state_cache.bypass};
}

// Leaves unit 0 with texture 0 bound, so a draw after a failed `texture_update_and_bind` does not
// sample the texture of an earlier image.
void select_no_texture() {
    OGL_active_texture(0);
    OGL_bind_texture_2d(0);
}

glm::vec4 border_of(const PImage& image) {
    const std::array<float, 4>& c = image.texture_border_color;
    return {c[0], c[1], c[2], c[3]};
}

}  // namespace

// Checks the image before asking GL for a name, so a refused image creates no GL object and keeps
// its `texture_id`. On success the new texture stays bound on unit 0, which
// `texture_update_and_bind` relies on when it applies the image's modes right afterwards.
bool PGraphicsOpenGL::OGL_generate_and_upload_image_as_texture(PImage* image) {
    const char* const where = "'OGL_generate_and_upload_image_as_texture' :: ";
    if (image == nullptr) {
        error(where, "image is nullptr");
        return false;
    }
    if (image->pixels == nullptr) {
        error(where, "pixel data is nullptr");
        return false;
    }
    // Written as negated comparisons so that a NaN size is refused too; `width <= 0.0f` would be
    // false for NaN and let it through.
    if (!(image->width > 0.0f) || !(image->height > 0.0f)) {
        error(where, "invalid width or height");
        return false;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) {
        error(where, "texture ID generation failed");
        return false;
    }
    // Stored signed because -1 is the mark for an image without a texture.
    image->texture_id = static_cast<int32_t>(id);
    bind_unit0_always(id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minification filter reads mipmap levels, so a texture with level 0 alone needs
    // GL_LINEAR here to be complete. The mipmap filter is chosen only when the levels are
    // generated below.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    image->generate_mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // RGBA8 rows are a multiple of 4 bytes, so this alignment adds no padding: a width of 3 gives
    // 12 bytes per row, exactly as packed in `pixels`.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<int>(image->width), static_cast<int>(image->height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image->pixels);
    // Has to follow the upload, because the smaller levels are computed from level 0.
    if (image->generate_mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

// Changes the texture bound on the active unit, so the caller binds the right one first. An
// unknown value is reported and leaves the parameters as they were.
void PGraphicsOpenGL::OGL_texture_filter(TextureFilter filter) {
    GLint min_filter = 0;
    GLint mag_filter = 0;
    switch (filter) {
        case NEAREST:
            min_filter = mag_filter = GL_NEAREST;
            break;
        case LINEAR:
            min_filter = mag_filter = GL_LINEAR;
            break;
        case MIPMAP:
            min_filter = GL_LINEAR_MIPMAP_LINEAR;
            // Magnification has no mipmap variants in GL; GL_LINEAR is the smoothest value it
            // accepts.
            mag_filter = GL_LINEAR;
            break;
        default:
            error("'OGL_texture_filter' :: unknown texture filter type");
            return;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    // A mipmap filter over a texture with level 0 alone samples black: build the levels it reads.
    if (filter == MIPMAP) glGenerateMipmap(GL_TEXTURE_2D);
}

// Applies one mode to both axes of the texture bound on the active unit. The border colour is sent
// only for CLAMP_TO_BORDER, the one mode here that samples it.
void PGraphicsOpenGL::OGL_texture_wrap(TextureWrap wrap, const glm::vec4& border_color) {
    GLint mode = 0;
    switch (wrap) {
        case REPEAT:
            mode = GL_REPEAT;
            break;
        case CLAMP_TO_EDGE:
            mode = GL_CLAMP_TO_EDGE;
            break;
        case CLAMP_TO_BORDER:
            mode = GL_CLAMP_TO_BORDER;
            break;
        case MIRRORED_REPEAT:
            mode = GL_MIRRORED_REPEAT;
            break;
        default:
            error("'OGL_texture_wrap' :: unknown texture wrap type");
            return;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    if (wrap == CLAMP_TO_BORDER) {
        const float color[4] = {border_color.x, border_color.y, border_color.z, border_color.w};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, color);
    }
}

// Makes the image's texture current on unit 0, creating it on first use, and then applies the
// modes still marked dirty. Returns the GL id, or 0 with no texture bound when the image is null
// or its texture cannot be made.
int PGraphicsOpenGL::texture_update_and_bind(PImage* image) {
    if (image == nullptr) {
        select_no_texture();
        return 0;
    }
    if (image->texture_id == -1) {
        if (!OGL_generate_and_upload_image_as_texture(image) || image->texture_id == -1) {
            error("'texture_update_and_bind' :: cannot create texture from image.");
            select_no_texture();
            return 0;
        }
        // A new texture starts clamped and linear: a re-created one (after `delete_texture`) must get the
        // image's modes again even though they were applied to the texture before.
        image->texture_filter_dirty = true;
        image->texture_wrap_dirty = true;
    } else {
        const uint32_t id = static_cast<uint32_t>(image->texture_id);
        OGL_active_texture(0);
        // Pending modes are written with glTexParameteri, which changes whatever GL really has
        // bound, so the bind is then issued without consulting the cache. With nothing pending and
        // a valid entry, the cached bind is enough.
        const bool pending = image->texture_filter_dirty || image->texture_wrap_dirty;
        if (pending || !gl_state_cache.texture_2d[0].valid) {
            bind_unit0_always(id);
        } else {
            OGL_bind_texture_2d(id);
        }
    }
    if (image->texture_filter_dirty) {
        image->texture_filter_dirty = false;
        // Remembered on the image so that a texture created again later gets its levels during the
        // upload.
        if (image->texture_filter_mode == MIPMAP) image->generate_mipmaps = true;
        OGL_texture_filter(image->texture_filter_mode);
    }
    if (image->texture_wrap_dirty) {
        image->texture_wrap_dirty = false;
        OGL_texture_wrap(image->texture_wrap_mode, border_of(*image));
    }
    return image->texture_id;
}

// Sets the filter of `current_texture`, and does nothing without one. The update comes first so
// that the texture exists if it can be made; the new filter then overrides any older mode that the
// update applied.
void PGraphicsOpenGL::texture_filter(TextureFilter filter) {
    PImage* image = current_texture;
    if (image == nullptr) return;
    texture_update_and_bind(image);
    if (filter != image->texture_filter_mode) {
        image->texture_filter_mode = filter;
        image->texture_filter_dirty = true;
    }
    // No texture could be made: the mode waits, dirty, for the bind that creates one.
    if (image->texture_id == -1) return;
    // Bound again with a forced call, so the parameters below reach this image's texture whatever
    // the cache recorded.
    bind_unit0_always(static_cast<uint32_t>(image->texture_id));
    if (filter == MIPMAP) image->generate_mipmaps = true;
    OGL_texture_filter(filter);
    image->texture_filter_dirty = false;
}

// Follows the same steps as `texture_filter`, but also stores the border colour on each call, so a
// new colour is kept even when the wrap mode stays the same.
void PGraphicsOpenGL::texture_wrap(TextureWrap wrap, glm::vec4 border_color) {
    PImage* image = current_texture;
    if (image == nullptr) return;
    texture_update_and_bind(image);
    if (wrap != image->texture_wrap_mode) {
        image->texture_wrap_mode = wrap;
        image->texture_wrap_dirty = true;
    }
    // The border belongs to the image: a later deferred bind must not take whatever stroke is current then.
    image->texture_border_color = {border_color.x, border_color.y, border_color.z, border_color.w};
    // Without a texture the stored mode and border wait on the image; creating the texture marks
    // both modes dirty, and that bind applies them.
    if (image->texture_id == -1) return;
    bind_unit0_always(static_cast<uint32_t>(image->texture_id));
    OGL_texture_wrap(wrap, border_color);
    image->texture_wrap_dirty = false;
}

}  // namespace ostrel
