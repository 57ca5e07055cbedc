// The sketch's shape and shader functions on `g`: creation, loading by file ending, placement by shape mode,
// and shader loading with and without a graphics object.
#include "framework/graphics/shape_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/opengl/shader_sources.h"
#include "framework/runtime/settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_graphics.h"

namespace {

// Runs the sketch functions against a graphics object that records draws, and compares the
// recorded matrices and arguments with values worked out by hand. This class also keeps the texts
// of the last shader request and returns its own address, which shows that the call arrived and
// its result was passed back. Tests that need graphics point `g` at an object first; the others
// expect it to be null. Messages are read from the log that the fixture captures.
class ShaderRecordingGraphics : public kelvane_test::RecordingGraphics {
public:
    ShaderRecordingGraphics() : RecordingGraphics(200, 200) {}
    std::vector<std::string> last;
    ostrel::PShader* loadShader(const std::string& v, const std::string& f, const std::string& geo) override {
        last = {v, f, geo};
        return reinterpret_cast<ostrel::PShader*>(this);  // a marker; never used as a shader
    }
};

class ShapeFunctions : public LogCapture {
protected:
    // Not installed by the fixture: a test assigns its address to `g` when it is ready, and can
    // first check the behaviour without graphics.
    ShaderRecordingGraphics graphics;
};

TEST_F(ShapeFunctions, CreationNeedsNoGraphics) {
    std::unique_ptr<ostrel::PShape> group(ostrel::createShape(ostrel::GROUP));
    EXPECT_EQ(group->family, ostrel::GROUP);
    std::unique_ptr<ostrel::PShape> plain(ostrel::createShape());
    EXPECT_EQ(plain->family, ostrel::GEOMETRY);
    std::unique_ptr<ostrel::PShape> rect(ostrel::create_primitive_shape(ostrel::RECT, {1, 2, 3, 4}));
    EXPECT_EQ(rect->vertices.size(), 4u);
    ostrel::shape(rect.get());  // no graphics yet: nothing, silently
    EXPECT_TRUE(warnings.empty() && errors.empty());
}

TEST_F(ShapeFunctions, LoadShapeDispatchesByEnding) {
    struct Case {
        std::string path;
        std::string warning;
    };
    // Any letter case of ".svg" goes to the SVG reader, which finds no such file.
    EXPECT_EQ(ostrel::loadShape("drawing.SvG"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("load_svg_shape() file not found: 'drawing.SvG'"), 0u) << errors[0];
    // Emptied so that the count after the loop covers the table rows only.
    errors.clear();
    // The ending has to include the dot, so a bare "obj" is refused, and it has to match in full,
    // so "objx" is refused too. Upper-case ".OBJ" does reach the reader.
    for (const Case& c : std::vector<Case>{
             {"model.objx", "loadShape() unsupported file type (expected .obj or .svg): model.objx"},
             {"obj", "loadShape() unsupported file type (expected .obj or .svg): obj"},
             {"", "loadShape() unsupported file type (expected .obj or .svg): "},
             {"/nonexistent/missing.OBJ", "loadShape() OBJ produced no geometry: /nonexistent/missing.OBJ"}}) {
        // Emptied for each row, so the last warning belongs to the path being tried.
        warnings.clear();
        EXPECT_EQ(ostrel::loadShape(c.path), nullptr) << c.path;
        // The missing file also gets the file layer's own warning first.
        ASSERT_FALSE(warnings.empty()) << c.path;
        EXPECT_NE(warnings.back().find(c.warning), std::string::npos) << warnings.back();
    }
    ASSERT_EQ(errors.size(), 1u);  // the OBJ reader's own message came first
    EXPECT_NE(errors[0].find("loadOBJ() failed: '/nonexistent/missing.OBJ'"), std::string::npos);
}

TEST_F(ShapeFunctions, LoadedObjIsATrianglesShape) {
    const auto path = std::filesystem::temp_directory_path() / "kelvane_shape_functions.Obj";
    // The face with four corners is split into two triangles, which gives 2 * 3 = 6 vertices; x
    // runs from 0 to 4, hence the width.
    std::ofstream(path) << "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\nf 1 2 3 4\n";
    std::unique_ptr<ostrel::PShape> s(ostrel::loadShape(path.string()));
    // Removed before the first assertion, so that a failure leaves no file behind. The shape must
    // not need the file any more.
    std::filesystem::remove(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, ostrel::TRIANGLES);
    EXPECT_EQ(s->vertices.size(), 6u);
    EXPECT_EQ(s->getWidth(), 4.0f);
}

TEST_F(ShapeFunctions, PlacementByShapeMode) {
    ostrel::g = &graphics;
    std::unique_ptr<ostrel::PShape> s(ostrel::create_primitive_shape(ostrel::RECT, {0, 0, 25, 10}));
    // Without an outline the rectangle is recorded as one draw, which the count in the loop relies
    // on.
    s->noStroke();
    struct Case {
        int mode;
        glm::vec4 args;
        glm::vec2 translation;
        glm::vec2 scale;
    };
    const glm::mat4 base = graphics.model_matrix;
    // The rectangle is 25 by 10. CENTER moves the corner to 100 - 50/2 = 75 and 100 - 20/2 = 90,
    // and scales by 50/25 and 20/10. CORNERS takes the last two values as the opposite corner:
    // (110 - 10)/25 = 4 and (70 - 20)/10 = 5. CORNER takes them as a size: 50/25 = 2 and 5/10 =
    // 0.5.
    for (const Case& c : std::vector<Case>{{ostrel::CENTER, {100, 100, 50, 20}, {75, 90}, {2, 2}},
                                           {ostrel::CORNERS, {10, 20, 110, 70}, {10, 20}, {4, 5}},
                                           {ostrel::CORNER, {10, 20, 50, 5}, {10, 20}, {2, 0.5f}}}) {
        // Old draws are dropped, so entry 0 is the one made for this row.
        graphics.renderer.clear();
        graphics.shapeMode(c.mode);
        ostrel::shape(s.get(), c.args.x, c.args.y, c.args.z, c.args.w);
        ASSERT_EQ(graphics.shapes().size(), 1u);
        // The translation has to come first in the product; the other way round the offset would
        // be scaled too.
        const glm::mat4 want = glm::scale(glm::translate(base, glm::vec3(c.translation, 0)), glm::vec3(c.scale, 1));
        EXPECT_EQ(graphics.shapes()[0].model_matrix, want) << "mode " << c.mode;
        // The call must put the matrix back, or placements would add up from one shape to the
        // next.
        EXPECT_EQ(graphics.model_matrix, base);
    }
    graphics.renderer.clear();
    // Without a size the shape keeps its own, and only the offset is applied.
    ostrel::shape(s.get(), 5, 6);
    EXPECT_EQ(graphics.shapes()[0].model_matrix, glm::translate(base, glm::vec3(5, 6, 0)));

    // A shape without width is moved, not scaled.
    std::unique_ptr<ostrel::PShape> flat(ostrel::create_primitive_shape(ostrel::LINE, {0, 0, 0, 10}));
    graphics.renderer.clear();
    graphics.shapeMode(ostrel::CORNER);
    // The width of zero would mean dividing 50 by 0, so scaling is left out in both directions,
    // even though the height alone would allow 50/10.
    ostrel::shape(flat.get(), 1, 2, 50, 50);
    EXPECT_EQ(graphics.shapes()[0].model_matrix, glm::translate(base, glm::vec3(1, 2, 0)));
}

TEST_F(ShapeFunctions, ShaderLoading) {
    ostrel::ShaderSource source{"void main() {}", "void main() {}", nullptr};
    EXPECT_EQ(ostrel::loadShader("v", "f", ""), nullptr);
    EXPECT_EQ(ostrel::loadShader(source), nullptr);
    ASSERT_EQ(errors.size(), 2u);  // every call reports it
    EXPECT_NE(errors[1].find("`loadShader` is only available after `settings()` has finished"), std::string::npos);

    ostrel::g = &graphics;
    EXPECT_EQ(ostrel::loadShader(source), reinterpret_cast<ostrel::PShader*>(&graphics));
    // The null third member of the source arrives as an empty string.
    EXPECT_EQ(graphics.last, (std::vector<std::string>{source.get_vertex_source(), source.get_fragment_source(), ""}));
    kelvane_test::RecordingGraphics plain(10, 10);
    ostrel::g = &plain;
    // A graphics object without its own loadShader() gives null, and no error is added to the two
    // from before.
    EXPECT_EQ(ostrel::loadShader("v", "f", "g"), nullptr);
    EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
