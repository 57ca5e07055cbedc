// The graphics object: construction, the frame calls, flush and mesh submission, hints, pixel density,
// deferred texture deletion, the CPU pixel mirror and the bodies a back end fills in.
#include "framework/graphics/pgraphics.h"

#include <cstring>

#include "framework/graphics/debug_font.h"

namespace ostrel {

bool auto_flush_before_loadPixels = true;

LightingState LightingState::defaults() {
    LightingState state;
    std::memset(&state, 0, sizeof(state));
    state.current_light_falloff = glm::vec3(1.0f, 0.0f, 0.0f);
    state.normal_matrix = glm::mat3(1.0f);
    state.light_matrix = glm::mat4(1.0f);
    state.ambient = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    state.specular = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    state.emissive = glm::vec4(0.1f, 0.1f, 0.1f, 1.0f);
    state.shininess = 64.0f;
    return state;
}

namespace {
// 64 MiB of vertices per recording list.
constexpr size_t RESERVED_VERTICES = (size_t{64} << 20) / sizeof(Vertex);
}  // namespace

PGraphics::PGraphics() : PGraphics(false) {
    stroke_vertices.reserve(RESERVED_VERTICES);
    fill_vertices.reserve(RESERVED_VERTICES);
}

PGraphics::PGraphics(bool minimal) {
    // The image base of a graphics object never queues its own texture.
    flip_y = true;
    release_texture = false;
    if (!minimal) {
        debug_font = std::make_unique<DebugFontAtlas>();
        create_debug_font_atlas(*debug_font);
    }
    fill_f(1.0f, 1.0f, 1.0f, 1.0f);
    stroke_f(0.0f, 1.0f);
    resize_ellipse_points_LUT();
    if (!minimal) {
        build_box_meshes();
        build_sphere_mesh();
    }
}

PGraphics::~PGraphics() { debug_font.reset(); }

void PGraphics::pass(PShader*) {}

bool PGraphics::read_framebuffer(std::vector<uint8_t>&) { return false; }

bool PGraphics::read_framebuffer(std::vector<uint8_t>& out, bool) { return read_framebuffer(out); }

void PGraphics::render_framebuffer_to_screen(bool) {}

void PGraphics::beginDraw() {}

void PGraphics::endDraw() {}

void PGraphics::lights() {}

void PGraphics::noLights() {}

void PGraphics::ambientLight(float, float, float, float, float, float) {}

void PGraphics::directionalLight(float, float, float, float, float, float) {}

void PGraphics::pointLight(float, float, float, float, float, float) {}

void PGraphics::spotLight(float, float, float, float, float, float, float, float, float, float, float) {}

void PGraphics::lightFalloff(float, float, float) {}

void PGraphics::lightSpecular(float, float, float) {}

void PGraphics::ambient(float, float, float) {}

void PGraphics::specular(float, float, float) {}

void PGraphics::emissive(float, float, float) {}

void PGraphics::shininess(float) {}

void PGraphics::loadPixels() {}

void PGraphics::updatePixels() {}

PImage* PGraphics::copy() const { return nullptr; }

void PGraphics::pixelDensity(int) {}

int PGraphics::displayDensity() { return pixel_density; }

void PGraphics::flush() {}

void PGraphics::mesh(VertexBuffer*) {}

bool PGraphics::is_opengl() { return false; }

void PGraphics::set_main_graphics(bool value) { is_main_graphics = value; }

void PGraphics::hint(uint16_t) {}

void PGraphics::set_default_graphics_state() {}

std::string PGraphics::renderer_name() { return "PGraphics"; }

void PGraphics::texture_filter(TextureFilter) {}

void PGraphics::texture_wrap(TextureWrap, glm::vec4) {}

int PGraphics::texture_update_and_bind(PImage*) { return 0; }

void PGraphics::upload_texture(PImage*, const uint32_t*, int, int, int, int) {}

void PGraphics::download_texture(PImage*) {}

void PGraphics::delete_texture(PImage*) {}

void PGraphics::delete_texture_id(int) {}

void PGraphics::upload_colorbuffer(uint32_t*) {}

void PGraphics::upload_colorbuffer(uint32_t* pixels, int, int, int, int) { upload_colorbuffer(pixels); }

void PGraphics::download_colorbuffer(uint32_t*, bool) {}

void PGraphics::download_colorbuffer(uint32_t* pixels, int, int, bool flag) { download_colorbuffer(pixels, flag); }

void PGraphics::update_image_texture(PImage*) {}

void PGraphics::set_shader_program(PShader* shader, ShaderProgramType type) {
    if (shape_renderer != nullptr) {
        shape_renderer->set_shader_program(shader, type);
    }
}

int PGraphics::get_pixel_density() { return pixel_density; }

bool PGraphics::sync_pixels_for_read() { return false; }

void PGraphics::sync_pixels_after_write(int, int, int, int) {}

FrameStatistics PGraphics::get_frame_statistics() const {
    return shape_renderer != nullptr ? shape_renderer->get_frame_info() : FrameStatistics{};
}

int32_t PGraphics::light_snapshot_index() { return 0; }

void PGraphics::queue_texture_delete(int) {}

void PGraphics::process_deferred_texture_deletes() {}

void PGraphics::push_texture_id() {}

void PGraphics::pop_texture_id() {}

void PGraphics::push_stroke() {}

void PGraphics::pop_stroke() {}

bool PGraphics::ensure_pixel_buffer() { return false; }

}  // namespace ostrel
