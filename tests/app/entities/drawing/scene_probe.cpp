// Draws a scene file the way the drawing road does (one audio frame, display copies, every entity's
// draw) into a 1024 × 768 recording graphics and writes what a renderer would fill, per layer, as
// JSON: the triangles of every shape in world space, and the box of every text line. The pycairo
// comparison (scene_cairo.py) renders the same scene independently and compares the two.
//   scene_probe <scene.json> <out.json>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/comment_box.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/generator_room.h"
#include "app/scene/room.h"
#include "app/shell/entity_icons.h"
#include "app/shell/theme.h"
#include "framework/api/loading.h"
#include "framework/api/random.h"
#include "framework/graphics/pfont.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"
#include "tests/app/entities/drawing/drawing_test_support.h"
#include "tests/support/recording_graphics.h"

namespace {

using entity_drawing_test::describe;
using entity_drawing_test::Drawn;
using entity_drawing_test::Prim;

bool is_transporter(const std::string& type) { return type.rfind("transporter", 0) == 0; }

// The layer a shape drawn by an entity of `type` belongs to ("" for text, which is compared by box).
std::string layer_of(const Drawn& d, const std::string& type) {
    switch (d.prim) {
        case Prim::disc:
            return d.diameter() > 60 ? "flash" : "discs";
        case Prim::ring:
            return "circles";
        case Prim::dashes:
            return "dashed_rings";
        case Prim::line:
            if (d.weight > 1) return "marks";
            return is_transporter(type) ? "paths" : "links";
        case Prim::box_fill:
        case Prim::box_outline:
            return "boxes";
        case Prim::image:
            return "icons";
        default:
            return "";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scene_probe <scene.json> <out.json>\n");
        return 2;
    }
    ostrel::randomSeed(1);
    std::array<std::unique_ptr<ostrel::PImage>, 16> icon_images;
    for (size_t i = 0; i < icons.size(); ++i) {
        icon_images[i] = std::make_unique<ostrel::PImage>(64, 64);
        icons[i] = icon_images[i].get();
    }
    std::unique_ptr<ostrel::PFont> font;
    if (std::filesystem::exists(entity_drawing_test::jetbrains_thin)) {
        font.reset(ostrel::loadFont(entity_drawing_test::jetbrains_thin, 24.0f));
    }
    KelvaneGeneratorRoom::font = font.get();
    KelvaneCommentBox::font = font.get();
    background_color_scene = 0xFF333333u;
    foreground_color_scene = 0xFFFFFFFFu;
    view_scale = 1.0f;

    std::unique_ptr<ostrel::JSONObject> json(ostrel::loadJSONObject(argv[1]));
    if (!json) return 1;
    KelvaneRoom room;
    KelvaneStateContext context;
    context.sample_rate = 48000;
    context.sample_lookup = [](const std::string&) { return nullptr; };
    if (!room.deserialize(*json, context)) return 1;
    room.update_capacity();
    // One audio frame fills what listeners heard and what manipulators reached.
    room.begin_chunk();
    float left = 0, right = 0, mono = 0;
    room.process(true, left, right, mono, nullptr);
    room.end_chunk();

    std::vector<KelvaneEntity*> entities;
    room.collect_entities(entities);
    for (KelvaneEntity* e : entities) {
        e->update_display_state();
        std::vector<KelvaneEntity*> handles;
        e->collect_handles(handles);
        for (KelvaneEntity* h : handles) h->update_display_state();
    }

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
