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
    // popen hands the string to the shell, so callers may use pipes and redirection and must quote
    // special characters themselves. Only standard output is captured.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[65536];
    // Reading goes on to the end of the output before pclose, so the child is not cut off while
    // still writing. Appending with an explicit length keeps zero bytes, which raw pixels contain.
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    // For a pipeline the shell reports the status of its last command, so a failure earlier in the
    // pipe does not show here.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// A temporary folder with ImageMagick's pictures in it.
class Oracle : public LogCapture {
protected:
    fs::path dir;
    void SetUp() override {
        LogCapture::SetUp();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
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
        // The rgba: format has no header, just four bytes per pixel in row order, and "-" sends it
        // to standard output. A 23 x 17 picture gives 1564 bytes.
        return run("convert " + arguments + " -depth 8 rgba:-");
    }
    // A w × h opaque test picture, different for each seed.
    std::string plasma(const std::string& name, int seed, int w = 48, int h = 32) const {
        run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -seed " + std::to_string(seed) +
            " plasma: -depth 8 " + path(name));
        // Returning the full path lets a call stand directly where a file name is expected, as in
        // PImage image(plasma("s.png", 41)).
        return path(name);
    }
    static std::string bytes_of(const PImage& image) {
        // The sizes are floats in PImage and are converted before multiplying, so the count is
        // exact: 48 x 32 x 4 = 6144 bytes. The image must have pixels, as the pointer is read
        // without a check.
        const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
        return std::string(reinterpret_cast<const char*>(image.pixels), n);
    }
};

// The length of a drives the loop, so b must be at least as long. The casts matter where char is
// signed: bytes 250 and 5 differ by 245, but as signed values -6 and 5 they would differ by only
// 11.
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
        // Every fourth byte is alpha. In an opaque picture it matches exactly and would make the
        // result look better than the colours are.
        if (i % 4 == 3) continue;
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
        ++count;
    }
    // The mean squared error is set against the peak value 255. If every colour byte is off by 2,
    // the mean is 4 and the result about 42.1 dB; off by 3 it is about 38.6. Identical input would
    // divide by zero, so it gets 99, above the limits used here.
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

struct DecodeCase {
    const char* label;
    const char* make;  // ImageMagick options turning base.png into the file
    const char* file;
    int tolerance;  // per channel; -1: PSNR > 40 dB instead
};

// Oracle already brings in the gtest fixture base, so the parameter comes from WithParamInterface;
// TestWithParam would add that base a second time.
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
    // The odd size exercises row handling: at three bytes per pixel a BMP row of 23 pixels takes
    // 69 bytes and is padded to 72.
    ASSERT_EQ(image.width, 23.0f);
    ASSERT_EQ(image.height, 17.0f);
    // The reference is read from the encoded file and not from base.png, so colours lost to a
    // palette or to JPEG count for both sides and only the decoders are compared.
    const std::string expected = rgba_of(path(c.file));
    ASSERT_EQ(expected.size(), 23u * 17u * 4u);
    // The 16-bit cases allow a difference of 1 because narrowing to 8 bits can cut or round:
    // 0x12FF gives 18 from its top byte, but 4863 / 257 rounds to 19.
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
    // The captured list keeps growing until it is cleared, so each count below starts from zero.
    errors.clear();
    EXPECT_EQ(loadImage(path("missing.png")), nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"'loadImage' :: loading image failed: '" + path("missing.png") + "'"});
    errors.clear();
    EXPECT_EQ(loadImage("file://" + path("missing.png")), nullptr);  // the URL branch read nothing
    EXPECT_EQ(errors.size(), 1u);
    // The caller owns the image loadImage returns, hence the unique_ptr.
    std::unique_ptr<PImage> loaded(loadImage(plasma("ok.png", 1)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 48.0f);
}

// A number as `bytes` bytes, lowest first or highest first.
std::string little_endian(uint32_t value, int bytes) {
    std::string out;
    // The cast keeps the lowest eight bits of each shifted value: 16384 is 0x4000, so two bytes
    // come out as 00 40 here and as 40 00 from big_endian. At most four bytes may be asked for,
    // since shifting a 32-bit value by 32 is undefined.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
}
std::string big_endian(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
    return out;
}

// Each file ends long before its picture: stb would read the rest as zeros.
struct Incomplete {
    const char* label;
    const char* make;  // ImageMagick options turning base.png into the file
    const char* file;
};

class IncompleteData : public Oracle, public ::testing::WithParamInterface<Incomplete> {};

TEST_P(IncompleteData, AFileCutShortIsRefusedWhileTheWholeOneLoads) {
    const Incomplete& c = GetParam();
    run("convert -size 23x17 -seed 9 plasma: " + path("base.png"));
    run("convert " + path("base.png") + " " + c.make + " " + path(c.file));
    const PImage whole(path(c.file));
    // Loading the whole file first shows that the later refusal comes from the cut and not from a
    // format the loader cannot read.
    ASSERT_NE(whole.pixels, nullptr);
    // The smallest picture is the cropped HDR one with 5 x 17 = 85 pixels; the others have 391.
    EXPECT_GT(whole.width * whole.height, 80.0f);
    const size_t size = fs::file_size(path(c.file));
    // Dropping the last third leaves the header whole. A plain 24-bit TGA of 18 + 23 x 17 x 3 =
    // 1191 bytes shrinks to 794, so the size is still readable but the rows run out.
    fs::resize_file(path(c.file), size * 2 / 3);
    EXPECT_EQ(loadImage(path(c.file)), nullptr);
    EXPECT_EQ(errors.size(), 1u);
    // The constructor reports the same failure through null pixels. It comes after the error count
    // because it loads the file again.
    EXPECT_EQ(PImage(path(c.file)).pixels, nullptr);
}

// The HDR case is cropped to 5 pixels because Radiance run-length rows need a width of at least 8;
// narrower pictures are stored flat.
INSTANTIATE_TEST_SUITE_P(Formats, IncompleteData,
                         ::testing::Values(Incomplete{"tga_raw", "-compress None", "p.tga"},
                                           Incomplete{"tga_rle", "-compress RLE", "p.tga"},
                                           Incomplete{"bmp", "-alpha off", "p.bmp"},
                                           Incomplete{"psd_raw", "-depth 8 -compress None", "p.psd"},
                                           Incomplete{"psd_rle", "-depth 8 -compress RLE", "p.psd"},
                                           Incomplete{"hdr_flat", "-crop 5x17+0+0", "p.hdr"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A few dozen bytes that claim 16384 x 16384 pixels: refused at once, before gigabytes are made up.
TEST_F(Oracle, TinyFilesClaimingHugePicturesAreRefused) {
    // 16384 squared is 268435456 pixels, or 1 GiB at four bytes each, yet the number still fits
    // the two-byte size fields of TGA, GIF and JPEG.
    const uint32_t n = 16384;
    // The fields before the last literal add up to the 18-byte TGA header. Zeros are added as
    // counted strings or single characters, because a literal converted without a length ends at
    // its first zero.
    auto tga = [&](int type) {
        return std::string(2, '\0') + static_cast<char>(type) + std::string(9, '\0') + little_endian(n, 2) +
               little_endian(n, 2) + static_cast<char>(24) + '\0' + "\x81\x10\x20\x30";
    };
    // The 14-byte file header and the 40-byte info header make 54, which is also the offset where
    // the pixels start. Three bytes follow, so the file is 57 bytes long.
    const std::string bmp = "BM" + little_endian(54, 4) + little_endian(0, 4) + little_endian(54, 4) +
                            little_endian(40, 4) + little_endian(n, 4) + little_endian(n, 4) + little_endian(1, 2) +
                            little_endian(24, 2) + std::string(24, '\0') + "\x10\x20\x30";
    // PSD numbers are stored highest byte first. The twelve zeros are three empty sections, each
    // just a four-byte length of 0, before the compression field.
    auto psd = [&](int compression) {
        return "8BPS" + big_endian(1, 2) + std::string(6, '\0') + big_endian(3, 2) + big_endian(n, 4) +
               big_endian(n, 4) + big_endian(8, 2) + big_endian(3, 2) + std::string(12, '\0') +
               big_endian(static_cast<uint32_t>(compression), 2) + "\x81\x10";
    };
    // The width would allow run-length rows, but the first row does not begin with their 2, 2
    // marker, so the data is read as flat pixels.
    const std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n\x80\x80\x80\x80";
    const std::string gif = "GIF89a" + little_endian(n, 2) + little_endian(n, 2) + std::string("\x80\0\0", 3) +
                            std::string("\0\0\0\xff\xff\xff", 6) + "," + little_endian(0, 4) + little_endian(n, 2) +
                            little_endian(n, 2) + std::string("\0\x02\x02\x44\x01\0;", 7);
    // A real 16 x 16 JPEG whose frame header is made to claim the huge size.
    run("convert -size 16x16 -seed 3 plasma: -quality 90 " + path("small.jpg"));
    std::string jpeg = run("cat " + path("small.jpg"));
    const size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    // The height and width follow the two-byte marker, the two-byte segment length and one
    // precision byte, so they start 5 bytes after the marker and take 4 bytes together.
    jpeg.replace(frame + 5, 4, big_endian(n, 2) + big_endian(n, 2));
    const std::pair<const char*, std::string> files[] = {{"raw.tga", tga(2)}, {"rle.tga", tga(10)}, {"raw.bmp", bmp},
                                                         {"raw.psd", psd(0)}, {"rle.psd", psd(1)},  {"flat.hdr", hdr},
                                                         {"lzw.gif", gif},    {"huge.jpg", jpeg}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        errors.clear();
        FILE* out = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        EXPECT_EQ(loadImage(path(name)), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        // The byte count in the message shows that the file was read completely and refused by the
        // decoder, not lost while opening it. For raw.bmp the text contains "could not decode 57
        // bytes".
        EXPECT_NE(errors[0].find("could not decode " + std::to_string(bytes.size()) + " bytes"), std::string::npos)
            << errors[0];
    }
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
        // blend changes the image in place, so the destination is loaded afresh for each mode.
        // Equal 48 x 32 rectangles keep scaling out of the comparison.
        PImage image(dst);
        image.blend(&source, 0, 0, 48, 32, 0, 0, 48, 32, c.mode);
        // ImageMagick composites the second picture over the first, so the destination has to be
        // named first.
        const std::string expected = rgba_of(dst + " " + src + " -compose " + c.compose + " -composite");
        std::string ours = bytes_of(image);
        std::string theirs = expected;
        for (size_t i = 0; i < ours.size(); ++i) {
            const auto s = static_cast<unsigned char>(source_bytes[i]);
            // The test runs per byte and includes alpha. Both pictures are opaque, so with DODGE
            // every alpha byte is 255 and drops out of the comparison, while with BURN alpha is
            // still compared.
            if ((c.mode == DODGE && s == 255) || (c.mode == BURN && s == 0)) ours[i] = theirs[i];
        }
        EXPECT_LE(max_difference(ours, theirs), 1) << c.compose;
    }
}

TEST_F(Oracle, FiltersMatchImageMagick) {
    const std::string file = plasma("f.png", 21, 64, 48);
    PImage inverted(file);
    inverted.filter(INVERT);
    // -negate leaves alpha alone, so a difference of 0 also proves that INVERT does not touch it.
    EXPECT_EQ(max_difference(bytes_of(inverted), rgba_of(file + " -negate")), 0);
    PImage gray(file);
    gray.filter(GRAY);
    EXPECT_LE(max_difference(bytes_of(gray), rgba_of(file + " -grayscale Rec601Luma")), 1);
    for (const float sigma : {1.0f, 3.0f}) {
        PImage blurred(file);
        blurred.filter(BLUR, sigma);
        // The radius 0 lets ImageMagick choose a kernel size that suits the sigma.
        const std::string expected = rgba_of(file + " -gaussian-blur 0x" + std::to_string(sigma));
        EXPECT_GT(psnr(bytes_of(blurred), expected), 40.0) << sigma;
    }
}

TEST_F(Oracle, ResizeMatchesImageMagickMitchell) {
    const std::string file = plasma("r.png", 31, 64, 48);
    // The sizes halve both sides, double both, and then shrink the width while stretching the
    // height, so each axis has to be scaled by its own factor.
    for (const auto& [w, h] : {std::pair{32, 24}, std::pair{128, 96}, std::pair{50, 70}}) {
        PImage image(file);
        image.resize(w, h, nullptr);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        // The picture is resized in linear light and converted back to sRGB, which the resampler
        // has to match. The "!" forces the exact size instead of keeping the proportions.
        const std::string expected =
            rgba_of(file + " -colorspace RGB -filter Mitchell -resize " + size + "! -colorspace sRGB");
        EXPECT_GT(psnr(bytes_of(image), expected), 35.0) << size;
    }
}

TEST_F(Oracle, SavedImagesReadBackEqual) {
    PImage image(plasma("s.png", 41));
    // The first row gets alpha 128 and keeps its colours. A writer that dropped alpha would read
    // back as 255, a difference of 127.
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
    // This prints the last of the 18 header bytes. The value 8 means eight alpha bits with the
    // top-origin bit, worth 32, left clear.
    EXPECT_EQ(run("head -c 18 " + tga + " | tail -c 1 | od -An -tu1 | tr -d ' \\n'"), "8");
    EXPECT_EQ(max_difference(rgba_of(tga + " -flip"), bytes_of(image)), 0);
    PImage opaque(plasma("o.png", 42));
    const std::string jpeg = path("saved.jpg");
    ASSERT_TRUE(saveImage(&opaque, jpeg));
    EXPECT_GT(psnr(rgba_of(jpeg), bytes_of(opaque)), 40.0);
    EXPECT_EQ(run("identify -format %Q " + jpeg), "100");

    // A folder that already has the target's name cannot be opened for writing, which makes the
    // save fail whatever rights the test runs with.
    fs::create_directory(path("taken.png"));
    EXPECT_FALSE(saveImage(&image, path("taken.png")));
    const PImage empty;
    EXPECT_FALSE(saveImage(&empty, path("empty.png")));
    EXPECT_FALSE(saveImage(nullptr, path("null.png")));
}

}  // namespace
