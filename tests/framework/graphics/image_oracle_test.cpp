// Decoding, blending, filtering, resizing and saving checked against ImageMagick.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/api/image_files.h"
#include "framework/api/loading.h"
#include "framework/graphics/pimage.h"
#include "tests/support/log_capture.h"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

// The standard output of a shell command; fails the test when it does not exit with 0.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// A temporary folder with ImageMagick's pictures in it.
class Oracle : public LogCapture {
protected:
    fs::path dir;
    void SetUp() override {
        LogCapture::SetUp();
        char pattern[] = "/tmp/kelvane_images_XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        fs::remove_all(dir);
        LogCapture::TearDown();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // ImageMagick's 8-bit RGBA bytes of a file (or of an operation on files).
    static std::string rgba_of(const std::string& arguments) {
        return run("convert " + arguments + " -depth 8 rgba:-");
    }
    // A w × h opaque test picture, different for each seed.
    std::string plasma(const std::string& name, int seed, int w = 48, int h = 32) const {
        run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -seed " + std::to_string(seed) +
            " plasma: -depth 8 " + path(name));
        return path(name);
    }
    static std::string bytes_of(const PImage& image) {
        const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
        return std::string(reinterpret_cast<const char*>(image.pixels), n);
    }
};

int max_difference(const std::string& a, const std::string& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return worst;
}

// Peak signal-to-noise ratio of the colour channels in dB.
double psnr(const std::string& a, const std::string& b) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
        ++count;
    }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

struct DecodeCase {
    const char* label;
    const char* make;  // ImageMagick options turning base.png into the file
    const char* file;
    int tolerance;  // per channel; -1: PSNR > 40 dB instead
};

class Decoding : public Oracle, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decoding, MatchesImageMagick) {
    const DecodeCase& c = GetParam();
    // A picture with a colour gradient, a plasma and partial transparency.
    run("convert -size 23x17 -seed 9 plasma: \\( -size 23x17 gradient:white-gray20 \\) -alpha off -compose "
        "CopyOpacity -composite " +
        path("base.png"));
    run("convert " + path("base.png") + " " + c.make + " " + path(c.file));
    const PImage image(path(c.file));
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.width, 23.0f);
    ASSERT_EQ(image.height, 17.0f);
    const std::string expected = rgba_of(path(c.file));
    ASSERT_EQ(expected.size(), 23u * 17u * 4u);
    if (c.tolerance >= 0) {
        EXPECT_LE(max_difference(bytes_of(image), expected), c.tolerance);
    } else {
        EXPECT_GT(psnr(bytes_of(image), expected), 40.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Decoding,
    ::testing::Values(DecodeCase{"gray8", "-colorspace Gray -alpha off -depth 8 -define png:color-type=0", "g.png", 0},
                      DecodeCase{"gray_alpha8", "-colorspace Gray -depth 8 -define png:color-type=4", "ga.png", 0},
                      DecodeCase{"rgb8", "-alpha off -depth 8 -define png:color-type=2", "rgb.png", 0},
                      DecodeCase{"rgba8", "-depth 8 -define png:color-type=6", "rgba.png", 0},
                      DecodeCase{"palette", "-colors 64 -depth 8", "png8:pal.png", 0},
                      DecodeCase{"gray16", "-colorspace Gray -alpha off -depth 16", "g16.png", 1},
                      DecodeCase{"rgba16", "-depth 16 -define png:color-type=6", "rgba16.png", 1},
                      DecodeCase{"bmp", "-alpha off", "p.bmp", 0},
                      // ImageMagick 6 writes TGA rows top first whatever the origin bit says; told the
                      // origin, it writes a file any reader agrees on.
                      DecodeCase{"tga", "-orient TopLeft", "p.tga", 0},
                      DecodeCase{"jpeg", "-alpha off -quality 95", "p.jpg", -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Oracle, LoadImageGivesNullAndOneErrorForGarbageOrAMissingFile) {
    run("head -c 300 /dev/urandom > " + path("garbage.png"));
    EXPECT_EQ(loadImage(path("garbage.png")), nullptr);
    EXPECT_EQ(errors.size(), 1u);
    errors.clear();
    EXPECT_EQ(loadImage(path("missing.png")), nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"'loadImage' :: loading image failed: '" + path("missing.png") + "'"});
    errors.clear();
    EXPECT_EQ(loadImage("file://" + path("missing.png")), nullptr);  // the URL branch read nothing
    EXPECT_EQ(errors.size(), 1u);
    std::unique_ptr<PImage> loaded(loadImage(plasma("ok.png", 1)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 48.0f);
}

struct BlendCase {
    BlendMode mode;
    const char* compose;
};

TEST_F(Oracle, BlendModesMatchImageMagickComposites) {
    // Where the channel arithmetic departs from ImageMagick it is named here: DODGE with a full source channel
    // and BURN with an empty one are guarded before dividing, and are compared only away from those values.
    const BlendCase cases[] = {{MULTIPLY, "Multiply"},      {SCREEN, "Screen"},
                               {OVERLAY, "Overlay"},        {HARD_LIGHT, "HardLight"},
                               {SOFT_LIGHT, "PegtopLight"}, {DIFFERENCE, "Difference"},
                               {EXCLUSION, "Exclusion"},    {LIGHTEST, "Lighten"},
                               {DARKEST, "Darken"},         {ADD, "Plus"},
                               {DODGE, "ColorDodge"},       {BURN, "ColorBurn"}};
    const std::string dst = plasma("dst.png", 11);
    const std::string src = plasma("src.png", 12);
    const PImage source(src);
    const std::string source_bytes = bytes_of(source);
    for (const BlendCase& c : cases) {
        PImage image(dst);
        image.blend(&source, 0, 0, 48, 32, 0, 0, 48, 32, c.mode);
        const std::string expected = rgba_of(dst + " " + src + " -compose " + c.compose + " -composite");
        std::string ours = bytes_of(image);
        std::string theirs = expected;
        for (size_t i = 0; i < ours.size(); ++i) {
            const auto s = static_cast<unsigned char>(source_bytes[i]);
            if ((c.mode == DODGE && s == 255) || (c.mode == BURN && s == 0)) ours[i] = theirs[i];
        }
        EXPECT_LE(max_difference(ours, theirs), 1) << c.compose;
    }
}

TEST_F(Oracle, FiltersMatchImageMagick) {
    const std::string file = plasma("f.png", 21, 64, 48);
    PImage inverted(file);
    inverted.filter(INVERT);
    EXPECT_EQ(max_difference(bytes_of(inverted), rgba_of(file + " -negate")), 0);
    PImage gray(file);
    gray.filter(GRAY);
    EXPECT_LE(max_difference(bytes_of(gray), rgba_of(file + " -grayscale Rec601Luma")), 1);
    for (const float sigma : {1.0f, 3.0f}) {
        PImage blurred(file);
        blurred.filter(BLUR, sigma);
        const std::string expected = rgba_of(file + " -gaussian-blur 0x" + std::to_string(sigma));
        EXPECT_GT(psnr(bytes_of(blurred), expected), 40.0) << sigma;
    }
}

TEST_F(Oracle, ResizeMatchesImageMagickMitchell) {
    const std::string file = plasma("r.png", 31, 64, 48);
    for (const auto& [w, h] : {std::pair{32, 24}, std::pair{128, 96}, std::pair{50, 70}}) {
        PImage image(file);
        image.resize(w, h, nullptr);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string expected =
            rgba_of(file + " -colorspace RGB -filter Mitchell -resize " + size + "! -colorspace sRGB");
        EXPECT_GT(psnr(bytes_of(image), expected), 35.0) << size;
    }
}

TEST_F(Oracle, SavedImagesReadBackEqual) {
    PImage image(plasma("s.png", 41));
    for (int i = 0; i < 48; ++i) image.pixels[i] = (image.pixels[i] & 0x00FFFFFFu) | 0x80000000u;  // some alpha
    for (const char* ending : {".png", ".bmp"}) {
        const std::string out = path(std::string("saved") + ending);
        ASSERT_TRUE(saveImage(&image, out)) << ending;
        EXPECT_EQ(max_difference(rgba_of(out), bytes_of(image)), 0) << ending;
    }
    // The TGA is written bottom row first with the bottom-left origin bit; ImageMagick 6 reads TGA rows in
    // stored order whatever that bit says, so its picture is compared flipped.
    const std::string tga = path("saved.tga");
    ASSERT_TRUE(saveImage(&image, tga));
    EXPECT_EQ(run("head -c 18 " + tga + " | tail -c 1 | od -An -tu1 | tr -d ' \\n'"), "8");
    EXPECT_EQ(max_difference(rgba_of(tga + " -flip"), bytes_of(image)), 0);
    PImage opaque(plasma("o.png", 42));
    const std::string jpeg = path("saved.jpg");
    ASSERT_TRUE(saveImage(&opaque, jpeg));
    EXPECT_GT(psnr(rgba_of(jpeg), bytes_of(opaque)), 40.0);
    EXPECT_EQ(run("identify -format %Q " + jpeg), "100");

    fs::create_directory(path("taken.png"));
    EXPECT_FALSE(saveImage(&image, path("taken.png")));
    const PImage empty;
    EXPECT_FALSE(saveImage(&empty, path("empty.png")));
    EXPECT_FALSE(saveImage(nullptr, path("null.png")));
}

}  // namespace
