// OBJ reading: corner conversion in both colour modes, the material library's lookup, and failures. The
// comparison with pywavefront and assimp is obj_oracle_check.py.
#include "framework/graphics/obj_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Small OBJ and material files are written to a temporary folder, read back through the loader,
// and the resulting corner list is compared with hand-worked values. The fixture adds that folder
// to LogCapture, whose `errors` and `warnings` lists show what the loader logged. Tests pass the
// path returned by `write()` straight to `loadOBJ`, while the dropped-face test takes its expected
// mesh from `parse_obj_text` on the same text with the bad lines removed. Failure shows as an
// empty mesh plus a logged error, so the tests look at both.
class ObjLoading : public LogCapture {
protected:
    // The process id keeps test processes that run at the same time out of each other's files.
    // Tests within one process share the name, so each must remove the folder when it ends.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kelvane_obj_" + std::to_string(getpid()));

    void SetUp() override {
        LogCapture::SetUp();
        // Makes the folder and its `models` subfolder in one call. An ofstream creates no
        // directories, so this has to come before the first `write()`.
        std::filesystem::create_directories(folder / "models");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        LogCapture::TearDown();
    }
    // Binary mode keeps CR LF exactly as the test spells it. The stream is a temporary that closes
    // at the end of its statement, so the file is complete before the path is returned.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    }
};

// Three faces, one for each form of corner. The quad splits into two triangles and fills corners 0
// to 5, the face with normals only gives 6 to 8, and the face with bare positions gives 9 to 11,
// which makes 12.
const char* QUAD =
    "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75\nvn 0 0 1\n"
    "f 1/1/1 2/1/1 3/1/1 4/1/1\nusemtl red\nf 1//1 2//1 3//1\nf 1 2 4\n";
const char* RED = "newmtl red\nKd 1 0 0\n";

TEST_F(ObjLoading, CornersInBothModes) {
    write("models/m.mtl", RED);
    const std::string path = write("models/quad.obj", QUAD);
    for (bool materials : {false, true}) {
        SCOPED_TRACE(materials);
        const auto mesh = ostrel::loadOBJ(path, materials);
        ASSERT_EQ(mesh.size(), 12u);
        for (const auto& v : mesh) {
            EXPECT_EQ(v.position.w, 1.0f);
            EXPECT_EQ(v.normal.w, 0.0f);
            EXPECT_EQ(v.transform_id, 0u);
            EXPECT_EQ(v.color.a, 1.0f);
        }
        // Material mode flips the vertical texture coordinate: 0.75 in the file becomes 1 - 0.75 =
        // 0.25. Plain mode passes it through unchanged.
        EXPECT_EQ(mesh[0].tex_coord, materials ? glm::vec3(0.25f, 0.25f, 0) : glm::vec3(0.25f, 0.75f, 0));
        EXPECT_EQ(mesh[0].color, glm::vec4(1, 1, 1, 1));  // before any usemtl: white
        // Corner 6 is the first after `usemtl red`. Only material mode applies the library's
        // colour; plain mode leaves the corner white.
        EXPECT_EQ(mesh[6].color, materials ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1));
        EXPECT_EQ(mesh[6].tex_coord, glm::vec3(0));
        EXPECT_EQ(mesh[6].normal, glm::vec4(0, 0, 1, 0));
        // A corner without a normal index gets the default normal, not a look-up at -1.
        EXPECT_EQ(mesh[9].normal, ostrel::Vertex::DEFAULT_NORMAL);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ObjLoading, VertexColoursInPlainMode) {
    // The first two vertices carry a colour after their position and the third does not, so the
    // last corner falls back to white.
    const auto mesh =
        ostrel::loadOBJ(write("colours.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 0.5 0\nv 0 1 0\nf 1 2 3\n"), false);
    ASSERT_EQ(mesh.size(), 3u);
    EXPECT_EQ(mesh[0].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh[1].color, glm::vec4(0, 0.5f, 0, 1));
    EXPECT_EQ(mesh[2].color, glm::vec4(1, 1, 1, 1));
}

TEST_F(ObjLoading, MaterialLibraryLookup) {
    write("models/m.mtl", RED);
    // This library exists one level above the model, so the `../x.mtl` and absolute-path cases are
    // refused because of where it lies, not because the file is absent.
    write("x.mtl", RED);
    // The file name really begins with a blank, so the statement with two blanks has a library to
    // find when the second one is kept as part of the name.
    write("models/ m.mtl", RED);
    struct Case {
        std::string statement;
        bool red;
    };
    const std::string body = "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl red\nf 1 2 3\n";
    for (const Case& c : std::vector<Case>{{"mtllib m.mtl\r\n", true},
                                           {"mtllib m.mtl \t \n", true},
                                           {"mtllib m.mtl   \r\n", true},
                                           {"# mtllib m.mtl\n", false},  // a comment names nothing
                                           {"o a # mtllib m.mtl\n", false},
                                           {"  mtllib m.mtl\n", true},
                                           {"mtllib  m.mtl\n", true},     // the leading blank stays in the name
                                           {"mtllib ../x.mtl\n", false},  // only beside the model
                                           {"mtllib " + (folder / "x.mtl").string() + "\n", false}}) {
        SCOPED_TRACE(c.statement);
        const auto mesh = ostrel::loadOBJ(write("models/t.obj", c.statement + body), true);
        ASSERT_EQ(mesh.size(), 3u);
        // The colour tells whether the library was found: `usemtl red` yields red only if `red`
        // was defined, and white otherwise.
        EXPECT_EQ(mesh[0].color, c.red ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1));
    }
    // The name is found after other statements and without a line end behind it. When there are
    // two statements, as in the next check, the first one wins.
    EXPECT_EQ(ostrel::obj_material_library_name("v 1 2 3\nmtllib a.mtl"), "a.mtl");
    EXPECT_EQ(ostrel::obj_material_library_name("mtllib a.mtl\nmtllib b.mtl\n"), "a.mtl");
}

TEST_F(ObjLoading, Failures) {
    EXPECT_TRUE(ostrel::loadOBJ((folder / "missing.obj").string(), true).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("loadOBJ() failed: '" + (folder / "missing.obj").string() + "'"), std::string::npos);
    EXPECT_TRUE(ostrel::loadOBJ(write("empty.obj", ""), false).empty());
    // Nothing clears `errors` between the two loads, so the empty file's message is the second in
    // the list.
    EXPECT_EQ(errors.size(), 2u);
    // A library that cannot be found is no reason to fail the load: all three corners arrive, in
    // white.
    const auto mesh =
        ostrel::loadOBJ(write("unknown.obj", "mtllib none.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl q\nf 1 2 3\n"), true);
    EXPECT_EQ(mesh.size(), 3u);
    EXPECT_EQ(mesh[0].color, glm::vec4(1, 1, 1, 1));
}

// The text without the given lines (numbered from 1, split at LF), as a file that never had those faces.
std::string without_lines(const std::string& text, const std::vector<size_t>& lines) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    for (size_t number = 1; std::getline(in, line); number++) {
        // getline removes only the LF, so a CR stays in `line` and the kept lines retain their CR
        // LF ends. Numbers refer to the original text, so removing one line does not shift the
        // others.
        if (std::find(lines.begin(), lines.end(), number) == lines.end()) out += line + "\n";
    }
    return out;
}

std::string corpus_file(const std::string& name) {
    // Without the variable the path is relative to the working directory. A file that cannot be
    // opened gives an empty string, which the caller's check for empty text turns into a test
    // failure.
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(root ? root : ".") / "tests/framework/graphics/shapes/obj_corpus" / name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A face that names a vertex outside the file's list is dropped whole (not kept with a corner at the origin), with
// one warning naming the file and the face's line; the mesh is then what the file gives without that face.
TEST_F(ObjLoading, FacesNamingUndeclaredVerticesAreDropped) {
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> dropped;
    };
    const Case cases[] = {
        {"past the last vertex", square + "f 1 2 3\nf 1 2 5\nf 4 3 2\n", {6}},
        {"relative, before the first", square + "f -1 -2 -3\nf -1 -2 -5\n", {6}},
        {"relative to the vertices so far", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 1 1 0\nf -1 -2 -3\n", {3}},
        {"a later vertex by number", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 1 1 0\n", {}},
        {"a polygon is dropped whole", square + "f 1 2 3 4 5\nf 1 2 3 4\n", {5}},
        {"corners with texture and normal", square + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 7/1/1\nf 1//1 2//1 3//1\n", {7}},
        {"CR LF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 4\r\nf 1 2 3\r\n", {4}},
        {"several", square + "f 1 2 9\nf 1 2 3\nf 9 9 9\n", {5, 7}},
        {"the corpus file", corpus_file("out_of_range_faces.obj"), {9, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        const auto expected = ostrel::parse_obj_text(without_lines(c.text, c.dropped), "", false);
        // Cleared after the expected mesh is parsed, so that only warnings from `loadOBJ` are
        // counted below.
        warnings.clear();
        const std::string path = write("faces.obj", c.text);
        const auto mesh = ostrel::loadOBJ(path, false);
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(mesh.size(), expected.size());
        for (size_t i = 0; i < mesh.size(); i++) EXPECT_EQ(mesh[i].position, expected[i].position) << i;
        if (c.dropped.empty()) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
        std::string lines;
        // Joins the numbers the way the warning prints them. For the case with two bad faces this
        // gives `5, 7`, and the search below adds the comma that follows the list, so a longer
        // number starting with the same digits does not match.
        for (size_t line : c.dropped) lines += (lines.empty() ? "" : ", ") + std::to_string(line);
        EXPECT_NE(warnings[0].find(lines + ","), std::string::npos) << warnings[0];
    }
    EXPECT_TRUE(errors.empty());
}

// A corner numbered 0 still fails the whole file, as the reader fails it, even beside an undeclared vertex.
TEST_F(ObjLoading, AZeroCornerStillFailsTheFile) {
    // The last corner has both faults: vertex 9 of three, and texture index 0, which OBJ numbering
    // from 1 does not allow. The zero decides, so the result is an empty mesh and an error instead
    // of one dropped face.
    EXPECT_TRUE(ostrel::loadOBJ(write("zero.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 9/0\n"), false).empty());
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
