// Writes the OBJ files the outside checks read, into the folder given:
//   triangle.obj     one red filled triangle (0.1, 0.2), (100.3, 7.7), (1234567, 3.3), no stroke
//   rect_tube.obj    a white rectangle (10, 20, 30, 40) with a black stroke of weight 4, strokes as tubes
//   rect_native.obj  the same rectangle with strokes as segments
//   zero_scale.obj   the rectangle with normals (0, 0, 1) under scale(1, 1, 0), which leaves its normals no direction
//   solids.obj       a sphere, a box under a mirroring scale and a bent 3D stroke as a tube, with a few corners given
//                    twice in a row (zero-length pieces of the tube)
// Usage: obj_export_cases FOLDER
#include <functional>
#include <string>

#include "framework/graphics/obj/pgraphics_obj.h"

namespace {

using namespace ostrel;

void write(const std::string& path, int stroke_mode, const std::function<void(PGraphics&)>& draw) {
    PGraphicsOBJ obj(path);
    obj.width = 200.0f;
    obj.height = 100.0f;
    obj.stroke_render_mode = stroke_mode;
    obj.beginDraw();
    draw(obj);
    obj.endDraw();
}

void rectangle(PGraphics& g) {
    g.strokeWeight(4.0f);
    g.rect(10.0f, 20.0f, 30.0f, 40.0f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    write(folder + "/triangle.obj", STROKE_RENDER_MODE_TUBE_3D, [](PGraphics& g) {
        g.noStroke();
        g.fill(255.0f, 0.0f, 0.0f);
        g.triangle(0.1f, 0.2f, 100.3f, 7.7f, 1234567.0f, 3.3f);
    });
    write(folder + "/rect_tube.obj", STROKE_RENDER_MODE_TUBE_3D, rectangle);
    write(folder + "/rect_native.obj", STROKE_RENDER_MODE_NATIVE, rectangle);
    write(folder + "/zero_scale.obj", STROKE_RENDER_MODE_TUBE_3D, [](PGraphics& g) {
        g.normal(0.0f, 0.0f, 1.0f);
        g.scale(1.0f, 1.0f, 0.0f);
        rectangle(g);
    });
    write(folder + "/solids.obj", STROKE_RENDER_MODE_TUBE_3D, [](PGraphics& g) {
        g.noStroke();
        g.pushMatrix();
        g.translate(50.0f, 50.0f, 0.0f);
        g.sphere(30.0f);
        g.translate(80.0f, 0.0f, 0.0f);
        g.scale(-1.0f, 1.0f, 1.0f);
        g.box(20.0f);
        g.popMatrix();
        g.noFill();
        g.stroke(0.0f);
        g.strokeWeight(3.0f);
        g.beginShape();
        for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(40, 0, 0), glm::vec3(40, 0, 0), glm::vec3(40, 30, 10),
                                  glm::vec3(0, 30, 20), glm::vec3(0, 30, 20)}) {
            g.vertex(p.x, p.y, p.z);
        }
        g.endShape(true);
    });
    return 0;
}
