// Prints the triangle corners `loadOBJ` reads from a file, one per line: position, texture coordinate, colour
// and normal. Usage: obj_probe <file.obj> <0|1 use_materials>
#include <cstdio>
#include <cstdlib>

#include "framework/graphics/obj_loader.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    for (const ostrel::Vertex& v : ostrel::loadOBJ(argv[1], std::atoi(argv[2]) != 0)) {
        std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", v.position.x, v.position.y,
                    v.position.z, v.tex_coord.x, v.tex_coord.y, v.color.r, v.color.g, v.color.b, v.color.a, v.normal.x,
                    v.normal.y, v.normal.z);
    }
    return 0;
}
