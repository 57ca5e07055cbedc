#include "framework/api/image_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/api/files.h"
#include "framework/api/format.h"
#include "framework/api/loading.h"
#include "framework/api/save_target.h"
#include "framework/api/zlib_stream.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"

namespace ostrel {
namespace {

// The encoder's blocks. Its row-filtered copy of a picture is as large as the picture, and faulting that in
// page by page cost more than compressing it.
void* encoder_alloc(size_t bytes) {
    void* block = std::malloc(bytes);
    backend::advise_huge_pages(block, bytes);
    return block;
}

}  // namespace
}  // namespace ostrel

// The encoder is private to this file, so its process-wide PNG level and its symbols cannot clash with
// another user of the library. Its deflate is replaced by ours, whose codes fitted to each block make PNG
// files several times smaller and quicker to write.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_ZLIB_COMPRESS ostrel::zlib_compress
#define STBIW_MALLOC(bytes) ostrel::encoder_alloc(bytes)
#define STBIW_REALLOC(block, bytes) std::realloc(block, bytes)
#define STBIW_FREE(block) std::free(block)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace ostrel {

namespace {

bool ends_with(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

// The open file the encoder's chunks go to; remembers whether any write fell short.
struct FileSink {
    std::FILE* file;
    bool failed = false;
};

void append_chunk(void* context, void* data, int size) {
    auto* sink = static_cast<FileSink*>(context);
    if (std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size)) sink->failed = true;
}

// Encodes through the sink so that a short write or a failed close counts as a failure, in every format.
bool encode_to_file(const std::string& full, ImageFileFormat format, const uint8_t* rgba, int width, int height) {
    FileSink sink{open_saved_file(full)};
    if (sink.file == nullptr) return false;
    int encoded = 0;
    switch (format) {
        case ImageFileFormat::png:
            encoded = stbi_write_png_to_func(append_chunk, &sink, width, height, 4, rgba, width * 4);
            break;
        case ImageFileFormat::jpg:
            encoded = stbi_write_jpg_to_func(append_chunk, &sink, width, height, 4, rgba,
                                             config.jpg_quality.value_or(settings_default::jpg_quality));
            break;
        case ImageFileFormat::bmp:
            encoded = stbi_write_bmp_to_func(append_chunk, &sink, width, height, 4, rgba);
            break;
        case ImageFileFormat::tga:
            encoded = stbi_write_tga_to_func(append_chunk, &sink, width, height, 4, rgba);
            break;
        case ImageFileFormat::unsupported:
            break;
    }
    const bool closed = std::fclose(sink.file) == 0;
    return encoded != 0 && closed && !sink.failed;
}

}  // namespace

ImageFileFormat image_file_format(const std::string& filename) {
    if (ends_with(filename, ".png")) return ImageFileFormat::png;
    if (ends_with(filename, ".jpg")) return ImageFileFormat::jpg;
    if (ends_with(filename, ".bmp")) return ImageFileFormat::bmp;
    if (ends_with(filename, ".tga")) return ImageFileFormat::tga;
    return ImageFileFormat::unsupported;
}

bool write_image_file(const std::string& full, const uint8_t* rgba, int width, int height) {
    // Set on every save: whoever wrote PNG last must not decide this file's level.
    stbi_write_png_compression_level = config.png_compression_level.value_or(settings_default::png_compression_level);
    const ImageFileFormat format = image_file_format(full);
    if (format == ImageFileFormat::unsupported) return false;
    const bool ok = encode_to_file(full, format, rgba, width, height);
    if (!ok) warning("'write_image_file' :: could not write '", full, "'. nothing saved.");
    return ok;
}

bool save_pixels(const uint32_t* pixels, int width, int height, const std::string& filename) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        warning("invalid PImage. not saving image.");
        return false;
    }
    const std::string full = savePath(filename);
    if (image_file_format(full) == ImageFileFormat::unsupported) {
        warning("Unsupported file format: ", full, ". Supported formats are: .png, .jpg, .bmp, .tga");
        return false;
    }
    // Packed colours hold red in the lowest byte: in memory they already are RGBA bytes.
    return write_image_file(full, reinterpret_cast<const uint8_t*>(pixels), width, height);
}

bool save_frame_pixels(const std::string& filename, const std::vector<uint8_t>& read_back, int width, int height) {
    if (read_back.empty() || width <= 0 || height <= 0) {
        warning("saveFrame: could not read pixel buffer.");
        return false;
    }
    const std::string full = savePath(filename);
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> picture(row * static_cast<size_t>(height), 0);
    const size_t rows_read = std::min(read_back.size() / row, static_cast<size_t>(height));
    for (size_t r = 0; r < rows_read; ++r) {
        std::copy_n(read_back.begin() + static_cast<std::ptrdiff_t>(r * row), row,
                    picture.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(height) - 1 - r) * row));
    }
    if (image_file_format(full) == ImageFileFormat::unsupported) {
        warning("Unsupported file format: ", filename, ". Supported formats: .png .jpg .bmp .tga");
        return false;
    }
    return write_image_file(full, picture.data(), width, height);
}

bool saveImage(const PImage* image, const std::string& filename) {
    if (image == nullptr) {
        warning("invalid PImage. not saving image.");
        return false;
    }
    return save_pixels(image->pixels, static_cast<int>(image->width), static_cast<int>(image->height), filename);
}

void saveFrame(const std::string& filename, bool logical_size) {
    if (g == nullptr) return;
    if (auto_flush_before_loadPixels) g->flush();
    const int w = logical_size ? static_cast<int>(width) : g->framebuffer.width;
    const int h = logical_size ? static_cast<int>(height) : g->framebuffer.height;
    std::vector<uint8_t> read_back;
    if (!g->read_framebuffer(read_back, logical_size)) read_back.clear();
    save_frame_pixels(filename, read_back, w, h);
}

void saveFrame(const std::string& filename) { saveFrame(filename, false); }

void saveFrame(const char* filename) { saveFrame(std::string(filename != nullptr ? filename : ""), false); }

void saveFrame(const char* filename, bool logical_size) {
    saveFrame(std::string(filename != nullptr ? filename : ""), logical_size);
}

void saveFrame(bool logical_size) { saveFrame(screenshot_filename(), logical_size); }

void saveFrame() { saveFrame(screenshot_filename(), false); }

FrameStatistics get_frame_statistics() { return g != nullptr ? g->get_frame_statistics() : FrameStatistics{}; }

std::string screenshot_filename() {
    std::string folder = sketchPath();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "screenshot-" + nf(frameCount, 4) + ".png";
}

}  // namespace ostrel
