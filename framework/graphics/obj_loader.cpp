#include "framework/graphics/obj_loader.h"

#include <tiny_obj_loader.h>

#include <cstdint>

#include "framework/api/loading.h"
#include "framework/console/console.h"

namespace ostrel {

namespace {

std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = loadBytesFromFile(resolve_data_path(path));
    return std::string(bytes.begin(), bytes.end());
}

// Three reals from a flat array at `index`, or `fallback` when the index is outside it.
glm::vec3 triple(const std::vector<tinyobj::real_t>& values, int index, glm::vec3 fallback) {
    if (index < 0 || size_t(index) * 3 + 2 >= values.size()) return fallback;
    const size_t at = size_t(index) * 3;
    return {values[at], values[at + 1], values[at + 2]};
}

Vertex corner_vertex(const tinyobj::attrib_t& attrib, const tinyobj::index_t& corner) {
    Vertex v;
    v.position = glm::vec4(triple(attrib.vertices, corner.vertex_index, glm::vec3(Vertex::DEFAULT_POSITION)), 1.0f);
    // A corner written as v or v/vt has no normal index (-1): it gets the default normal.
    v.normal = glm::vec4(triple(attrib.normals, corner.normal_index, glm::vec3(Vertex::DEFAULT_NORMAL)), 0.0f);
    v.transform_id = 0;
    return v;
}

}  // namespace

std::string obj_material_library_name(const std::string& obj_text) {
    static const std::string keyword = "mtllib ";
    size_t line = 0;
    while (line < obj_text.size()) {
        size_t at = obj_text.find_first_not_of(" \t", line);
        const size_t end = obj_text.find_first_of("\r\n", line);
        if (at != std::string::npos && obj_text.compare(at, keyword.size(), keyword) == 0 && at < end) {
            at += keyword.size();
            std::string name = obj_text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            name.erase(name.find_last_not_of(" \t\r") + 1);
            return name;
        }
        if (end == std::string::npos) break;
        line = end + 1;
    }
    return {};
}

bool obj_material_library_is_local(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string step = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (step == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

std::vector<Vertex> parse_obj_text(const std::string& obj_text, const std::string& material_text, bool use_materials) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.triangulation_method = "simple";
    config.vertex_color = true;
    config.mtl_search_path = "";
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(obj_text, material_text, config)) {
        error("loadOBJ() parse failed: ", reader.Error());
        return {};
    }
    if (!reader.Warning().empty()) warning("loadOBJ(): ", reader.Warning());
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    const auto& materials = reader.GetMaterials();
    std::vector<Vertex> out;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        const auto& indices = shape.mesh.indices;
        const auto& material_ids = shape.mesh.material_ids;
        for (size_t c = 0; c < indices.size(); c++) {
            const tinyobj::index_t& corner = indices[c];
            Vertex v = corner_vertex(attrib, corner);
            const bool has_uv =
                corner.texcoord_index >= 0 && size_t(corner.texcoord_index) * 2 + 1 < attrib.texcoords.size();
            const float u = has_uv ? attrib.texcoords[size_t(corner.texcoord_index) * 2] : 0.0f;
            const float tv = has_uv ? attrib.texcoords[size_t(corner.texcoord_index) * 2 + 1] : 0.0f;
            if (use_materials) {
                const size_t face = c / 3;
                const int id = face < material_ids.size() ? material_ids[face] : -1;
                v.color = Vertex::DEFAULT_COLOR;
                if (id >= 0 && size_t(id) < materials.size()) {
                    const auto& diffuse = materials[size_t(id)].diffuse;
                    v.color = glm::vec4(diffuse[0], diffuse[1], diffuse[2], 1.0f);
                }
                v.tex_coord = has_uv ? glm::vec3(u, 1.0f - tv, 0.0f) : glm::vec3(0.0f);
            } else {
                v.color = glm::vec4(triple(attrib.colors, corner.vertex_index, glm::vec3(1.0f)), 1.0f);
                v.tex_coord = glm::vec3(u, tv, 0.0f);
            }
            out.push_back(v);
        }
    }
    return out;
}

std::vector<Vertex> loadOBJ(const std::string& path, bool use_materials) {
    const std::string obj_text = read_text(path);
    if (obj_text.empty()) {
        error("loadOBJ() failed: '", path, "'");
        return {};
    }
    std::string material_text;
    if (use_materials) {
        const std::string name = obj_material_library_name(obj_text);
        if (!name.empty() && obj_material_library_is_local(name)) {
            const size_t slash = path.find_last_of("/\\");
            const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
            material_text = read_text(folder + name);
        } else if (!name.empty()) {
            warning("loadOBJ(): material library '", name, "' is not beside '", path, "'; ignored");
        }
    }
    return parse_obj_text(obj_text, material_text, use_materials);
}

}  // namespace ostrel
