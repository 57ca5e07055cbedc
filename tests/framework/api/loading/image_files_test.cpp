// Writing pictures through a temporary sketch folder; files are read back with stb_image.
#include "framework/api/image_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using namespace ostrel;

// Saves small pictures through the picture-writing functions, then checks the files on disk and
// the warnings given. The `ImageFiles` fixture makes an empty temporary folder the sketch path, so
// relative names land there, and collects warnings in a vector. `decode` turns a saved file back
// into packed colours that can be compared with the input. The sketch path, warning output and
// timestamp flag are process-wide, so the fixture sets them before each of its tests and resets
// them afterwards.
constexpr uint32_t red = 0xFF0000FFu;  // packed: red in the lowest byte
constexpr uint32_t blue = 0xFFFF0000u;
constexpr uint32_t green = 0xFF00FF00u;

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("ostrel-images-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
        set_sketch_path(root.string() + "/");
        // Several tests compare whole warning texts, which a timestamp would change on every run.
        warning_emit_timestamp = false;
        set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
    }
    void TearDown() override {
        // The installed callback holds `this`, so it has to be replaced before the fixture is
        // destroyed.
        set_warning_output_function({});
        warning_emit_timestamp = true;
        set_sketch_path("");
        fs::remove_all(root);
    }
    // The file's pixels as packed colours; empty when it cannot be decoded.
    static std::vector<uint32_t> decode(const fs::path& file, int& w, int& h) {
        int channels = 0;
        // The final 4 asks stb_image for four channels whatever the file stores. Each pixel then
        // takes four bytes, even from a JPEG without alpha, and the copy below matches the
        // buffer's size.
        unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
        if (data == nullptr) return {};
        std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
        // On a little-endian machine the bytes FF 00 00 FF become 0xFF0000FF, which is `red`.
        std::memcpy(out.data(), data, out.size() * 4);
        stbi_image_free(data);
        return out;
    }
    fs::path root;
    std::vector<std::string> warnings;
};

TEST(ImageFileFormat, ChosenByTheCaseSensitiveEnding) {
    const struct {
        const char* name;
        ImageFileFormat format;
    } cases[] = {{"a.png", ImageFileFormat::png},         {"a.jpg", ImageFileFormat::jpg},
                 {"a.bmp", ImageFileFormat::bmp},         {"a.tga", ImageFileFormat::tga},
                 {"a.PNG", ImageFileFormat::unsupported}, {"a.jpeg", ImageFileFormat::unsupported},
                 {"png", ImageFileFormat::unsupported}};
    for (const auto& c : cases) EXPECT_EQ(image_file_format(c.name), c.format) << c.name;
}

TEST_F(ImageFiles, LosslessFormatsRoundTripAndJpegComesClose) {
    // Width and height differ, so swapped dimensions or a wrong row length would show up.
    const std::vector<uint32_t> picture = {red, blue, green, red, green, blue};  // 3 x 2
    // The folder `shots` does not exist yet, so the first save also has to create it.
    for (const char* name : {"shots/a.png", "shots/a.bmp", "shots/a.tga", "shots/a.jpg"}) {
        ASSERT_TRUE(save_pixels(picture.data(), 3, 2, name)) << name;
        int w = 0, h = 0;
        const std::vector<uint32_t> back = decode(root / name, w, h);
        ASSERT_EQ(w, 3) << name;
        ASSERT_EQ(h, 2) << name;
        if (std::string(name).ends_with(".jpg")) {
            // JPEG is lossy, so only the lowest byte, the red channel, is tested, and only for
            // being above half.
            EXPECT_GT(back[0] & 0xFF, 0x80u) << "top-left stays red";
        } else {
            EXPECT_EQ(back, picture) << name;
        }
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ImageFiles, EverySaveUsesTheConfiguredPngLevel) {
    // Repeats at many distances, so a deeper match search (a higher level) finds more.
    std::vector<uint32_t> picture(128 * 128);
    // The fixed start value gives the same picture on each run, which keeps the file sizes
    // comparable.
    uint32_t state = 12345;
    for (uint32_t& p : picture) {
        state = state * 1103515245u + 12345u;
        // Three bits of the state give a grey step from 0 to 7, copied to three channels: 5
        // becomes 0xFFA0A0A0. So few shades leave plenty of repeats to compress.
        p = 0xFF000000u | ((state >> 16) & 0x7u) * 0x00202020u;
    }
    const auto size_at = [&](int level, const char* name) {
        config.png_compression_level(level);
        EXPECT_TRUE(save_pixels(picture.data(), 128, 128, name));
        return fs::file_size(root / name);
    };
    const auto high = size_at(9, "high.png");
    const auto low = size_at(5, "low.png");
    EXPECT_NE(high, low);
    // Going back to level 9 must give the first size again, so a level remembered from an earlier
    // save would fail here.
    EXPECT_EQ(size_at(9, "high_again.png"), high);
}

TEST_F(ImageFiles, RefusedPicturesAndEndingsWarn) {
    const uint32_t one = red;
    EXPECT_FALSE(save_pixels(&one, 0, 1, "x.png"));
    // A null pointer is refused even with a valid size, with the same message as the zero width
    // above.
    EXPECT_FALSE(save_pixels(nullptr, 1, 1, "x.png"));
    EXPECT_EQ(warnings, (std::vector<std::string>(2, "invalid PImage. not saving image.")));
    warnings.clear();
    EXPECT_FALSE(save_pixels(&one, 1, 1, "shots/a.PNG"));
    EXPECT_TRUE(fs::is_directory(root / "shots"));  // folders come before the ending test
    ASSERT_EQ(warnings.size(), 1u);
    // `save_pixels` reports the resolved path, while `save_frame_pixels` below reports the name as
    // it was passed and words the list differently.
    EXPECT_EQ(warnings[0], "Unsupported file format: " + (root / "shots/a.PNG").string() +
                               ". Supported formats are: .png, .jpg, .bmp, .tga");
    warnings.clear();
    EXPECT_FALSE(save_frame_pixels("b.gif", std::vector<uint8_t>(4, 0), 1, 1));
    EXPECT_EQ(warnings,
              std::vector<std::string>{"Unsupported file format: b.gif. Supported formats: .png .jpg .bmp .tga"});
}

TEST_F(ImageFiles, FailedWritesAreReported) {
    // A regular file stands where the names below need a folder, so `a_file/x.png` cannot even be
    // opened.
    std::ofstream(root / "a_file") << "x";
    // Opening works, writing does not.
    for (const char* name : {"full.png", "full.jpg", "full.bmp", "full.tga"})
        fs::create_symlink("/dev/full", root / name);
    const uint32_t one = red;
    for (const char* name : {"a_file/x.png", "a_file/x.jpg", "a_file/x.bmp", "a_file/x.tga", "full.png", "full.jpg",
                             "full.bmp", "full.tga"}) {
        warnings.clear();
        EXPECT_FALSE(save_pixels(&one, 1, 1, name)) << name;
        // Exactly one warning per failed save, whether opening or writing was what failed.
        EXPECT_EQ(warnings.size(), 1u) << name;
    }
    warnings.clear();
    // Without an ending there is no format to choose. This call tells its caller through the
    // return value and adds no warning.
    EXPECT_FALSE(write_image_file("/dev/full", reinterpret_cast<const uint8_t*>(&one), 1, 1));  // no ending
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ImageFiles, FramesAreFlippedAndShortReadBacksStayInBounds) {
    // Read back bottom row first: the bottom row is red, the top row blue.
    std::vector<uint8_t> read_back(2 * 2 * 4);
    std::memcpy(read_back.data(), &red, 4);
    std::memcpy(read_back.data() + 4, &red, 4);
    std::memcpy(read_back.data() + 8, &blue, 4);
    std::memcpy(read_back.data() + 12, &blue, 4);
    ASSERT_TRUE(save_frame_pixels("frame.png", read_back, 2, 2));
    int w = 0, h = 0;
    // Rows are reversed on saving: blue was last in the buffer and comes first in the file.
    EXPECT_EQ(decode(root / "frame.png", w, h), (std::vector<uint32_t>{blue, blue, red, red}));

    // One row where two were expected: it becomes the bottom row, the rest stays empty.
    read_back.resize(8);
    ASSERT_TRUE(save_frame_pixels("short.png", read_back, 2, 2));
    EXPECT_EQ(decode(root / "short.png", w, h), (std::vector<uint32_t>{0, 0, red, red}));

    warnings.clear();
    // An empty buffer is refused with a warning, while the short one above is still saved.
    EXPECT_FALSE(save_frame_pixels("none.png", {}, 2, 2));
    EXPECT_EQ(warnings, std::vector<std::string>{"saveFrame: could not read pixel buffer."});
}

TEST_F(ImageFiles, ScreenshotNamesCarryTheFrameCount) {
    // Four digits are a minimum width: 42 is padded to 0042, and 12345 keeps all five digits.
    const struct {
        int frame;
        const char* name;
    } cases[] = {{42, "screenshot-0042.png"}, {0, "screenshot-0000.png"}, {12345, "screenshot-12345.png"}};
    for (const auto& c : cases) {
        frameCount = c.frame;
        EXPECT_EQ(screenshot_filename(), root.string() + "/" + c.name);
    }
    // `frameCount` is global and the fixture does not reset it, so the test does so itself.
    frameCount = 0;
}

}  // namespace
