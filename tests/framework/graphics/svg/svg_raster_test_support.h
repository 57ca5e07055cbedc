// Drawing parsed documents with the rasteriser in tests, and SVG documents written to temporary files for the
// loaders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/svg/svg_rasterizer.h"
#include "tests/framework/graphics/svg/svg_test_support.h"

namespace svgtest {

inline constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A drawn picture of packed colours (red in the low byte), row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
    unsigned alpha_at(int x, int y) const { return at(x, y) >> 24; }
};

// The image drawn into a w × h buffer that starts out full of garbage (the rasteriser clears it).
inline Picture draw(const ostrel::SvgImage* image, int w, int h, float scale = 1.0f, float tx = 0.0f, float ty = 0.0f) {
    Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), 0xdeadbeefu)};
    ostrel::SvgRasterizer* r = ostrel::nsvgCreateRasterizer();
    ostrel::nsvgRasterize(r, image, tx, ty, scale, reinterpret_cast<unsigned char*>(p.pixels.data()), w, h, w * 4);
    ostrel::nsvgDeleteRasterizer(r);
    return p;
}

// A body drawn in a 100 × 100 document (user units are pixels).
inline Picture draw_body(const std::string& body, int w = 100, int h = 100) {
    return draw(parse_body(body).get(), w, h);
}

// A folder of its own below the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ =
            std::filesystem::temp_directory_path() / ("kelvane-svg-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes `text` to `name` in the folder and returns the file's absolute path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace svgtest
