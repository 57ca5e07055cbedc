// Draws a scene file the way the drawing road does (one audio frame, display copies, every entity's
// draw) into a 1024 × 768 recording graphics and writes what a renderer would fill, per layer, as
// JSON: the triangles of every shape in world space, and the box of every text line. The pycairo
// comparison (scene_cairo.py) renders the same scene independently and compares the two.
//   scene_probe <scene.json> <out.json>
#include <cstdio>
#include <string>

#include "tests/app/entities/drawing/scene_loading.h"
#include "tests/support/recording_graphics.h"

using entity_drawing_test::describe;
using entity_drawing_test::Drawn;
using entity_drawing_test::layer_of;
using entity_drawing_test::Prim;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scene_probe <scene.json> <out.json>\n");
        return 2;
    }
    entity_drawing_test::LoadedScene scene;
    if (!scene.load(argv[1])) return 1;
    const std::vector<KelvaneEntity*>& entities = scene.entities;

    kelvane_test::RecordingGraphics g(1024, 768);
    std::FILE* f = std::fopen(argv[2], "w");
    if (!f) return 1;
    std::fprintf(f, "{\"shapes\": [");
    bool first = true;
    for (KelvaneEntity* e : entities) {
        const size_t from = g.shapes().size();
        const size_t converted_from = g.renderer.converted.size();
        e->draw(&g);
        g.flush();
        if (g.renderer.converted.size() - converted_from != g.shapes().size() - from) {
            std::fprintf(stderr, "a shape of %s converted to nothing\n", e->type_name().c_str());
            return 1;
        }
        for (size_t k = from; k < g.shapes().size(); ++k) {
            const ostrel::UShape& shape = g.shapes()[k];
            const ostrel::UShape& tri = g.renderer.converted[converted_from + (k - from)];
            const Drawn d = describe(shape);
            const std::string layer = d.prim == Prim::text ? "text" : layer_of(d, e->type_name());
            std::fprintf(f, "%s\n{\"entity\": \"%s\", \"layer\": \"%s\", \"triangles\": [", first ? "" : ",",
                         e->type_name().c_str(), layer.c_str());
            first = false;
            // Where the renderer puts them: through the flush's projection and view onto the surface.
            const glm::mat4 mvp = g.projection_matrix * g.view_matrix * tri.model_matrix;
            for (size_t i = 0; i < tri.vertices.size(); ++i) {
                const glm::vec4 c = mvp * tri.vertices[i].position;
                const float x = (c.x / c.w * 0.5f + 0.5f) * 1024.0f;
                const float y = (0.5f - c.y / c.w * 0.5f) * 768.0f;
                std::fprintf(f, "%s%.4f, %.4f", i == 0 ? "" : ", ", x, y);
            }
            std::fprintf(f, "]}");
        }
    }
    std::fprintf(f, "\n]}\n");
    std::fclose(f);
    return 0;
}
