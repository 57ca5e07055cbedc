// Draws a scene file through the OpenGL 3.3 graphics on an X display and writes one picture per layer:
// every entity's draw runs once into a 1024 × 768 offscreen graphics whose renderer is wrapped; the wrapper
// keeps what the graphics submits, sorted by layer, and each layer is then drawn alone by the real renderer,
// in opaque white on transparent, and read back; so is every line of text, whose inked box is noted. The pycairo
// comparison (scene_cairo.py --opengl) compares them with its own rendering.
//   scene_gl_probe <scene.json> <dir>     writes <dir>/<layer>.png and <dir>/text.json
#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/api/image_files.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "tests/app/entities/drawing/scene_loading.h"
#include "tests/support/x_display.h"

namespace {

constexpr int W = 1024;
constexpr int H = 768;

// Sorts the shapes a graphics submits into layers by what they were drawn as; passes everything else on.
// Answers no to instancing, so every shape arrives with the vertices that tell what it is.
class LayerSorter : public ostrel::UShapeRenderer {
public:
    explicit LayerSorter(ostrel::UShapeRenderer* inner) : inner(inner) {}

    std::string entity_type;                                  // of the entity drawing now
    std::map<std::string, std::vector<ostrel::UShape>> kept;  // by layer
    std::vector<ostrel::UShape> text_lines;                   // one shape per line of text

    void flush(const glm::mat4& view, const glm::mat4& projection) override { inner->flush(view, projection); }
    void init(ostrel::PGraphics* g, const std::vector<ostrel::PShader*>& shaders) override { inner->init(g, shaders); }
    void submit_shape(ostrel::UShape& shape) override {
        const entity_drawing_test::Drawn drawn = entity_drawing_test::describe(shape);
        if (drawn.prim == entity_drawing_test::Prim::text) {
            text_lines.push_back(shape);
            return;
        }
        const std::string layer = entity_drawing_test::layer_of(drawn, entity_type);
        if (!layer.empty()) kept[layer].push_back(shape);
    }
    void set_shader_program(ostrel::PShader* shader, ostrel::ShaderProgramType type) override {
        inner->set_shader_program(shader, type);
    }
    void begin_frame() override { inner->begin_frame(); }
    bool supports_instancing() override { return false; }

private:
    ostrel::UShapeRenderer* inner;
};

// One layer's shapes in opaque white, so the picture's alpha is the renderer's coverage alone.
void draw_layer(ostrel::PGraphicsOpenGL_3& graphics, ostrel::UShapeRenderer& renderer,
                const std::vector<ostrel::UShape>& shapes) {
    graphics.beginDraw();
    graphics.background_f(0.0f, 0.0f, 0.0f, 0.0f);
    for (const ostrel::UShape& kept : shapes) {
        ostrel::UShape shape = kept;
        for (ostrel::Vertex& v : shape.vertices) v.color = glm::vec4(1.0f);
        renderer.submit_shape(shape);
    }
    graphics.endDraw();
}

// The picture drawn last, top row first.
std::unique_ptr<ostrel::PImage> read_picture(ostrel::PGraphicsOpenGL_3& graphics) {
    auto picture = std::make_unique<ostrel::PImage>(W, H);
    graphics.forget_pixel_read();
    graphics.download_colorbuffer(picture->pixels, true);
    return picture;
}

// The box of the pixels a picture covers at all: x0, y0, x1, y1 with the far edges exclusive.
std::array<int, 4> inked_box(const ostrel::PImage& picture) {
    std::array<int, 4> box = {W, H, 0, 0};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if ((picture.pixels[y * W + x] >> 24) == 0) continue;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
        }
    }
    return box;
}

// Every line of text drawn alone; the boxes of their ink as a JSON list.
bool save_text_boxes(ostrel::PGraphicsOpenGL_3& graphics, ostrel::UShapeRenderer& renderer,
                     const std::vector<ostrel::UShape>& lines, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "[");
    for (size_t i = 0; i < lines.size(); ++i) {
        draw_layer(graphics, renderer, {lines[i]});
        const std::array<int, 4> b = inked_box(*read_picture(graphics));
        std::fprintf(f, "%s[%d, %d, %d, %d]", i == 0 ? "" : ", ", b[0], b[1], b[2], b[3]);
    }
    std::fprintf(f, "]\n");
    return std::fclose(f) == 0;
}

int draw_scene(const std::string& scene_path, const std::string& dir) {
    // One sample at each pixel's centre: a pixel is in a layer when its centre is, as near as the comparison's
    // half-covered threshold gets to that.
    ostrel::config.antialiasing.value = 1;
    ostrel::config.antialiasing.is_set = true;
    ostrel::PGraphicsOpenGL_3 graphics(true);
    graphics.init(nullptr, W, H, false);
    ostrel::g = &graphics;
    entity_drawing_test::LoadedScene scene;
    if (!scene.load(scene_path)) {
        std::fprintf(stderr, "cannot load %s\n", scene_path.c_str());
        return 1;
    }
    ostrel::UShapeRenderer* renderer = graphics.shape_renderer;
    LayerSorter sorter(renderer);
    graphics.shape_renderer = &sorter;
    graphics.beginDraw();
    for (KelvaneEntity* e : scene.entities) {
        sorter.entity_type = e->type_name();
        e->draw(&graphics);
    }
    graphics.endDraw();
    graphics.shape_renderer = renderer;

    int status = 0;
    for (const auto& [layer, shapes] : sorter.kept) {
        draw_layer(graphics, *renderer, shapes);
        if (!ostrel::saveImage(read_picture(graphics).get(), dir + "/" + layer + ".png")) status = 1;
    }
    if (!save_text_boxes(graphics, *renderer, sorter.text_lines, dir + "/text.json")) status = 1;
    ostrel::g = nullptr;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scene_gl_probe <scene.json> <dir>\n");
        return 2;
    }
    ostrel::print_console_info_during_initialization = false;
    if (!kelvane_test::init_x11_video({.video = true})) {
        std::fprintf(stderr, "no X display: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ostrel::OpenGLGraphicsInfo info;
    info.width = W;
    info.height = H;
    if (!ostrel::SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) {
        std::fprintf(stderr, "no OpenGL 3.3 context\n");
        return 1;
    }
    const int status = draw_scene(argv[1], argv[2]);
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    ostrel::backend::platform_quit();
    return status;
}
