// The one translation unit that compiles stb_image, the decoder of `loadImage` and of images made from files.
// The instrumented builds compile it with the address checks only (CMakeLists.txt says why).
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
