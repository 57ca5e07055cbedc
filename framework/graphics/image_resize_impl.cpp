// The one translation unit that compiles stb_image_resize2, the resampler of `PImage::resize` and of scaled
// copies. Its sRGB encoder reads a table through a pointer set before the table's start (every read lands inside
// the table) and it moves pairs of filter weights as one unaligned 64-bit word; the instrumented builds compile
// this file without the bounds and alignment checks (CMakeLists.txt).
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize2.h>
