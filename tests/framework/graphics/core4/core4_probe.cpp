// Prints, as JSON, screen-space stroke outlines made by the shape processor's 2D stroke mode: the outline is
// mapped back to world space by the processor, then projected again to pixels here, beside the projected
// path, for cairo to stroke in stroke_2d_cairo_check.py.
#include <cstdio>
#include <vector>

#include "framework/graphics/shape_processor.h"
#include "tests/support/recording_graphics.h"

namespace {

using namespace ostrel;

constexpr float WIDTH = 400.0f;
constexpr float HEIGHT = 300.0f;

struct Camera {
    const char* name;
    bool orthographic;
};

// Pixels of the surface, as the outliner measures them.
glm::vec2 to_pixels(const PGraphics& graphics, const glm::vec4& world) {
    const glm::vec4 clip = graphics.projection_matrix * graphics.view_matrix * world;
    return {(clip.x / clip.w * 0.5f + 0.5f) * WIDTH, (1.0f - (clip.y / clip.w * 0.5f + 0.5f)) * HEIGHT};
}

void print_points(const std::vector<glm::vec2>& points) {
    std::printf("[");
    for (size_t i = 0; i < points.size(); i++) std::printf("%s[%.5f,%.5f]", i ? "," : "", points[i].x, points[i].y);
    std::printf("]");
}

}  // namespace

int main() {
    // Three segments; in a tilted plane, so that the perspective camera foreshortens them.
    const glm::vec3 path[] = {{60, 70, 0}, {200, 90, -120}, {170, 230, -60}, {340, 250, 40}};
    const Camera cameras[] = {{"orthographic", true}, {"perspective", false}};
    const int joins[] = {BEVEL, MITER, ROUND};
    std::printf("[");
    bool first = true;
    for (const Camera& camera : cameras) {
        for (int join : joins) {
            kelvane_test::RecordingGraphics graphics(WIDTH, HEIGHT);
            if (camera.orthographic) graphics.ortho();
            ShapeProcessor processor;
            processor.graphics = &graphics;
            UShape shape;
            shape.mode = LINE_STRIP;
            shape.stroke.stroke_weight = 9.0f;
            shape.stroke.stroke_join = join;
            std::vector<glm::vec2> projected_path;
            for (const glm::vec3& p : path) {
                Vertex v;
                v.position = glm::vec4(p, 1.0f);
                shape.vertices.push_back(v);
                projected_path.push_back(to_pixels(graphics, v.position));
            }
            std::vector<UShape> out;
            processor.convert_stroke_shape_to_triangles_2D(out, shape);
            std::vector<glm::vec2> triangles;
            for (const UShape& s : out) {
                for (const Vertex& v : s.vertices) triangles.push_back(to_pixels(graphics, v.position));
            }
            std::printf("%s{\"name\":\"%s\",\"join\":%d,\"cap\":%d,\"weight\":9,\"miter_limit\":%g,\"path\":",
                        first ? "" : ",", camera.name, join, shape.stroke.stroke_cap, shape.stroke.miter_limit);
            print_points(projected_path);
            std::printf(",\"triangles\":");
            print_points(triangles);
            std::printf("}\n");
            first = false;
        }
    }
    std::printf("]\n");
    return 0;
}
