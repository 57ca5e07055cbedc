#include "framework/graphics/obj_loader.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/api/format.h"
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

// Calls visit(line number, first byte, end) for each line of OBJ text, numbered from 1 and split as the reader
// splits it: at LF, at CR and at CR LF.
template <typename Visit>
void for_each_obj_line(const std::string& text, Visit&& visit) {
    size_t line = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        visit(++line, at, end);
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        at = end + (crlf ? 2 : 1);
    }
}

// The statement of a line (after its leading blanks) when it is `keyword` followed by a blank, else null.
const char* statement(const char* line, char keyword) {
    line += std::strspn(line, " \t");
    return line[0] == keyword && (line[1] == ' ' || line[1] == '\t') ? line + 2 : nullptr;
}

// One number of a face corner, read as the reader reads it: a C `atoi` up to the next '/', blank or CR.
int corner_number(const char*& p) {
    const int value = std::atoi(p);
    p += std::strcspn(p, "/ \t\r");
    return value;
}

// The vertex numbers of a face statement, in order; false when a corner holds a 0, which fails the whole file in
// the reader (a v, v/vt, v//vn or v/vt/vn corner, as it reads them).
bool face_vertex_numbers(const char* p, std::vector<int>& numbers) {
    numbers.clear();
    p += std::strspn(p, " \t");
    while (*p != '\0' && *p != '\r' && *p != '\n') {
        const int v = corner_number(p);
        if (v == 0) return false;
        numbers.push_back(v);
        if (*p == '/') {
            ++p;
            if (*p == '/') {
                ++p;
                if (corner_number(p) == 0) return false;  // v//vn
            } else {
                if (corner_number(p) == 0) return false;  // v/vt
                if (*p == '/') {
                    ++p;
                    if (corner_number(p) == 0) return false;  // v/vt/vn
                }
            }
        }
        p += std::strspn(p, " \t\r");
    }
    return true;
}

// Lines holding a face that names a vertex the file does not declare: a number past the last "v" line of the file,
// or a negative (relative) one reaching before the first. The reader keeps such a face with a corner it never read.
std::vector<size_t> faces_outside_vertex_list(const std::string& text) {
    std::string line;
    size_t total = 0;
    for_each_obj_line(text, [&](size_t, size_t begin, size_t end) {
        line.assign(text, begin, end - begin);
        if (statement(line.c_str(), 'v') != nullptr) total++;
    });
    std::vector<size_t> bad;
    std::vector<int> numbers;
    size_t declared = 0;
    for_each_obj_line(text, [&](size_t number, size_t begin, size_t end) {
        line.assign(text, begin, end - begin);
        if (statement(line.c_str(), 'v') != nullptr) declared++;
        const char* face = statement(line.c_str(), 'f');
        if (face == nullptr || !face_vertex_numbers(face, numbers)) return;
        for (int n : numbers) {
            const long long index = n > 0 ? n - 1LL : static_cast<long long>(declared) + n;
            if (index < 0 || index >= static_cast<long long>(total)) {
                bad.push_back(number);
                return;
            }
        }
    });
    return bad;
}

// The text with the given lines emptied (their line ends kept, so that the reader's line numbers stay).
std::string without_lines(const std::string& text, const std::vector<size_t>& lines) {
    std::string out;
    out.reserve(text.size());
    size_t next = 0;
    size_t copied = 0;
    for_each_obj_line(text, [&](size_t number, size_t begin, size_t end) {
        if (next == lines.size() || lines[next] != number) return;
        out.append(text, copied, begin - copied);
        copied = end;
        next++;
    });
    out.append(text, copied, std::string::npos);
    return out;
}

std::string line_list(const std::vector<size_t>& lines) {
    constexpr size_t SHOWN = 8;
    std::string out;
    for (size_t i = 0; i < lines.size() && i < SHOWN; i++) out += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    if (lines.size() > SHOWN) out += " and " + std::to_string(lines.size() - SHOWN) + " more";
    return out;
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

std::vector<Vertex> parse_obj_text(const std::string& obj_text, const std::string& material_text, bool use_materials,
                                   const std::string& source) {
    const std::vector<size_t> bad_faces = faces_outside_vertex_list(obj_text);
    std::string kept_text;
    if (!bad_faces.empty()) {
        warning("loadOBJ(): '", source, "': dropped the face", bad_faces.size() == 1 ? " on line " : "s on lines ",
                line_list(bad_faces), ", naming vertices the file does not declare");
        kept_text = without_lines(obj_text, bad_faces);
    }
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.triangulation_method = "simple";
    config.vertex_color = true;
    config.mtl_search_path = "";
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(bad_faces.empty() ? obj_text : kept_text, material_text, config)) {
        // The reader's report may run over several lines, each quoting the file: one error all the same,
        // its line breaks escaped.
        error("loadOBJ() parse failed: ", trim(reader.Error()));
        return {};
    }
    if (!reader.Warning().empty()) warning("loadOBJ(): ", trim(reader.Warning()));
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
    return parse_obj_text(obj_text, material_text, use_materials, path);
}

}  // namespace ostrel
