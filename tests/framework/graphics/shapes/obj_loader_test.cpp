// OBJ reading: corner conversion in both colour modes, the material library's lookup, and failures. The
// comparison with pywavefront and assimp is obj_oracle_check.py.
#include "framework/graphics/obj_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/log_capture.h"

namespace {

class ObjLoading : public LogCapture {
protected:
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kelvane_obj_" + std::to_string(getpid()));

    void SetUp() override {
        LogCapture::SetUp();
        std::filesystem::create_directories(folder / "models");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        LogCapture::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    }
};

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
        EXPECT_EQ(mesh[0].tex_coord, materials ? glm::vec3(0.25f, 0.25f, 0) : glm::vec3(0.25f, 0.75f, 0));
        EXPECT_EQ(mesh[0].color, glm::vec4(1, 1, 1, 1));  // before any usemtl: white
        EXPECT_EQ(mesh[6].color, materials ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1));
        EXPECT_EQ(mesh[6].tex_coord, glm::vec3(0));
        EXPECT_EQ(mesh[6].normal, glm::vec4(0, 0, 1, 0));
        // A corner without a normal index gets the default normal, not a look-up at -1.
        EXPECT_EQ(mesh[9].normal, ostrel::Vertex::DEFAULT_NORMAL);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ObjLoading, VertexColoursInPlainMode) {
    const auto mesh =
        ostrel::loadOBJ(write("colours.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 0.5 0\nv 0 1 0\nf 1 2 3\n"), false);
    ASSERT_EQ(mesh.size(), 3u);
    EXPECT_EQ(mesh[0].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh[1].color, glm::vec4(0, 0.5f, 0, 1));
    EXPECT_EQ(mesh[2].color, glm::vec4(1, 1, 1, 1));
}

TEST_F(ObjLoading, MaterialLibraryLookup) {
    write("models/m.mtl", RED);
    write("x.mtl", RED);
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
        EXPECT_EQ(mesh[0].color, c.red ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1));
    }
    EXPECT_EQ(ostrel::obj_material_library_name("v 1 2 3\nmtllib a.mtl"), "a.mtl");
    EXPECT_EQ(ostrel::obj_material_library_name("mtllib a.mtl\nmtllib b.mtl\n"), "a.mtl");
}

TEST_F(ObjLoading, Failures) {
    EXPECT_TRUE(ostrel::loadOBJ((folder / "missing.obj").string(), true).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("loadOBJ() failed: '" + (folder / "missing.obj").string() + "'"), std::string::npos);
    EXPECT_TRUE(ostrel::loadOBJ(write("empty.obj", ""), false).empty());
    EXPECT_EQ(errors.size(), 2u);
    const auto mesh =
        ostrel::loadOBJ(write("unknown.obj", "mtllib none.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl q\nf 1 2 3\n"), true);
    EXPECT_EQ(mesh.size(), 3u);
    EXPECT_EQ(mesh[0].color, glm::vec4(1, 1, 1, 1));
}

}  // namespace
