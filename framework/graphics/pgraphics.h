// The renderer-independent drawing context. It holds every piece of drawing state, records shapes into two
// vertex lists and hands finished shapes to the `UShapeRenderer` its back end supplies. It is also an image:
// its virtual base carries the logical size of the surface and, on request, a CPU copy of its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <glm/glm.hpp>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/lighting_state.h"
#include "framework/graphics/pimage.h"
#include "framework/graphics/shape_batcher.h"
#include "framework/graphics/triangulator.h"
#include "framework/graphics/ushape.h"
#include "framework/graphics/ushape_renderer.h"
#include "framework/graphics/vertex.h"

namespace ostrel {

class PFont;
class PShader;
class VertexBuffer;

// The largest pixel density `pixelDensity` accepts.
inline constexpr int MAX_PIXEL_DENSITY = 8;

// While set, reading a graphics object's pixels flushes what was drawn first.
extern bool auto_flush_before_loadPixels;
// Triangle order of the built-in box and sphere meshes at the moment they are built: 1 or any other value.
extern int winding_order;

// The element of the style stack.
struct StyleRecord {
    glm::vec4 color_stroke{0.0f};
    bool stroke_enabled = false;
    glm::vec4 color_fill{0.0f};
    bool fill_enabled = false;
    float stroke_weight = 1.0f;
};

// Fill colour and switch saved around `background(PImage*)`.
struct FillRecord {
    glm::vec4 color{0.0f};
    bool enabled = false;
};

// Holder of the built-in 7 × 10 debug font atlas (160 × 112 pixels).
struct DebugFontAtlas {
    std::unique_ptr<PImage> image;
};

class PGraphics : public virtual PImage {
public:
    // The back end's render target; the base reads only width and height.
    struct FrameBufferObject {
        uint32_t id = 0;
        uint32_t texture_id = 0;
        int32_t width = 0;  // device pixels
        int32_t height = 0;
        bool msaa = false;
    };

    // Called with each converted shape; set by clients that watch what is drawn.
    using ShapeHook = void (*)(const UShape& shape, PGraphics* graphics);

    // The process-wide polygon tessellator.
    static inline Triangulator triangulator;

    // Depth at which a push onto the style, shader or matrix stack warns (once): pushes without pops.
    static constexpr size_t STACK_DEPTH_WARNING = 1024;

    FrameBufferObject framebuffer;
    bool render_to_offscreen = true;
    float default_far_plane = 10000.0f;
    PixelFormat pixel_format = PIXEL_FORMAT_RGBA8;
    UShapeRenderer* shape_renderer = nullptr;  // owned by the back end
    ShapeBatcher shape_batcher{*this};         // groups what is submitted before the renderer takes it
    PFont* current_font = nullptr;
    PImage* current_texture = nullptr;
    int32_t shape_kind = POLYGON;
    bool shape_has_transparent_vertex = false;
    PShader* current_shader = nullptr;
    PImage* saved_texture = nullptr;
    bool texture_saved = false;
    StrokeState stroke_state;
    glm::vec4 saved_color_stroke{0.0f};
    bool saved_stroke_enabled = false;
    bool stroke_saved = false;
    BlendMode blend_mode = BLEND;
    std::deque<StyleRecord> style_stack;
    std::deque<PShader*> shader_stack;
    LightingState light_state = LightingState::defaults();
    bool lights_enabled = false;
    std::vector<LightingState> light_snapshots;  // referenced by index from shapes until the next flush
    bool is_main_graphics = false;
    glm::vec4 color_stroke{0.0f, 0.0f, 0.0f, 1.0f};
    bool stroke_enabled = true;
    glm::vec4 color_fill{1.0f, 1.0f, 1.0f, 1.0f};
    bool fill_enabled = true;
    glm::vec4 color_tint{0.0f};
    bool tint_enabled = false;
    int32_t rect_mode = CORNER;
    int32_t image_mode = CORNER;
    int32_t shape_mode = CORNER;
    int32_t ellipse_mode = CENTER;
    int32_t ellipse_detail = 36;
    int32_t arc_detail = 36;
    std::vector<glm::vec2> ellipse_table;  // ellipse_detail + 1 unit-circle points
    int32_t bezier_detail = 20;
    int32_t curve_detail = 20;
    float curve_tightness = 0.0f;
    uint8_t pixel_density = 1;
    bool force_transparent = false;
    bool closed_solid = false;
    int32_t polygon_triangulation = POLYGON_TRIANGULATION_GOOD;
    int32_t stroke_render_mode = STROKE_RENDER_MODE_TRIANGULATE_2D;
    int32_t point_render_mode = POINT_RENDER_MODE_TRIANGULATE;
    std::vector<FillRecord> fill_save_stack;
    std::vector<Vertex> box_fill_mesh;
    std::vector<Vertex> box_outline_mesh;
    std::vector<Vertex> sphere_mesh;
    int32_t sphere_detail_u = 15;
    int32_t sphere_detail_v = 15;
    std::vector<Vertex> stroke_vertices;  // the open shape's stroke
    std::vector<Vertex> fill_vertices;    // the open shape's fill
    glm::vec4 current_normal = Vertex::DEFAULT_NORMAL;
    glm::mat4 camera_view_matrix{0.0f};
    glm::mat4 camera_projection_matrix{0.0f};
    RenderMode render_mode = RENDER_MODE_SORTED_BY_SUBMISSION_ORDER;
    bool in_camera = false;
    std::unique_ptr<DebugFontAtlas> debug_font;
    bool saved_force_transparent = false;
    std::vector<glm::vec3> curve_vertices;
    glm::vec3 last_vertex{0.0f};
    ShapeHook fill_triangles_hook = nullptr;
    ShapeHook stroke_line_strip_hook = nullptr;
    ColorMode color_mode = RGB;
    glm::vec4 color_range{255.0f, 255.0f, 255.0f, 255.0f};
    size_t pixel_buffer_length = 0;  // device pixels in the image base's array
    std::vector<int32_t> deferred_texture_deletes;
    std::mutex deferred_texture_mutex;
    glm::mat4 model_matrix{0.0f};  // all three are set at the first beginDraw
    glm::mat4 view_matrix{0.0f};
    glm::mat4 projection_matrix{0.0f};
    std::vector<glm::mat4> matrix_stack;
    bool depth_test_enabled = false;
    bool gpu_copy_enabled = false;  // GPU `copy` between graphics, opt-in by hint
    bool sort_transparent_triangles = false;
    bool auto_flush_on_matrix_change_enabled = true;
    // Text leaves out the glyphs that cannot reach the view; off where everything drawn is kept (an exporter).
    bool cull_offscreen_text = true;

    // Full graphics object: debug font, cached meshes and 64 MiB reserved in each vertex list.
    PGraphics();
    // No reservation; when minimal, no debug font and no meshes either (the SDL 2D graphics).
    explicit PGraphics(bool minimal);
    PGraphics(const PGraphics&) = delete;
    PGraphics& operator=(const PGraphics&) = delete;

    // The image operations a graphics object keeps from its base beside the ones it overrides.
    using PImage::clear;
    using PImage::copy;
    using PImage::loadPixels;
    using PImage::updatePixels;

    // --- virtual operations, in the order the back ends rely on ---
    ~PGraphics() override;
    virtual void pass(PShader* shader);
    virtual bool read_framebuffer(std::vector<uint8_t>& out);
    virtual bool read_framebuffer(std::vector<uint8_t>& out, bool flag);
    virtual void render_framebuffer_to_screen(bool flag);
    virtual void emit_shape_fill_triangles(const UShape& shape);
    virtual void emit_shape_stroke_line_strip(const UShape& shape);
    virtual void emit_shape_stroke_points(const UShape& shape, float point_size);
    virtual void beginDraw();
    virtual void endDraw();
    virtual void reset_mvp_matrices();
    virtual void restore_mvp_matrices();

    // Primitives.
    virtual void arc(float x, float y, float w, float h, float start, float stop, int mode);
    virtual void circle(float x, float y, float diameter);
    virtual void ellipse(float x, float y, float w, float h);
    virtual void line(float x1, float y1, float z1, float x2, float y2, float z2);
    virtual void line(float x1, float y1, float x2, float y2);
    virtual void point(float x, float y, float z = 0.0f);
    virtual void quad(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                      float x4, float y4, float z4);
    virtual void rect(float x, float y, float w, float h);
    virtual void rect(float x, float y, float w, float h, bool flip);
    virtual void square(float x, float y, float extent);
    virtual void triangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);
    virtual void triangle(float x1, float y1, float x2, float y2, float x3, float y3);

    // Shape recording.
    virtual void beginShape(int mode = POLYGON);
    virtual void bezierVertex(float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4, float z4);
    virtual void bezierVertex(float x2, float y2, float x3, float y3, float x4, float y4);
    virtual void curveVertex(float x, float y, float z);
    virtual void curveVertex(float x, float y);
    virtual void endShape(bool close = false);
    virtual void vertex(float x, float y, float z = 0.0f);
    virtual void vertex(float x, float y, float z, float u, float v);
    virtual void vertex(float x, float y, float u, float v);
    virtual void vertex(const Vertex& v);

    // Colour state.
    virtual void background(PImage* image);
    void clear() override;
    void clear(uint32_t color) override;
    virtual void colorMode(ColorMode mode, float range);
    virtual void colorMode(ColorMode mode, float range1, float range2, float range3);
    virtual void colorMode(ColorMode mode, float range1, float range2, float range3, float range_alpha);
    virtual void noFill();
    virtual void noStroke();
    virtual void background_f(float r, float g, float b, float a);
    virtual void background_f(float gray);
    virtual void background_color(uint32_t color);
    virtual void fill_f(float r, float g, float b, float a);
    virtual void fill_f(float gray, float alpha);
    virtual void fill_color(uint32_t color);
    virtual void stroke_f(float r, float g, float b, float a);
    virtual void stroke_f(float gray, float alpha);
    virtual void stroke_color(uint32_t color);
    virtual void tint(uint32_t color);
    virtual void tint(float gray);
    virtual void tint(int gray);
    virtual void tint(double gray);
    virtual void tint(float gray, float alpha);
    virtual void tint(float c1, float c2, float c3);
    virtual void tint(float c1, float c2, float c3, float alpha);
    virtual void tint_f(float r, float g, float b, float a);
    virtual void tint_f(float gray, float alpha);
    virtual void noTint();

    // Model matrix.
    virtual void popMatrix();
    virtual void printMatrix(const glm::mat4& m);
    virtual void printMatrix();
    virtual void pushMatrix();
    virtual void resetMatrix();
    virtual void rotateX(float angle);
    virtual void rotateY(float angle);
    virtual void rotateZ(float angle);
    virtual void rotate(float angle);
    virtual void rotate(float angle, float x, float y, float z);
    virtual void scale(float s);
    virtual void scale(float x, float y);
    virtual void scale(float x, float y, float z);
    virtual void translate(float x, float y, float z = 0.0f);

    // Stroke state.
    virtual void strokeWeight(float weight);
    virtual void strokeJoin(int join);
    virtual void strokeCap(int cap);

    // Style and shader stacks.
    virtual void pushStyle();
    virtual void popStyle();
    virtual void pushShader();
    virtual void popShader();

    // Curves and ellipse settings.
    virtual void bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    virtual void bezier(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                        float x4, float y4, float z4);
    virtual void bezierDetail(int detail);
    virtual void curve(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    virtual void curve(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                       float x4, float y4, float z4);
    virtual void curveDetail(int detail);
    virtual void curveTightness(float tightness);
    virtual void arcDetail(int detail);
    virtual void ellipseMode(int mode);
    virtual void ellipseDetail(int segments);

    // Images and modes.
    virtual void image(PImage* img, float x, float y, float w, float h);
    virtual void image(PImage* img, float x, float y);
    virtual void texture(PImage* img);
    virtual void pointSize(float size);
    virtual void rectMode(int mode);
    virtual void imageMode(int mode);
    virtual void shapeMode(int mode);

    // Text.
    virtual void textFont(PFont* font);
    virtual void textSize(float size);
    virtual void text(const char* text, float x, float y, float z = 0.0f);
    // Wrapped into the box (x, y, width, height).
    virtual void text(const char* text, float x, float y, float width, float height, float z = 0.0f);
    virtual float textWidth(const std::string& text);
    virtual void textAlign(int horizontal, int vertical = BASELINE);
    virtual float textAscent();
    virtual float textDescent();
    virtual float text_cap_height();
    virtual void textLeading(float leading);

    // Solids.
    virtual void box(float w, float h, float d);
    virtual void box(float size);
    virtual void sphere(float rx, float ry, float rz);
    virtual void sphere(float radius);
    virtual void sphereDetail(int u, int v);
    virtual void sphereDetail(int detail);

    // Shaders; the base compiles nothing.
    virtual void shader(PShader* shader);
    virtual PShader* loadShader(const std::string& vertex, const std::string& fragment,
                                const std::string& geometry = "");
    virtual void resetShader();

    virtual void normal(float x, float y, float z, float w = 0.0f);
    virtual void blendMode(BlendMode mode);

    // Camera and projection.
    virtual void beginCamera();
    virtual void endCamera();
    virtual void camera();
    virtual void camera(float eye_x, float eye_y, float eye_z, float center_x, float center_y, float center_z,
                        float up_x, float up_y, float up_z);
    virtual void frustum(float left, float right, float bottom, float top, float near, float far);
    virtual void ortho();
    virtual void ortho(float left, float right, float bottom, float top, float near, float far);
    virtual void perspective();
    virtual void perspective(float fovy, float aspect, float near, float far);
    virtual void printCamera();
    virtual void printProjection();
    virtual float modelX(float x, float y, float z);
    virtual float modelY(float x, float y, float z);
    virtual float modelZ(float x, float y, float z);
    virtual float screenX(float x, float y, float z = 0.0f);
    virtual float screenY(float x, float y, float z = 0.0f);
    virtual float screenZ(float x, float y, float z = 0.0f);

    // Lights and material; the base does nothing.
    virtual void lights();
    virtual void noLights();
    virtual void ambientLight(float r, float g, float b, float x, float y, float z);
    virtual void directionalLight(float r, float g, float b, float nx, float ny, float nz);
    virtual void pointLight(float r, float g, float b, float x, float y, float z);
    virtual void spotLight(float r, float g, float b, float x, float y, float z, float nx, float ny, float nz,
                           float angle, float concentration);
    virtual void lightFalloff(float constant, float linear, float quadratic);
    virtual void lightSpecular(float r, float g, float b);
    virtual void ambient(float r, float g, float b);
    virtual void specular(float r, float g, float b);
    virtual void emissive(float r, float g, float b);
    virtual void shininess(float s);

    // CPU pixel mirror.
    void loadPixels() override;
    void updatePixels() override;
    // A new image of the logical size, owned by the caller.
    PImage* copy() const override;

    // Device pixels per logical pixel, 1 to MAX_PIXEL_DENSITY; other values warn and change nothing.
    virtual void pixelDensity(int density);
    virtual int displayDensity();

    // Draws what was submitted, empties the light snapshots and deletes queued textures.
    virtual void flush();
    // Submits a retained mesh as one filled shape.
    virtual void mesh(VertexBuffer* buffer);
    virtual bool is_opengl();
    virtual void set_main_graphics(bool value);
    virtual void hint(uint16_t code);
    virtual void text_str(const std::string& text, float x, float y, float z = 0.0f);
    // Draws with the built-in 7 × 10 font in 8 × 12 cells, whatever font is set.
    virtual void debug_text(const std::string& text, float x, float y);
    virtual void set_default_graphics_state();
    virtual std::string renderer_name();
    virtual void texture_filter(TextureFilter filter);
    virtual void texture_wrap(TextureWrap wrap, glm::vec4 border_color = glm::vec4(0.0f));
    // The image's GPU texture id after bringing it up to date; 0 without textures.
    virtual int texture_update_and_bind(PImage* image);

    // Texture traffic of images: a w × h rectangle at (x, y) of the image's array (row length (int)width);
    // without a texture the back end creates it from the whole array.
    virtual void upload_texture(PImage* image, const uint32_t* pixels, int w, int h, int x, int y);
    virtual void download_texture(PImage* image);
    virtual void delete_texture(PImage* image);
    virtual void delete_texture_id(int id);
    virtual void upload_colorbuffer(uint32_t* pixels);
    virtual void upload_colorbuffer(uint32_t* pixels, int x, int y, int w, int h);
    virtual void download_colorbuffer(uint32_t* pixels, bool flag);
    virtual void download_colorbuffer(uint32_t* pixels, int w, int h, bool flag);
    // The sketch wrote into a pixel array behind the renderer's back: the next read must not be skipped.
    virtual void forget_pixel_read();
    virtual void update_image_texture(PImage* image);
    virtual void set_shader_program(PShader* shader, ShaderProgramType type);
    virtual BlendMode get_blend_mode();
    int get_pixel_density() override;
    bool sync_pixels_for_read() override;
    void sync_pixels_after_write(int x, int y, int w, int h) override;

    // --- non-virtual operations ---

    // Frame and submission.
    // Hands a finished shape to the renderer; in RENDER_MODE_IMMEDIATELY flushes at once.
    void submit_shape(UShape& shape);
    // `texture_id` of the current texture, 0 when none.
    int get_current_texture_id() const;
    // The renderer's statistics of its last frame; zeros without a renderer.
    FrameStatistics get_frame_statistics() const;
    // Index of the current `light_state` in `light_snapshots`, appending it when no equal entry exists.
    int32_t light_snapshot_index();

    // Deferred GPU texture deletion: any thread may queue, the drawing thread deletes.
    void queue_texture_delete(int id);
    void process_deferred_texture_deletes();

    // One-level save slots for the texture and the stroke.
    void push_texture_id();
    void pop_texture_id();
    void push_stroke();
    void pop_stroke();

    // Makes sure the image base owns an array of device-pixel size; false for an empty surface or one whose
    // size disagrees with the framebuffer.
    bool ensure_pixel_buffer();

    // Colour in colour-mode units, floats and queries.
    void fill(float gray);
    void fill(float gray, float alpha);
    void fill(float c1, float c2, float c3);
    void fill(float c1, float c2, float c3, float alpha);
    void stroke(float gray);
    void stroke(float gray, float alpha);
    void stroke(float c1, float c2, float c3);
    void stroke(float c1, float c2, float c3, float alpha);
    void background(float gray);
    // Colour-mode units like the float form; settles background(0) against background(PImage*).
    void background(int gray) { background(static_cast<float>(gray)); }
    void background(float gray, float alpha);
    void background(float c1, float c2, float c3);
    void background(float c1, float c2, float c3, float alpha);
    uint32_t color(float gray) const;
    uint32_t color(float gray, float alpha) const;
    uint32_t color(float c1, float c2, float c3) const;
    uint32_t color(float c1, float c2, float c3, float alpha) const;
    static uint32_t color_f(float r, float g, float b, float a);
    static uint32_t color_f(float gray, float alpha);
    static uint32_t color_f(float r, float g, float b);
    // Converts a colour in the current mode to RGBA in [0, 1]; an invalid mode leaves out untouched.
    void interpret_color_mode(glm::vec4& out, float c1, float c2, float c3, float alpha) const;
    float red(uint32_t color) const;
    float green(uint32_t color) const;
    float blue(uint32_t color) const;
    float alpha(uint32_t color) const;
    float hue(uint32_t color) const;
    float saturation(uint32_t color) const;
    float brightness(uint32_t color) const;
    // Always in RGB; amount clamped to [0, 1].
    static uint32_t lerpColor(uint32_t from, uint32_t to, float amount);
    // Round join and cap steps (radians) and the miter limit (degrees).
    void stroke_properties(float join_resolution, float cap_resolution, float miter_limit);

    // Matrices.
    // Flushes and resets the model matrix before a view or projection change (while enabled).
    void auto_flush_on_matrix_change();
    void update_view_matrix(const glm::mat4& m);
    void update_projection_matrix(const glm::mat4& m);
    void to_world_space(glm::vec3& p) const;
    void to_screen_space(glm::vec3& p) const;
    glm::vec2 project_to_screen(const glm::vec4& p) const;

    // Shape submission of the open shape.
    // Empties the recording lists and returns to POLYGON, as every shape ends.
    void end_recording();
    void submit_fill_shape(bool closed, bool force_transparent);
    void submit_stroke_shape(bool closed, bool force_transparent);
    // Whether the fill goes out transparent: when forced (a current texture forces it too), when a vertex is or
    // when the fill colour is.
    bool fill_transparent(bool force, bool transparent_vertex) const;
    // Records one whole shape of `kind` from its corners and their texture coordinates, as beginShape(kind), a
    // vertex(x, y, z, u, v) per corner and endShape(false) do. A shape of fill only, of up to
    // `MAX_RECORDED_CORNERS` corners, skips the recording lists.
    static constexpr size_t MAX_RECORDED_CORNERS = 4;
    void record_shape(int kind, const glm::vec3* corners, const glm::vec2* uvs, size_t count);

    // Cached geometry.
    void resize_ellipse_points_LUT();
    // Rebuilds the unit box meshes for the current `winding_order`.
    void build_box_meshes();
    // Rebuilds the unit sphere mesh from `sphere_detail_u` and `sphere_detail_v`.
    void build_sphere_mesh();

    // Fill triangulation and stroke tessellation, run by the shape processor at flush time.
    // Rewrites a filled shape into TRIANGLES.
    void convert_fill_shape_to_triangles(UShape& shape) const;
    // Tessellates one polygon with `triangulator`.
    static std::vector<Vertex> triangulate_good(const std::vector<Vertex>& polygon);
    // Splits a stroke shape into line strips appended to out.
    static void convert_stroke_shape_to_line_strip(UShape& shape, std::vector<UShape>& out);
    // Appends the triangles that outline one line strip, in normalised device coordinates.
    void triangulate_line_strip_vertex(const glm::mat4& model, const std::vector<Vertex>& strip,
                                       const StrokeState& stroke, bool closed, std::vector<Vertex>& out) const;

    // Any value a text stream can write, drawn with the stream's default formatting.
    template <typename T>
    void text(const T& value, float x, float y, float z = 0.0f) {
        std::ostringstream stream;
        stream << value;
        text_str(stream.str(), x, y, z);
    }
};

}  // namespace ostrel
