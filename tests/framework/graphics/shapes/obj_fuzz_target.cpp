// Fuzz entry for the OBJ reader: the input is OBJ text, optionally followed by a NUL and MTL text. Any input
// must read or fail cleanly, in both colour modes, and whatever reads is whole triangles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/graphics/obj_loader.h"
#include "tests/support/quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string obj = input.substr(0, split);
    const std::string mtl = split == std::string::npos ? std::string() : input.substr(split + 1);
    for (bool materials : {false, true}) {
        if (ostrel::parse_obj_text(obj, mtl, materials).size() % 3 != 0) std::abort();
    }
    const std::string library = ostrel::obj_material_library_name(obj);
    if (library.find_first_of("\r\n") != std::string::npos) std::abort();
    (void)ostrel::obj_material_library_is_local(library);
    return 0;
}
