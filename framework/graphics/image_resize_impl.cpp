// The one translation unit that compiles stb_image_resize2, the resampler of `PImage::resize` and of scaled
// copies. The instrumented builds compile it with the address checks only (CMakeLists.txt says why).
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize2.h>
