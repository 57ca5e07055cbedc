// The OpenGL 3.3 core graphics: the main graphics `g` of the OpenGL subsystem and every graphics made by
// `createGraphics` under it. It draws into an offscreen framebuffer of its own (optionally multisampled, then
// resolved at the end of each pass) or straight into the window, presents, reads its pixels back and runs
// full-screen shader passes. Main thread with the main context current only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/opengl/pgraphics_opengl.h"
#include "framework/graphics/opengl/pixel_readback.h"
#include "framework/graphics/opengl/render_target.h"

namespace ostrel {

class PGraphicsOpenGL_3 : public PGraphicsOpenGL {
public:
    // A GL name with the size it was made for.
    struct SizedName {
        uint32_t name = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    PShader* fullscreen_shader = nullptr;  // owned; presentation program
    uint32_t fullscreen_vao = 0;           // empty vertex array of the fullscreen triangle
    uint32_t stored_read_framebuffer = 0;
    uint32_t stored_draw_framebuffer = 0;
    uint32_t window_framebuffer = 0;  // the framebuffer bound at `init`: where presentation draws
    uint32_t window_renderbuffer = 0;
    std::array<int32_t, 4> stored_viewport{};
    uint32_t stored_program = 0;
    RenderTarget render_target;
    bool in_draw = false;
    ColorTarget read_scale_target;
    ColorTarget copy_target;
    uint32_t download_fbo = 0;
    PboReadRing readback_ring;
    PboReadRing framebuffer_read_ring;
    uint32_t readback_skipped_frames = 0;
    void* last_read_buffer = nullptr;
    int32_t last_read_width = 0;
    int32_t last_read_height = 0;
    uint64_t last_read_generation = 0;
    SizedName colorbuffer_upload_pbo;
    SizedName colorbuffer_upload_texture;

    // Sets the GL blend state: the main context must be current. Creates no GL object.
    explicit PGraphicsOpenGL_3(bool render_to_offscreen);
    ~PGraphicsOpenGL_3() override;

    // Creates the colour buffer at width x height device pixels, the shape renderer with the built-in programs
    // and the presentation program. Once per object.
    void init(uint32_t* pixels, int width, int height, bool owns_pixels) override;
    // Re-creates the colour buffer at the new size; the multisampling decision of `init` stays.
    void resize(int width, int height, PGraphics* graphics) override;
    void OGL3_create_render_target(bool report_msaa);
    static unsigned int pixel_format_to_gl_internal(PixelFormat format);
    // Whether an offscreen graphics made now is multisampled, as the antialiasing setting asks.
    static bool OGL3_offscreen_msaa();
    // The most samples a multisampled colour buffer may have in the current context.
    static int OGL3_max_msaa_samples();
    // The samples per pixel of an offscreen graphics made now: the setting within the context's limit, 0 without
    // multisampling. The current context's limits are read.
    static int OGL3_offscreen_samples();

    void beginDraw() override;
    // Draws what was submitted, gives back the bindings and resolves a multisampled buffer.
    void endDraw() override;
    // Presents the colour buffer in `window_framebuffer`: a blit (true) or a textured fullscreen triangle.
    void render_framebuffer_to_screen(bool blit) override;
    void OGL3_draw_fullscreen_texture(uint32_t texture, bool flip_y);
    void texture(PImage* image) override;
    void hint(uint16_t code) override;

    PShader* loadShader(const std::string& vertex, const std::string& fragment,
                        const std::string& geometry = "") override;
    void shader(PShader* shader) override;
    void resetShader() override;
    // Draws one full-viewport triangle with `shader` after what was already submitted.
    void pass(PShader* shader) override;
    std::string renderer_name() override;

    // Blocking read at the framebuffer size. Rows arrive BOTTOM-UP (GL order).
    bool read_framebuffer(std::vector<uint8_t>& pixels) override;
    // The same; with `logical_size` at a density of 2 or more, scaled down to the logical size.
    bool read_framebuffer(std::vector<uint8_t>& pixels, bool logical_size) override;
    // One frame late through a ring of pixel-pack buffers; rows arrive TOP-DOWN, unlike the blocking read.
    // Skipped frames are counted in `readback_skipped_frames`.
    bool read_framebuffer_pbo(std::vector<uint8_t>& pixels, bool logical_size);
    // Binds the framebuffer a width x height read is taken from; true when the rows were flipped on the way.
    bool OGL3_prepare_read_fbo(int width, int height, bool flip_y);

    // Image textures: a rectangle of `pixels` (laid out like the whole image) into the texture, creating it first
    // when missing; the whole texture back into the image's array, top row first.
    void upload_texture(PImage* image, const uint32_t* pixels, int w, int h, int x, int y) override;
    void download_texture(PImage* image) override;
    // The whole colour buffer from a top-down array of framebuffer size; the rectangle variant writes straight
    // into a single-sample offscreen texture and otherwise uploads everything.
    void upload_colorbuffer(uint32_t* pixels) override;
    void upload_colorbuffer(uint32_t* pixels, int x, int y, int w, int h) override;
    // The colour buffer into a top-down array, scaled to w x h when that differs from the framebuffer. Blocking
    // reads are skipped when neither the buffer nor the picture changed since the last one; non-blocking reads
    // deliver the previous call's frame.
    void download_colorbuffer(uint32_t* pixels, bool blocking) override;
    void download_colorbuffer(uint32_t* pixels, int w, int h, bool blocking) override;
    bool OGL3_skip_read(const void* buffer, int width, int height) const;
    void OGL3_readback(uint32_t* pixels, int width, int height, bool blocking, bool already_flipped);
    void OGL3_note_read(void* buffer, int width, int height, bool blocking);
    void forget_pixel_read() override;

    // On the GPU when `gpu_copy_enabled` and the source is an OpenGL 3.3 graphics (null: this one) and the
    // blit can take it; otherwise the CPU copy of the image.
    using PGraphics::copy;
    void copy(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) override;
    void copy(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) override;
    // Logical rectangles of `source` into this graphics with glBlitFramebuffer; false when refused.
    bool OGL3_blit_copy(PGraphicsOpenGL_3* source, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

    // Up to eight lights a frame, in eye space as the view matrix stands when each is added; colours in the
    // colour mode. The material persists across frames; `beginDraw` drops the lights.
    void lights() override;
    void noLights() override;
    void ambientLight(float r, float g, float b, float x, float y, float z) override;
    void directionalLight(float r, float g, float b, float nx, float ny, float nz) override;
    void pointLight(float r, float g, float b, float x, float y, float z) override;
    void spotLight(float r, float g, float b, float x, float y, float z, float nx, float ny, float nz, float angle,
                   float concentration) override;
    void lightFalloff(float constant, float linear, float quadratic) override;
    void lightSpecular(float r, float g, float b) override;
    void ambient(float r, float g, float b) override;
    void specular(float r, float g, float b) override;
    void emissive(float r, float g, float b) override;
    void shininess(float s) override;
    // One slot (0 to 7) each; colours stored as given.
    void setLightPosition(int i, float x, float y, float z, bool directional);
    void setLightNormal(int i, float x, float y, float z);
    void setLightAmbient(int i, float r, float g, float b);
    void setLightDiffuse(int i, float r, float g, float b);
    void setLightSpecular(int i, float r, float g, float b);
    void setLightFalloff(int i, float constant, float linear, float quadratic);
    void setLightSpot(int i, float angle, float exponent);
    void setNoLightAmbient(int i);
    void setNoLightDiffuse(int i);
    void setNoLightSpecular(int i);
    void setNoLightSpot(int i);
    void setNoLightFalloff(int i);

    void store_fbo_state() override;
    void bind_fbo() override;
    void restore_fbo_state() override;
    void finish_fbo() override;
    // The own framebuffer offscreen, else the window's.
    uint32_t get_render_target_fbo_id() const override;

private:
    // Width and height of a read: the logical size when asked for at a density of 2 or more.
    void read_size(bool logical_size, int& width, int& height);
    // Builds the eleven shape programs and hands them to a new shape renderer.
    void create_shape_renderer();
    // The image texture of a graphics that draws straight into the window.
    void create_window_mirror_texture(unsigned int internal_format);
    void upload_colorbuffer_multisampled(const uint32_t* pixels);
    void upload_colorbuffer_through_pbo(const uint32_t* pixels);
    void upload_colorbuffer_to_window(const uint32_t* pixels);
    glm::vec3 light_color(float r, float g, float b) const;
    // V3 * n normalised; a zero direction stays zero.
    glm::vec3 eye_direction(float x, float y, float z) const;
    // Fills the next slot; -1 when all eight are taken.
    int add_light(int32_t type, const glm::vec3& color, const glm::vec4& position);
    // Deletes every GL object the members hold, each once.
    void release_gl_objects();

    std::unique_ptr<UShapeRenderer> owned_shape_renderer;
};

}  // namespace ostrel
