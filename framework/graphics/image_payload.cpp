#include "framework/graphics/image_payload.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ostrel {

namespace {

// No format stb reads packs more pixels into a byte than this: deflated PNG rows of one bit per pixel come
// closest (8 pixels a byte, deflate at most 1,032 bytes a byte). Softimage PIC runs can exceed it; its decoder
// refuses short files itself.
constexpr int64_t max_pixels_per_byte = 8448;

const char* const ends_early = "the data ends before the picture does";

// The bytes of a file and the picture its header claims.
struct Payload {
    const unsigned char* data;
    size_t size;
    int64_t pixels;

    bool starts_with(const char* magic, size_t length) const {
        return size >= length && std::memcmp(data, magic, length) == 0;
    }
    uint32_t le16(size_t at) const { return at + 2 <= size ? data[at] | data[at + 1] << 8 : 0; }
    uint32_t le32(size_t at) const { return at + 4 <= size ? le16(at) | static_cast<uint32_t>(le16(at + 2)) << 16 : 0; }
    uint32_t be16(size_t at) const { return at + 2 <= size ? data[at] << 8 | data[at + 1] : 0; }
    uint32_t be32(size_t at) const { return at + 4 <= size ? static_cast<uint32_t>(be16(at)) << 16 | be16(at + 2) : 0; }
};

// TGA, as stb reads it: an 18-byte header, the id, the palette of an indexed picture, then raw or run-length
// pixels ((bits + 7) / 8 bytes each). A run-length packet repeats one pixel or holds up to 128 raw ones.
bool tga_complete(const Payload& p) {
    const uint32_t type = p.size > 2 ? p.data[2] : 0;
    const uint64_t pixel_bytes = (uint64_t{p.size > 16 ? p.data[16] : 0u} + 7) / 8;
    uint64_t at = 18 + uint64_t{p.size > 0 ? p.data[0] : 0u};
    if (p.size > 1 && p.data[1] != 0) at += p.le16(3) + uint64_t{p.le16(5)} * (((p.size > 7 ? p.data[7] : 0u) + 7) / 8);
    if (type < 8) return at + static_cast<uint64_t>(p.pixels) * pixel_bytes <= p.size;
    for (int64_t left = p.pixels; left > 0;) {
        if (at >= p.size) return false;
        const unsigned char packet = p.data[at++];
        const int64_t count = std::min<int64_t>(1 + (packet & 0x7F), left);
        at += (packet & 0x80) != 0 ? pixel_bytes : static_cast<uint64_t>(count) * pixel_bytes;
        left -= count;
    }
    return at <= p.size;
}

// Uncompressed BMP rows are padded to four bytes; the last one may lack its padding. The data begins after the
// header at the earliest.
bool bmp_complete(const Payload& p, int width, int height) {
    const uint32_t header = p.le32(14);
    if (header != 12 && p.le32(30) != 0 && p.le32(30) != 3) return true;  // stb refuses other compressions
    const uint64_t bits = header == 12 ? p.le16(24) : p.le16(28);
    const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t last = (static_cast<uint64_t>(width) * bits + 7) / 8;
    return 14 + uint64_t{header} + row * static_cast<uint64_t>(height - 1) + last <= p.size;
}

// PSD: three length-prefixed sections, then the compression; stb reads the first four channels of the merged
// picture, raw or as PackBits runs after a table of row lengths.
bool psd_complete(const Payload& p) {
    const uint64_t channels = p.be16(12);
    const uint64_t depth_bytes = p.be16(22) / 8;
    uint64_t at = 26;
    for (int section = 0; section < 3 && at <= p.size; ++section) at += 4 + uint64_t{p.be32(static_cast<size_t>(at))};
    if (at + 2 > p.size) return false;
    const uint32_t compression = p.be16(static_cast<size_t>(at));
    at += 2;
    const uint64_t read_channels = std::min<uint64_t>(channels, 4);
    if (compression == 0) return at + static_cast<uint64_t>(p.pixels) * read_channels * depth_bytes <= p.size;
    if (compression != 1) return true;          // stb refuses it
    at += uint64_t{p.be32(14)} * channels * 2;  // the row lengths
    for (uint64_t channel = 0; channel < read_channels; ++channel) {
        for (int64_t left = p.pixels; left > 0;) {
            if (at >= p.size) return false;
            const unsigned char length = p.data[at++];
            if (length == 128) continue;
            const int64_t count = length < 128 ? length + 1 : 257 - length;
            if (count > left) return true;  // stb refuses the overrun
            at += length < 128 ? static_cast<uint64_t>(count) : 1;
            left -= count;
        }
    }
    return at <= p.size;
}

// Radiance HDR: header lines up to an empty one, the resolution line, then scanlines. stb reads a scanline that
// does not begin with the run-length mark (and every one of a picture narrower than 8 or 32768 and wider) as
// four bytes a pixel; it refuses run-length scanlines that end early itself.
bool hdr_complete(const Payload& p, int width) {
    const auto* begin = reinterpret_cast<const char*>(p.data);
    const char* end = begin + p.size;
    const char blank_line[] = "\n\n";
    const char* blank = std::search(begin, end, blank_line, blank_line + 2);
    const char* line_end = blank == end ? end : std::find(blank + 2, end, '\n');
    if (line_end == end) return true;  // stb refuses a header without a resolution
    const auto at = static_cast<size_t>(line_end + 1 - begin);
    const bool run_length = width >= 8 && width < 32768 && at + 4 <= p.size && p.data[at] == 2 && p.data[at + 1] == 2 &&
                            (p.data[at + 2] & 0x80) == 0;
    return run_length || at + static_cast<uint64_t>(p.pixels) * 4 <= p.size;
}

}  // namespace

std::string image_payload_problem(const unsigned char* data, size_t size, int width, int height) {
    if (data == nullptr || width < 1 || height < 1) return {};
    const Payload p{data, size, static_cast<int64_t>(width) * height};
    const bool pic = p.starts_with("\x53\x80\xF6\x34", 4);
    if (!pic && p.pixels / max_pixels_per_byte > static_cast<int64_t>(size)) {
        return std::to_string(size) + " bytes cannot hold " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels";
    }
    bool complete = true;
    if (p.starts_with("BM", 2)) {
        complete = bmp_complete(p, width, height);
    } else if (p.starts_with("8BPS", 4)) {
        complete = psd_complete(p);
    } else if (p.starts_with("#?RADIANCE\n", 11) || p.starts_with("#?RGBE\n", 7)) {
        complete = hdr_complete(p, width);
    } else if (!pic && !p.starts_with("\x89PNG", 4) && !p.starts_with("GIF8", 4) && !p.starts_with("\xFF\xD8", 2) &&
               !p.starts_with("P5", 2) && !p.starts_with("P6", 2)) {
        complete = tga_complete(p);
    }
    return complete ? std::string() : ends_early;
}

}  // namespace ostrel
