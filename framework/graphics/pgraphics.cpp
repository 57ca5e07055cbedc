// The graphics object: construction, the frame calls, flush and mesh submission, hints, pixel density,
// deferred texture deletion, the CPU pixel mirror and the bodies a back end fills in.
#include "framework/graphics/pgraphics.h"

#include <cstring>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/debug_font.h"

namespace ostrel {

// Read by sync_pixels_for_read. When false, shapes still waiting in the renderer are not drawn
// before the read-back and so do not show up in pixels.
bool auto_flush_before_loadPixels = true;

LightingState LightingState::defaults() {
    LightingState state;
    // Zeroes the padding bytes as well as the fields, because light_snapshot_index compares whole
    // states with memcmp and stray padding would make equal states look different.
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

// Builds the full object through the other constructor, then reserves the large vertex lists.
// Constructing with a bool, even false, skips these reservations.
PGraphics::PGraphics() : PGraphics(false) {
    stroke_vertices.reserve(RESERVED_VERTICES);
    fill_vertices.reserve(RESERVED_VERTICES);
}

// A minimal object goes without the debug font atlas and the box and sphere meshes, but still gets
// the default white fill, black stroke and ellipse table.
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

// The base has no framebuffer to read; false tells the caller that the vector was not filled.
bool PGraphics::read_framebuffer(std::vector<uint8_t>&) { return false; }

// Drops the flag and forwards, so a back end that supplies only the one-argument form serves both.
bool PGraphics::read_framebuffer(std::vector<uint8_t>& out, bool) { return read_framebuffer(out); }

void PGraphics::render_framebuffer_to_screen(bool) {}

void PGraphics::beginDraw() {
    if (shape_renderer != nullptr) shape_renderer->begin_frame();
    reset_mvp_matrices();
}

void PGraphics::endDraw() {
    // Must come before the matrices are restored: flush hands the current view and projection
    // matrices to the renderer, and the shapes still queued were recorded for this frame's.
    flush();
    restore_mvp_matrices();
    lights_enabled = false;
    shape_kind = POLYGON;
    // Forgets a push_texture_id left without its pop, so the next frame's first push is not
    // refused as unbalanced.
    saved_texture = nullptr;
    texture_saved = false;
    resetShader();
}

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

// A graphics object's pixels mirror its framebuffer, not an image texture: reading goes through the
// framebuffer read-back and writing through the colour-buffer upload, so neither is lost.
void PGraphics::loadPixels() { sync_pixels_for_read(); }

void PGraphics::updatePixels() {
    if (pixels == nullptr) return;
    // width and height are logical sizes while the upload takes device pixels: 400x300 at density
    // 2 uploads 800x600.
    const int density = get_pixel_density();
    sync_pixels_after_write(0, 0, density * static_cast<int>(width), density * static_cast<int>(height));
}

PImage* PGraphics::copy() const { return get(0, 0, static_cast<int>(width), static_cast<int>(height)); }

void PGraphics::pixelDensity(int density) {
    // Stored in 8 bits: anything outside 1-8 would wrap or make no sense as a device-pixel factor.
    if (density < 1 || density > MAX_PIXEL_DENSITY) {
        warning("'pixelDensity' :: density must lie in 1..", MAX_PIXEL_DENSITY, " ( got ", density,
                " ). call ignored.");
        return;
    }
    if (is_main_graphics) resize(static_cast<int>(width), static_cast<int>(height), nullptr);
    pixel_density = static_cast<uint8_t>(density);
}

int PGraphics::displayDensity() { return pixel_density; }

// The order matters. Queued shapes refer to light snapshots by index, so the list is cleared only
// after the renderer has run, and textures are deleted last because those shapes may still have
// used them.
void PGraphics::flush() {
    if (shape_renderer != nullptr) shape_renderer->flush(view_matrix, projection_matrix);
    light_snapshots.clear();
    process_deferred_texture_deletes();
}

void PGraphics::mesh(VertexBuffer* buffer) {
    if (buffer == nullptr || shape_renderer == nullptr) return;
    UShape shape;
    shape.mode = POLYGON;
    shape.filled = true;
    shape.model_matrix = model_matrix;
    // The buffer's own transparency flag belongs to the OpenGL back end, which knows the buffer's layout.
    shape.texture_id = get_current_texture_id();
    shape.light_enabled = lights_enabled;
    // The 0 stored for an unlit shape is only a filler, not a reference to the first snapshot;
    // light_enabled tells the two apart.
    shape.light_state_index = lights_enabled ? light_snapshot_index() : 0;
    shape.shader = current_shader;
    // Only the pointer is stored, so outside immediate mode the buffer must stay alive until the
    // flush that draws the shape.
    shape.vertex_buffer = buffer;
    shape_renderer->submit_shape(shape);
    if (render_mode == RENDER_MODE_IMMEDIATELY) flush();
}

bool PGraphics::is_opengl() { return false; }

void PGraphics::set_main_graphics(bool value) { is_main_graphics = value; }

void PGraphics::hint(uint16_t code) {
    switch (code) {
        case ENABLE_DEPTH_TEST:
            depth_test_enabled = true;
            break;
        case DISABLE_DEPTH_TEST:
            depth_test_enabled = false;
            break;
        case ENABLE_GPU_COPY:
            gpu_copy_enabled = true;
            break;
        case DISABLE_GPU_COPY:
            gpu_copy_enabled = false;
            break;
        case ENABLE_DEPTH_SORT:
            // Shapes recorded so far are drawn under the old sorting mode before the flag changes;
            // without this flush the new mode would apply to them too. The other hints just set
            // their flag.
            flush();
            sort_transparent_triangles = true;
            break;
        case DISABLE_DEPTH_SORT:
            flush();
            sort_transparent_triangles = false;
            break;
        default:
            break;
    }
}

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

// The base ignores the rectangle and falls back to the whole-buffer upload.
void PGraphics::upload_colorbuffer(uint32_t* pixels, int, int, int, int) { upload_colorbuffer(pixels); }

void PGraphics::download_colorbuffer(uint32_t*, bool) {}

void PGraphics::download_colorbuffer(uint32_t* pixels, int, int, bool flag) { download_colorbuffer(pixels, flag); }

void PGraphics::forget_pixel_read() {}

void PGraphics::update_image_texture(PImage*) {}

void PGraphics::set_shader_program(PShader* shader, ShaderProgramType type) {
    if (shape_renderer != nullptr) {
        shape_renderer->set_shader_program(shader, type);
    }
}

int PGraphics::get_pixel_density() { return pixel_density; }

// Returns false, with nothing flushed or downloaded, when no pixel buffer can be provided. The
// flush precedes the download so that the shapes recorded up to now are part of what is read.
bool PGraphics::sync_pixels_for_read() {
    if (!ensure_pixel_buffer()) return false;
    if (auto_flush_before_loadPixels) flush();
    download_colorbuffer(pixels, true);
    return true;
}

void PGraphics::sync_pixels_after_write(int x, int y, int w, int h) { upload_colorbuffer(pixels, x, y, w, h); }

FrameStatistics PGraphics::get_frame_statistics() const {
    return shape_renderer != nullptr ? shape_renderer->get_frame_info() : FrameStatistics{};
}

// Returns the index of a stored state equal to the current one, adding it only if none matches.
// Shapes lit by states A, B, B, A get indices 0, 1, 1, 0 from two snapshots. An index is valid
// only until the next flush empties the list.
int32_t PGraphics::light_snapshot_index() {
    // Searches from the newest entry. The decrement inside the test lets an unsigned index reach 0
    // without wrapping, and an empty list skips the loop.
    for (size_t i = light_snapshots.size(); i-- > 0;) {
        if (std::memcmp(&light_snapshots[i], &light_state, sizeof(LightingState)) == 0) return static_cast<int32_t>(i);
    }
    light_snapshots.push_back(light_state);
    return static_cast<int32_t>(light_snapshots.size() - 1);
}

// Only records the id, under the lock, so other threads may call it; the deletion itself happens
// in flush. Ids below 1 are ignored.
void PGraphics::queue_texture_delete(int id) {
    if (id < 1) return;
    std::lock_guard<std::mutex> lock(deferred_texture_mutex);
    deferred_texture_deletes.push_back(id);
}

void PGraphics::process_deferred_texture_deletes() {
    std::vector<int32_t> taken;
    {
        std::lock_guard<std::mutex> lock(deferred_texture_mutex);
        // The swap empties the shared queue in one step and keeps the lock brief.
        taken.swap(deferred_texture_deletes);
    }
    // Deleted outside the lock: other threads keep queueing meanwhile, for the next flush.
    for (const int32_t id : taken) delete_texture_id(id);
}

// There is one slot, not a stack: a second push before the pop is refused with a warning and the
// first saved texture is kept.
void PGraphics::push_texture_id() {
    if (texture_saved) {
        warning("unbalanced texture id *push*/pop");
        return;
    }
    saved_texture = current_texture;
    texture_saved = true;
}

void PGraphics::pop_texture_id() {
    if (!texture_saved) {
        warning("unbalanced texture id push/*pop*");
        return;
    }
    current_texture = saved_texture;
    saved_texture = nullptr;
    texture_saved = false;
}

// Saves colour and enabled state together in a single slot; a nested push warns and leaves the
// earlier values in place.
void PGraphics::push_stroke() {
    if (stroke_saved) {
        warning("unbalanced stroke stack *push*/pop");
        return;
    }
    saved_color_stroke = color_stroke;
    saved_stroke_enabled = stroke_enabled;
    stroke_saved = true;
}

void PGraphics::pop_stroke() {
    // Unlike pop_texture_id, a pop without a push returns silently.
    if (!stroke_saved) return;
    color_stroke = saved_color_stroke;
    stroke_enabled = saved_stroke_enabled;
    stroke_saved = false;
}

// Makes pixels match the logical size times the density, reusing a buffer of the right length with
// its contents intact. False means an empty size, a mismatch with the framebuffer or a refused
// pixel count.
bool PGraphics::ensure_pixel_buffer() {
    const int logical_width = static_cast<int>(width);
    const int logical_height = static_cast<int>(height);
    // Widened to 64 bits before multiplying, so a large width cannot overflow int.
    const int64_t pw = int64_t{logical_width} * pixel_density;
    const int64_t ph = int64_t{logical_height} * pixel_density;
    if (pw < 1 || ph < 1) return false;
    // The sizes are compared only once the framebuffer has dimensions; before that there is
    // nothing to disagree with.
    if (framebuffer.width >= 1 && framebuffer.height >= 1 && (pw != framebuffer.width || ph != framebuffer.height)) {
        error("'ensure_pixel_buffer' :: pixel buffer size (", pw, "x", ph, ") does not match framebuffer size (",
              framebuffer.width, "x", framebuffer.height, ")");
        return false;
    }
    const size_t count = checked_pixel_count(pw, ph);
    if (count == 0) return false;
    if (pixels != nullptr && pixel_buffer_length == count) return true;
    // The trailing parentheses zero the new array, so every pixel starts as 0.
    PImage::init(new uint32_t[count](), static_cast<int>(pw), static_cast<int>(ph), true);
    // init was given device sizes, but width and height must stay logical: 400x300 at density 2
    // passes 800x600, and keeping that would make the next call ask for 1600x1200.
    width = static_cast<float>(logical_width);
    height = static_cast<float>(logical_height);
    pixel_buffer_length = count;
    return true;
}

}  // namespace ostrel
