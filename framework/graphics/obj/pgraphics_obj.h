// A graphics that draws no pixels: everything drawn into it between beginDraw and endDraw is kept as triangles and
// line segments in world coordinates (after each shape's model matrix, before view and projection) and written at
// endDraw as a Wavefront OBJ file with per-vertex colours and normals.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/obj/ushape_renderer_obj.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

class PGraphicsOBJ : public PGraphics {
public:
    struct Triangle {
        glm::vec3 positions[3];
        glm::vec3 normals[3];  // unit length, or zero
        glm::vec4 colors[3];
    };
    struct Line {
        glm::vec3 positions[2];
        glm::vec4 color;
    };

    explicit PGraphicsOBJ(std::string filename);
    // Finishes an open drawing as endDraw does, so the file is written.
    ~PGraphicsOBJ() override;

    // One triangle per three vertices, wound with its normals; triangles without area are left out.
    void emit_shape_fill_triangles(const UShape& shape) override;
    void emit_shape_stroke_line_strip(const UShape& shape) override;
    // One zero-length segment per point; the size does not exist in the file.
    void emit_shape_stroke_points(const UShape& shape, float point_size) override;
    void beginDraw() override;
    void endDraw() override;
    // Sets the size only: there are no pixels.
    void init(uint32_t* pixels, int width, int height, bool owns_pixels) override;

    // Writes the records to `filename`, replacing it; false (after an error line) when it could not be opened,
    // written or closed.
    bool write_obj_file();

    std::string filename;
    bool is_drawing = false;
    std::unique_ptr<UShapeRendererOBJ> obj_renderer;  // also the graphics' shape renderer
    std::vector<Triangle> triangles;
    std::vector<Line> lines;

private:
    // The flush, the file and the end of the frame, once beginDraw has started one.
    void finish_drawing();
};

// The exporter `createGraphics(w, h, OBJ, file)` makes; the caller owns it.
PGraphics* make_obj_graphics(const std::string& filename, float width, float height);

// Appends the shortest decimal text that reads back as exactly this float ("0.1", "1234567", "1e+06", "-0").
void append_obj_number(std::string& out, float value);

}  // namespace ostrel
