// Wavefront OBJ meshes (with their MTL material library) read into flat triangle lists.
#pragma once

#include <string>
#include <vector>

#include "framework/graphics/vertex.h"

namespace ostrel {

// Three vertices per triangle of every face, in file order; empty (with an error) on failure. With
// `use_materials` each face takes its material's diffuse colour and texture v is flipped; without, each corner
// takes its vertex colour and texture coordinates stay as stored. Corners without a normal get
// `Vertex::DEFAULT_NORMAL`.
std::vector<Vertex> loadOBJ(const std::string& path, bool use_materials);

// The same from OBJ and MTL text already in memory; `source` names the text in warnings. A face naming a vertex the
// text does not declare is dropped, with one warning listing the lines of all such faces.
std::vector<Vertex> parse_obj_text(const std::string& obj_text, const std::string& material_text, bool use_materials,
                                   const std::string& source = "OBJ text");

// The name of the first "mtllib" statement (at the start of a line) of the OBJ text, without trailing blanks and
// carriage returns; empty when there is none.
std::string obj_material_library_name(const std::string& obj_text);

// Whether a material library name stays beside its OBJ: not absolute and without a ".." step.
bool obj_material_library_is_local(const std::string& name);

}  // namespace ostrel
