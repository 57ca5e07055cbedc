// The one translation unit that compiles stb_image, the decoder of `loadImage` and of images made from files.
// Its PSD reader casts colours below 0 to bytes when it takes the white matte out of translucent pixels; the
// instrumented builds compile this file without the float-cast check (CMakeLists.txt).
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
