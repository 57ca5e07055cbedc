// The OBJ exporter: what a drawing writes (records, counts, indices, normals, numbers), the stroke modes, the
// drawing states and the file errors.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/obj/pgraphics_obj.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;
namespace fs = std::filesystem;

// Gives each test a fresh exporter aimed at out.obj in a temporary folder, and helpers that read
// the written text back. A test drives obj through beginDraw, the drawing calls and endDraw, and
// then looks at lines, records or numbers, which read the file as it stands on disk at that
// moment. Warnings and errors logged on the way are collected by LogCapture.
class ObjExport : public LogCapture {
protected:
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // of one process share the name, which works because each creates the folder and removes it
    // again.
    fs::path folder = fs::temp_directory_path() / ("obj_export_" + std::to_string(::getpid()));
    std::string file = (folder / "out.obj").string();
    std::unique_ptr<PGraphicsOBJ> obj;

    // The log capture starts before the exporter is built. The folder has to exist before a
    // drawing ends, because a path in a folder that does not exist is reported as a file that
    // cannot be opened.
    void SetUp() override {
        LogCapture::SetUp();
        fs::create_directories(folder);
        obj = std::make_unique<PGraphicsOBJ>(file);
        obj->width = 200.0f;
        obj->height = 100.0f;
    }
    // The exporter goes first: when it is destroyed while drawing it still writes its file, and
    // with the folder already gone that would end in an error. The log capture is closed last.
    void TearDown() override {
        obj.reset();
        fs::remove_all(folder);
        LogCapture::TearDown();
    }

    // Opens the file anew on every call, so the result follows later drawings. A file that does
    // not exist gives an empty vector, so an index such as lines()[1] needs a finished drawing
    // before it.
    std::vector<std::string> lines() const {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The lines starting with `prefix` + " ".
    std::vector<std::string> records(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : lines()) {
            // The space keeps the kinds apart: "v" takes "v 0 0 0 1 0 0" but not "vn 0 0 1".
            // Searching backwards from position 0 can only match at the start of the line.
            if (line.rfind(prefix + " ", 0) == 0) out.push_back(line);
        }
        return out;
    }
    // The numbers of every record of a kind, one vector per line.
    std::vector<std::vector<float>> numbers(const std::string& prefix) const {
        std::vector<std::vector<float>> out;
        for (const std::string& line : records(prefix)) {
            // Without the prefix, "v 5 0 0 1 0 0" gives the six numbers 5 0 0 1 0 0, position
            // first and colour after. Reading stops at the first text that is no number, so "f
            // 1//1 2//2 3//3" would give just 1; use this for v and vn records.
            std::istringstream in(line.substr(prefix.size()));
            out.emplace_back();
            for (float v; in >> v;) out.back().push_back(v);
        }
        return out;
    }
    // The stroke and fill settings stay on obj after the call, so a test that wants a stroke
    // afterwards has to turn it on again. The fill of 255, 0, 0 shows up as the colour 1 0 0 at
    // the end of each v record.
    void filled_triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
        obj->noStroke();
        obj->fill(255.0f, 0.0f, 0.0f);
        obj->triangle(x1, y1, x2, y2, x3, y3);
    }
};

TEST_F(ObjExport, AnEmptyDrawingWritesTheTwoComments) {
    // The line with the counts is written even when there is nothing to count, which lets the
    // other tests read lines()[1] after any finished drawing.
    obj->beginDraw();
    obj->endDraw();
    EXPECT_EQ(lines(), (std::vector<std::string>{"# OBJ export from Ostrel", "# faces: 0 lines: 0"}));
}

TEST_F(ObjExport, OneFilledTriangle) {
    obj->beginDraw();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    obj->endDraw();
    // A corner is written as position//normal, counted from 1. No normal was set, yet each corner
    // gets its own vn record of zeros, so the two indices of a corner stay equal.
    EXPECT_EQ(lines(), (std::vector<std::string>{"# OBJ export from Ostrel", "# faces: 1 lines: 0", "v 0 0 0 1 0 0",
                                                 "v 10 0 0 1 0 0", "v 0 10 0 1 0 0", "vn 0 0 0", "vn 0 0 0", "vn 0 0 0",
                                                 "f 1//1 2//2 3//3"}));
}

TEST_F(ObjExport, NativeSegmentsFollowTheTriangles) {
    // In this mode a stroke becomes l records instead of faces. Their points share the numbering
    // of the v records, so after two triangles with six corners the segment is "l 7 8".
    obj->stroke_render_mode = STROKE_RENDER_MODE_NATIVE;
    obj->beginDraw();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    filled_triangle(20.0f, 0.0f, 30.0f, 0.0f, 20.0f, 10.0f);
    obj->stroke(0.0f, 255.0f, 0.0f);
    obj->line(1.0f, 2.0f, 3.0f, 4.0f);
    obj->endDraw();
    EXPECT_EQ(records("f"), (std::vector<std::string>{"f 1//1 2//2 3//3", "f 4//4 5//5 6//6"}));
    EXPECT_EQ(records("l"), std::vector<std::string>{"l 7 8"});
    EXPECT_EQ(lines()[1], "# faces: 2 lines: 1");
    // Index 6 is the seventh vertex, the start of the line in the stroke's green.
    EXPECT_EQ(records("v")[6], "v 1 2 0 0 1 0");
    // Segments refer to positions only, so the count stays at the six normals of the triangles.
    EXPECT_EQ(records("vn").size(), 6u);
}

// A strip of `points` vertices along the x axis and the v records expected for it, two for each
// segment in drawing order.
struct StripCase {
    // GoogleTest finds this by argument lookup and prints the label when a case fails, instead of
    // the bytes of the struct.
    friend void PrintTo(const StripCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    int points;
    bool closed;
    std::vector<std::string> segments;
};

class ObjStrips : public ObjExport, public ::testing::WithParamInterface<StripCase> {};

// Each segment takes its first point's colour; a closed strip of three points or more runs back to the first.
TEST_P(ObjStrips, SegmentsOfAStrip) {
    const StripCase& c = GetParam();
    // The strip is built by hand and given straight to the emitter. The stroke mode is left at its
    // default of tubes, and the result is plain segments all the same.
    UShape strip;
    strip.mode = LINE_STRIP;
    strip.closed = c.closed;
    for (int i = 0; i < c.points; ++i) {
        Vertex v;
        v.position = glm::vec4(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
        // Blue is i / 4, so the points carry 0, 0.25, 0.5 and 0.75, which a float holds exactly
        // and which tell the points apart. The segment from point 1 to point 2 must show 0.25 at
        // both ends.
        v.color = glm::vec4(0.0f, 0.0f, static_cast<float>(i) / 4.0f, 1.0f);
        strip.vertices.push_back(v);
    }
    obj->beginDraw();
    obj->emit_shape_stroke_line_strip(strip);
    obj->endDraw();
    EXPECT_EQ(records("v"), c.segments);
}

// Four points give four segments (eight records) when closed and three (six records) when open.
// Closing two points would only run the same segment backwards, so that strip keeps its single
// segment.
INSTANTIATE_TEST_SUITE_P(Strips, ObjStrips,
                         ::testing::Values(StripCase{"closed_four",
                                                     4,
                                                     true,
                                                     {"v 0 0 0 0 0 0", "v 1 0 0 0 0 0", "v 1 0 0 0 0 0.25",
                                                      "v 2 0 0 0 0 0.25", "v 2 0 0 0 0 0.5", "v 3 0 0 0 0 0.5",
                                                      "v 3 0 0 0 0 0.75", "v 0 0 0 0 0 0.75"}},
                                           StripCase{"open_four",
                                                     4,
                                                     false,
                                                     {"v 0 0 0 0 0 0", "v 1 0 0 0 0 0", "v 1 0 0 0 0 0.25",
                                                      "v 2 0 0 0 0 0.25", "v 2 0 0 0 0 0.5", "v 3 0 0 0 0 0.5"}},
                                           StripCase{"closed_two", 2, true, {"v 0 0 0 0 0 0", "v 1 0 0 0 0 0"}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A model matrix and the normal that (0, 0, 2) must become under it.
struct NormalCase {
    friend void PrintTo(const NormalCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    glm::mat4 model;
    glm::vec3 expected;
};

class ObjNormals : public ObjExport, public ::testing::WithParamInterface<NormalCase> {};

// Normals go through the model's normal matrix and come out at unit length; a model that flattens space gives
// zero normals, never nan.
TEST_P(ObjNormals, NormalsAfterTheModel) {
    obj->beginDraw();
    obj->noStroke();
    // The length of 2 is deliberate input for the unit length check: a normal passed on without
    // being normalized would come out as 2 and fail.
    obj->normal(0.0f, 0.0f, 2.0f);
    // The matrix is replaced after the normal was set and before the vertices are added, so the
    // expected values also show that a normal set earlier is still subject to the model in force
    // at the vertices.
    obj->model_matrix = GetParam().model;
    obj->beginShape(TRIANGLES);
    // Five corners fill one triangle and leave two over. Only the first entry names std::pair,
    // since the type of the list is deduced from it and the bare braces are converted to that
    // type.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 10.0f}, {5.0f, 5.0f}, {6.0f, 6.0f}}) {
        obj->vertex(x, y);
    }
    obj->endShape(false);
    obj->endDraw();
    EXPECT_EQ(lines()[1], "# faces: 1 lines: 0");  // the two vertices left over make no triangle
    for (const std::vector<float>& n : numbers("vn")) {
        // Text that does not read as a number would leave fewer than three values, so the size is
        // checked before the elements are read.
        ASSERT_EQ(n.size(), 3u);
        EXPECT_NEAR(n[0], GetParam().expected.x, 1e-6f);
        EXPECT_NEAR(n[1], GetParam().expected.y, 1e-6f);
        EXPECT_NEAR(n[2], GetParam().expected.z, 1e-6f);
    }
    // Looks through the whole text, so positions and colours are covered as well as normals.
    for (const std::string& line : lines()) EXPECT_EQ(line.find("nan"), std::string::npos) << line;
}

// A quarter turn about x takes (0, 0, 1) to (0, -1, 0). The stretch along x and the translation
// leave a normal along z alone. The flattened model has no inverse to build a normal matrix from,
// so zeros are expected.
INSTANTIATE_TEST_SUITE_P(
    Models, ObjNormals,
    ::testing::Values(NormalCase{"scaled_x", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 1.0f, 1.0f)), {0, 0, 1}},
                      NormalCase{"rotated", glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(1, 0, 0)), {0, -1, 0}},
                      NormalCase{"translated", glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), {0, 0, 1}},
                      NormalCase{"flattened", glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.0f)), {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

// Faces are written counter-clockwise seen from where their normals point, whatever order they were drawn in or
// the model mirrors them to; faces without area, here a line of corners and a drawing under scale(0), are left out.
TEST_F(ObjExport, FacesAreWoundWithTheirNormalsAndNeedArea) {
    obj->beginDraw();
    obj->normal(0.0f, 0.0f, 1.0f);
    // Seen against the normal (0, 0, 1) this order runs clockwise: the z of the cross product of
    // its edges is 0 * 0 - 10 * 10 = -100. The last two corners are therefore swapped, and the
    // file has (10, 0) before (0, 10).
    filled_triangle(0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f);
    obj->scale(-1.0f, 1.0f, 1.0f);
    // Drawn counter-clockwise, but the mirror moves (10, 0) to (-10, 0), which turns the cross
    // product to -10 * 10 = -100. The corners are swapped again, so (0, 10) comes before (-10, 0).
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    obj->scale(0.0f);
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    // A matrix scaled by 0 cannot be scaled back, so it is reset here. The last triangle then
    // lacks area only because its corners lie on one line.
    obj->resetMatrix();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 20.0f, 0.0f);
    obj->endDraw();
    EXPECT_EQ(lines()[1], "# faces: 2 lines: 0");
    EXPECT_EQ(records("v"), (std::vector<std::string>{"v 0 0 0 1 0 0", "v 10 0 0 1 0 0", "v 0 10 0 1 0 0",
                                                      "v 0 0 0 1 0 0", "v 0 10 0 1 0 0", "v -10 0 0 1 0 0"}));
    EXPECT_EQ(records("vn"), (std::vector<std::string>(6, "vn 0 0 1")));
}

TEST_F(ObjExport, ATranslationMovesTheVerticesOnly) {
    obj->beginDraw();
    obj->translate(5.0f, 0.0f, 0.0f);
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    obj->endDraw();
    // The x values 0, 10 and 0 become 5, 15 and 5, while the colours and the order of the corners
    // stay as drawn.
    EXPECT_EQ(records("v"), (std::vector<std::string>{"v 5 0 0 1 0 0", "v 15 0 0 1 0 0", "v 5 10 0 1 0 0"}));
}

// The default stroke mode sweeps a tube of half the weight around the stroke; a weight of 0 adds nothing.
TEST_F(ObjExport, StrokesBecomeTubesOfHalfTheirWeight) {
    obj->beginDraw();
    obj->strokeWeight(0.0f);
    obj->line(0.0f, 0.0f, 100.0f, 0.0f);
    obj->strokeWeight(4.0f);
    // The scale stretches the line from 50 to 100 but not its weight: the tube must still have the
    // radius 4 / 2 = 2, not 4.
    obj->scale(2.0f);
    obj->line(0.0f, 0.0f, 50.0f, 0.0f);
    obj->endDraw();
    // All eight faces belong to the second line, since the one of weight 0 gives none.
    EXPECT_EQ(lines()[1], "# faces: 8 lines: 0");
    for (const std::vector<float>& v : numbers("v")) {
        // The comparison is exact because the tube ends at the end points of the line, with
        // nothing reaching beyond them.
        EXPECT_TRUE(v[0] == 0.0f || v[0] == 100.0f) << v[0];
        EXPECT_NEAR(std::hypot(v[1], v[2]), 2.0f, 1e-5f);
    }
}

// 2D outlines are mapped back to the fill's coordinates, around its edges, in the stroke's colour.
TEST_F(ObjExport, TwoDimensionalOutlinesLieAroundTheFill) {
    obj->stroke_render_mode = STROKE_RENDER_MODE_TRIANGULATE_2D;
    obj->beginDraw();
    obj->fill(255.0f, 0.0f, 0.0f);
    obj->stroke(0.0f, 0.0f, 255.0f);
    obj->strokeWeight(2.0f);
    obj->rect(10.0f, 20.0f, 30.0f, 40.0f);
    obj->endDraw();
    const std::vector<std::vector<float>> v = numbers("v");
    ASSERT_GT(v.size(), 6u);
    // The first six vertices are the two triangles of the fill; the outline follows them.
    for (size_t i = 6; i < v.size(); ++i) {
        const float x = v[i][0];
        const float y = v[i][1];
        // The rectangle covers x 10 to 40 and y 20 to 60. `outside` is how far a point lies beyond
        // the farthest crossed edge and `inside` its depth from the nearest edge. With a weight of
        // 2 both may reach 1, plus a little rounding. The point (9, 19) has outside 1 and inside
        // -1 and passes; the centre (25, 40) has inside 15 and would fail.
        const float outside = std::max({10.0f - x, x - 40.0f, 20.0f - y, y - 60.0f});
        const float inside = std::min({x - 10.0f, 40.0f - x, y - 20.0f, 60.0f - y});
        EXPECT_TRUE(outside <= 1.01f && inside <= 1.01f) << x << " " << y;
        // The numbers after the position are the colour, here the blue of the stroke and not the
        // red of the fill.
        EXPECT_EQ(std::vector<float>(v[i].begin() + 3, v[i].end()), (std::vector<float>{0, 0, 1}));
    }
}

TEST_F(ObjExport, AnUnsupportedStrokeModeExportsFillsOnly) {
    // Two strokes are expected to give one warning, so the result must not depend on whether an
    // earlier test in this process already caused it.
    in_a_fresh_process([&] {
        obj->stroke_render_mode = 83;
        obj->beginDraw();
        obj->rect(10.0f, 20.0f, 30.0f, 40.0f);
        obj->rect(50.0f, 20.0f, 30.0f, 40.0f);
        obj->endDraw();
        EXPECT_EQ(lines()[1], "# faces: 4 lines: 0");
        EXPECT_EQ(warnings,
                  std::vector<std::string>{"'emit_stroke' :: UShapeRendererOBJ: unsupported stroke render mode "
                                           ":: use NATIVE, TRIANGULATE_2D, or TUBE_3D"});
    });
}

TEST_F(ObjExport, DrawingStatesWarnAndKeepTheRecords) {
    // Ending a drawing that was never begun only warns; no file may appear.
    obj->endDraw();
    EXPECT_FALSE(fs::exists(file));
    obj->beginDraw();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    // A second beginDraw must not throw away what was drawn so far: the triangles before and after
    // it are both counted.
    obj->beginDraw();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    obj->endDraw();
    EXPECT_EQ(lines()[1], "# faces: 2 lines: 0");
    EXPECT_EQ(warnings, (std::vector<std::string>{"PGraphicsOBJ::endDraw() called without beginDraw()",
                                                  "PGraphicsOBJ::beginDraw() called while already drawing"}));
    // Shapes drawn outside a drawing are dropped; the next drawing starts empty.
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    obj->beginDraw();
    obj->endDraw();
    EXPECT_EQ(lines()[1], "# faces: 0 lines: 0");
}

TEST_F(ObjExport, DestroyingTheGraphicsWhileDrawingWritesTheFile) {
    obj->beginDraw();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    // Destroying the exporter ends the open drawing. The path is kept in the fixture, so the file
    // can still be read, and the reset in TearDown then finds an empty pointer.
    obj.reset();
    EXPECT_EQ(lines()[1], "# faces: 1 lines: 0");
}

// A path that fails and the start of the message expected for it; the path itself is appended to
// the message.
struct FileCase {
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.path; }
    const char* path;
    const char* error;
};

class ObjFiles : public ObjExport, public ::testing::WithParamInterface<FileCase> {};

// A file that cannot be opened, or that refuses the bytes (the full device), is reported and the drawing ends.
TEST_P(ObjFiles, FileErrorsAreReported) {
    // The name is replaced after construction and before the drawing is written, which is when it
    // is used.
    obj->filename = GetParam().path;
    obj->beginDraw();
    filled_triangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    obj->endDraw();
    EXPECT_FALSE(obj->is_drawing);
    EXPECT_EQ(errors, std::vector<std::string>{std::string(GetParam().error) + GetParam().path});
    // Asked directly, the writer reports the failure by its result. This comes after the errors
    // were compared, so anything it logs does not enter that comparison.
    EXPECT_FALSE(obj->write_obj_file());
}

// On Linux /dev/full can be opened but refuses data as if the disk were full, which reaches the
// write error instead of the open error. The names are given by hand because a path contains
// characters that test names may not have.
INSTANTIATE_TEST_SUITE_P(Files, ObjFiles,
                         ::testing::Values(FileCase{"/nonexistent-folder/out.obj",
                                                    "PGraphicsOBJ: unable to open file "},
                                           FileCase{"/dev/full", "PGraphicsOBJ: unable to write file "}),
                         [](const auto& info) { return info.index == 0 ? std::string("unopenable") : "full_device"; });

// Numbers are written in the shortest form that reads back as the same float.
TEST(ObjNumbers, ShortestTextThatReadsBackExactly) {
    // The shorter of plain and exponent form wins: 1e+06 beats 1000000, while 100 beats 1e+02.
    // 1234567 keeps all seven digits, where a stream with its default six would write 1.23457e+06.
    // Negative zero keeps its sign.
    const std::pair<float, const char*> cases[] = {{1234567.0f, "1234567"},
                                                   {0.1f, "0.1"},
                                                   {1e6f, "1e+06"},
                                                   {-0.0f, "-0"},
                                                   {0.5f, "0.5"},
                                                   {100.0f, "100"},
                                                   {1e-7f, "1e-07"},
                                                   {3.4028235e38f, "3.4028235e+38"},
                                                   {16777216.0f, "16777216"}};
    for (const auto& [value, text] : cases) {
        std::string out;
        append_obj_number(out, value);
        EXPECT_EQ(out, text);
    }
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(5);
    // 0x7F7FFFFF holds the bits of the largest finite float. The patterns up to it cover zero,
    // subnormal and normal positive values and leave out infinity and nan, which would not compare
    // as finite numbers.
    std::uniform_int_distribution<uint32_t> bits(0, 0x7F7FFFFFu);
    for (int i = 0; i < 10000; ++i) {
        const uint32_t b = bits(random);
        float value;
        std::memcpy(&value, &b, sizeof value);
        std::string out;
        append_obj_number(out, value);
        // from_chars leaves the variable alone when it cannot read the text, so a failed read
        // shows up as a mismatch for any value but zero.
        float back = 0.0f;
        std::from_chars(out.data(), out.data() + out.size(), back);
        ASSERT_EQ(back, value) << out;
    }
}

}  // namespace
