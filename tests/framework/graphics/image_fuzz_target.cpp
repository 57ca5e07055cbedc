// Fuzz entry for image files: any bytes must decode or fail cleanly, and a decoded picture must survive being
// resized and copied scaled into another image (the resampler, with every filter). The last three bytes choose
// the new size and the filter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/graphics/pimage.h"
#include "tests/support/quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    QuietLog quiet;
    ostrel::PImage image(data, static_cast<unsigned int>(size));
    if (image.pixels == nullptr) return 0;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    if (width < 1 || height < 1) std::abort();
    // Reading every pixel shows the array is as large as the image says.
    uint32_t sum = 0;
    for (int64_t i = 0; i < int64_t{width} * height; ++i) sum += image.pixels[i];
    volatile uint32_t kept = sum;
    (void)kept;
    // Big pictures only cost time here: the resampler is fed small ones.
    if (int64_t{width} * height > 512 * 512) return 0;
    image.resize_filter = data[size - 1] % 8;
    const int new_width = 1 + data[size - 2] % 97;
    const int new_height = 1 + data[size - 3] % 89;
    ostrel::PImage target(new_width, new_height);
    target.resize_filter = image.resize_filter;
    target.copy(&image, 0, 0, width, height, 0, 0, new_width, new_height);
    image.resize(new_width, new_height, nullptr);
    if (image.pixels == nullptr || static_cast<int>(image.width) != new_width) std::abort();
    return 0;
}
