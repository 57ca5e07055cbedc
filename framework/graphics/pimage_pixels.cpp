// Image pixel operations: copy, get, set, blend, filter, mask, resize and clear.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/console/console.h"
#include "framework/graphics/blend_modes.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/pimage.h"
#include "framework/runtime/settings.h"

// The resampler is compiled in image_resize_impl.cpp.
#include <stb/stb_image_resize2.h>

namespace ostrel {

namespace {

// The single-precision value nearest 1/255.
constexpr float K = 1.0f / 255.0f;

// Sizes are kept as floats but arrays are indexed in whole pixels, so the fraction is dropped
// here: a height of 2.67 means 2 rows.
int truncated(float size) { return static_cast<int>(size); }

stbir_filter resize_filter_of(int filter) {
    return filter >= 1 && filter <= 6 ? static_cast<stbir_filter>(filter) : STBIR_FILTER_MITCHELL;
}

// A float in [0, 1] to a byte: above 1 is 255, otherwise rounded half away from zero.
inline uint32_t to_byte(float x) {
    if (x > 1.0f) return 255;
    // The negated test also catches NaN, which fails both comparisons and would make the cast
    // below undefined.
    if (!(x > 0.0f)) return 0;
    // For example 0.5 gives 127.5 + 0.5, so 128.
    return static_cast<uint32_t>(x * 255.0f + 0.5f);
}

// Shift 0 is red, 8 green, 16 blue and 24 alpha, the same layout that `pack` writes.
inline uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Nothing is masked here, so a value above 255 would spill into the next channel; callers pass
// bytes.
inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// The weights add up to 256, so the shift by 8 keeps the result within 0 to 255: white gives 255,
// pure green (151 * 255) >> 8 = 150.
inline uint32_t luminance(uint32_t p) { return (77 * channel(p, 0) + 151 * channel(p, 8) + 28 * channel(p, 16)) >> 8; }

// The rounded, clamped pixels of one axis of a clip.
struct AxisClip {
    int src = 0;
    int src_size = 0;
    int dst = 0;
    int dst_size = 0;
};

// Clips one axis against the source first, then against the destination, moving the opposite range
// by the scale each time so that the mapping holds. With both extents 100, source -10 to 10 and
// destination 0 to 40, the scale is 2: the source becomes 0 to 10, the destination 20 to 40. `out`
// is written only once both clips have left something.
bool clip_axis(int src_extent, int dst_extent, double s0, double ss, double d0, double ds, AxisClip& out) {
    double s1 = s0 + ss;
    double d1 = d0 + ds;
    // Rejects empty and negative ranges, which also keeps the divisor below above zero.
    if (s1 <= s0 || d1 <= d0) return false;
    const double k = (d1 - d0) / (s1 - s0);
    const double s0_in = s0, s1_in = s1;
    if (s0_in < 0) {
        d0 = d0 + (0 - s0_in) * k;
        s0 = 0;
    }
    if (s1_in > src_extent) {
        d1 = d1 - k * (s1_in - src_extent);
        s1 = src_extent;
    }
    // A range wholly outside the source ends up inverted: 120 to 130 in an extent of 100 becomes
    // 120 to 100. Leaving here also protects the next division.
    if (s1 <= s0 || d1 <= d0) return false;
    // The scale in the other direction, from destination pixels back to source pixels, for
    // whatever the destination clip cuts off.
    const double k_back = (s1 - s0) / (d1 - d0);
    const double d0_in = d0, d1_in = d1;
    if (d0_in < 0) {
        s0 = s0 + (0 - d0_in) * k_back;
        d0 = 0;
    }
    if (d1_in > dst_extent) {
        s1 = s1 - (d1_in - dst_extent) * k_back;
        d1 = dst_extent;
    }
    if (d1 <= d0 || s1 <= s0) return false;
    // Both ends are rounded and the size is their difference, rather than the size being rounded
    // by itself. Rectangles that share an edge therefore share its rounded position, without a gap
    // or an overlap: 2.5 to 5.5 becomes 3 to 6.
    const auto r0 = static_cast<long long>(std::round(s0)), r1 = static_cast<long long>(std::round(s1));
    const auto q0 = static_cast<long long>(std::round(d0)), q1 = static_cast<long long>(std::round(d1));
    // A start such as 99.6 in an extent of 100 rounds to 100, one past the last index, and is
    // pulled back to 99. An extent of 0 does not get this far, because clipping against it leaves
    // nothing, so the clamp's bounds are in order.
    out.src = static_cast<int>(std::clamp<long long>(r0, 0, src_extent - 1));
    out.src_size = static_cast<int>(std::min<long long>(src_extent - out.src, r1 - r0));
    out.dst = static_cast<int>(std::clamp<long long>(q0, 0, dst_extent - 1));
    out.dst_size = static_cast<int>(std::min<long long>(dst_extent - out.dst, q1 - q0));
    // A sliver can survive the clip and still round to nothing: 10.2 to 10.4 gives 10 to 10, size
    // 0.
    return out.src_size > 0 && out.dst_size > 0;
}

// The source of a copy or blend, its readable pixels and both densities; false when either cannot be read.
struct PixelPair {
    // Not const, because making the pixels readable may change a graphics object; it equals the
    // target when the operation works within one image.
    PImage* source;
    // Sizes of the pixel arrays, density included, which also makes the widths the row strides.
    int src_w, src_h, dst_w, dst_h;
    int src_density, dst_density;
};

// Resolves a null source to the target, makes both arrays readable, then measures them. The order
// matters: sizes and pixel pointers are used only after the sync has succeeded. `label` is the
// operation's name in the error message.
bool prepare_pair(PImage* target, const PImage* src, const char* label, PixelPair& pair) {
    pair.source = src != nullptr ? const_cast<PImage*>(src) : target;
    // A graphics object reads its framebuffer back here; once is enough when it is both ends.
    const bool readable =
        pair.source->sync_pixels_for_read() && (pair.source == target || target->sync_pixels_for_read());
    if (!readable) {
        error("'", label, "' :: pixel buffer not initialized");
        return false;
    }
    pair.src_density = pair.source->get_pixel_density();
    pair.dst_density = target->get_pixel_density();
    // The size is truncated before it is multiplied, so a width of 400.9 at density 2 is 800
    // pixels, not 801.
    pair.src_w = pair.src_density * truncated(pair.source->width);
    pair.src_h = pair.src_density * truncated(pair.source->height);
    pair.dst_w = pair.dst_density * truncated(target->width);
    pair.dst_h = pair.dst_density * truncated(target->height);
    // An image without area is no error: the caller returns without a message.
    return pair.src_w >= 1 && pair.src_h >= 1 && pair.dst_w >= 1 && pair.dst_h >= 1;
}

// Callers give rectangles in logical pixels, so each one is scaled by the density of its own
// image. Copying 10 x 10 from density 1 to 10 x 10 at density 2 becomes 10 x 10 to 20 x 20, which
// the blit then resamples.
bool clip_pair(const PixelPair& pair, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
               CopyRegion& region) {
    const double ps = pair.src_density, pd = pair.dst_density;
    return clip_copy_region(pair.src_w, pair.src_h, pair.dst_w, pair.dst_h, sx * ps, sy * ps, sw * ps, sh * ps, dx * pd,
                            dy * pd, dw * pd, dh * pd, region);
}

// The source rectangle of a region as a tight buffer of the destination's size, resampled when sizes differ.
std::vector<uint32_t> source_at_destination_size(const uint32_t* src, int src_stride, const CopyRegion& region,
                                                 int filter) {
    std::vector<uint32_t> buffer(static_cast<size_t>(region.dst_width) * static_cast<size_t>(region.dst_height));
    CopyRegion into = region;
    // The buffer starts at the region's first pixel, so the destination offset has to go; the
    // source offset stays, since `src` is still the whole array.
    into.dst_x = 0;
    into.dst_y = 0;
    blit_copy_region(src, src_stride, into, buffer.data(), region.dst_width, filter);
    return buffer;
}

// One blend mode over a region: the mode is a constant here, so the channel switch folds away.
template <BlendMode M>
void blend_region(const uint32_t* from, int from_stride, const CopyRegion& region, uint32_t* dst, int dst_stride) {
    // `from` already points at the first source pixel of the region and has the destination's
    // size, so only the destination row needs the region's offset.
    for (int y = 0; y < region.dst_height; ++y) {
        const uint32_t* s_row = from + static_cast<size_t>(y) * static_cast<size_t>(from_stride);
        uint32_t* d_row = dst + static_cast<size_t>(region.dst_y + y) * static_cast<size_t>(dst_stride) +
                          static_cast<size_t>(region.dst_x);
        for (int x = 0; x < region.dst_width; ++x) {
            const uint32_t s = s_row[x];
            const uint32_t d = d_row[x];
            const float a = static_cast<float>(channel(s, 24)) * K;
            uint32_t out[3];
            for (int c = 0; c < 3; ++c) {
                const float sc = static_cast<float>(channel(s, c * 8)) * K;
                const float dc = static_cast<float>(channel(d, c * 8)) * K;
                // The source alpha decides how far the channel moves from its old value towards
                // the mode's result. With an old value of 0.2, a result of 1.0 and alpha 0.5 it
                // becomes 0.6, byte 153; with alpha 0 the old byte stays.
                out[c] = to_byte(dc + a * (blend_channel(M, sc, dc) - dc));
            }
            const float da = static_cast<float>(channel(d, 24)) * K;
            // BLEND adds up coverage, so two alphas of 0.5 give 0.75; the other modes leave the
            // destination's alpha as it was.
            const uint32_t alpha = M == BLEND ? to_byte(a + da * (1.0f - a)) : channel(d, 24);
            d_row[x] = pack(out[0], out[1], out[2], alpha);
        }
    }
}

using BlendRegion = void (*)(const uint32_t*, int, const CopyRegion&, uint32_t*, int);

// The fold compares `mode` with the listed modes one by one and takes the address of the matching
// instantiation. The choice is made once per call instead of once per pixel.
template <int... Modes>
BlendRegion blend_function_of(BlendMode mode, std::integer_sequence<int, Modes...>) {
    // Stays chosen when nothing in the list matches, so BLEND needs no entry of its own.
    BlendRegion chosen = &blend_region<BLEND>;
    ((mode == Modes ? (chosen = &blend_region<static_cast<BlendMode>(Modes)>, 0) : 0), ...);
    return chosen;
}

// A new mode has to be added to this list, or it is drawn as BLEND. REPLACE is absent because
// `PImage::blend` handles it before coming here.
BlendRegion blend_function(BlendMode mode) {
    return blend_function_of(
        mode, std::integer_sequence<int, ADD, SUBTRACT, LIGHTEST, DARKEST, MULTIPLY, SCREEN, EXCLUSION, DIFFERENCE,
                                    OVERLAY, HARD_LIGHT, SOFT_LIGHT, DODGE, BURN, MULTIPLY_ALPHA>{});
}

// A per-thread buffer reused from call to call: on large images fresh pages cost more than the filter itself.
template <typename T>
T* scratch(size_t count) {
    // There is one buffer per element type and thread. A later call with the same type returns the
    // same storage, or moves it when it grows, so a function may hold only one scratch array of a
    // type at a time. The contents are leftovers from the previous use.
    thread_local std::vector<T> buffer;
    if (buffer.size() < count) buffer.resize(count);
    return buffer.data();
}

// A Gaussian blur in place, split into a horizontal and a vertical pass, so the work per pixel
// grows with the radius and not with its square. `sigma` must be above 0, as the weights divide by
// it; `filter` sees to that.
void blur(uint32_t* pixels, int W, int H, float sigma) {
    // The kernel is cut off at 2.5 sigma: a sigma of 1 gives radius 3 and 7 weights. The radius is
    // at least 1, even for a tiny sigma.
    const int r = std::max(static_cast<int>(std::ceil(2.5f * sigma)), 1);
    std::vector<float> weights(static_cast<size_t>(2 * r + 1));
    float sum = 0.0f;
    for (int i = -r; i <= r; ++i) {
        weights[static_cast<size_t>(i + r)] = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
        sum += weights[static_cast<size_t>(i + r)];
    }
    // Weights that sum to 1 keep flat areas at their brightness, despite the cut-off tails.
    for (float& w : weights) w /= sum;

    // Premultiplied floats (red, green, blue scaled by alpha; alpha): one row at a time into `row`, the
    // horizontal pass into `across` for the whole image, the vertical pass row by row back into `row`.
    const size_t row_floats = static_cast<size_t>(W) * 4;
    std::vector<float> row(row_floats);
    float* across = scratch<float>(row_floats * static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) {
        const uint32_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(W);
        for (int x = 0; x < W; ++x) {
            const uint32_t p = in[x];
            // Colours are weighted by alpha before averaging; otherwise the hidden colour of
            // transparent pixels would bleed into visible neighbours.
            const float a = static_cast<float>(channel(p, 24)) * K;
            float* q = &row[static_cast<size_t>(x) * 4];
            q[0] = static_cast<float>(channel(p, 0)) * K * a;
            q[1] = static_cast<float>(channel(p, 8)) * K * a;
            q[2] = static_cast<float>(channel(p, 16)) * K * a;
            q[3] = a;
        }
        float* out = across + static_cast<size_t>(y) * row_floats;
        for (int x = 0; x < W; ++x) {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Away from the left and right edges no column can fall outside the row, so the clamp
            // in the inner loop is skipped.
            const bool interior = x - r >= 0 && x + r < W;
            for (int i = -r; i <= r; ++i) {
                // Past an edge the edge pixel is repeated: with radius 3, column 0 also stands in
                // for columns -3 to -1.
                const int column = interior ? x + i : std::clamp(x + i, 0, W - 1);
                const float w = weights[static_cast<size_t>(i + r)];
                const float* p = &row[static_cast<size_t>(column) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
            }
            std::copy_n(acc, 4, out + static_cast<size_t>(x) * 4);
        }
    }
    // This pass reads only `across`, which is complete by now, so `pixels` can be overwritten row
    // by row. Whole rows are added up at a time, which walks memory in order instead of jumping
    // down columns.
    for (int y = 0; y < H; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (int i = -r; i <= r; ++i) {
            const float w = weights[static_cast<size_t>(i + r)];
            const float* in = across + static_cast<size_t>(std::clamp(y + i, 0, H - 1)) * row_floats;
            for (size_t j = 0; j < row_floats; ++j) row[j] += w * in[j];
        }
        uint32_t* out = pixels + static_cast<size_t>(y) * static_cast<size_t>(W);
        for (int x = 0; x < W; ++x) {
            const float* q = &row[static_cast<size_t>(x) * 4];
            // Rounding in the weighted sums can push alpha slightly past 1.
            const float a = std::clamp(q[3], 0.0f, 1.0f);
            // Dividing by alpha undoes the premultiplication. At alpha 0 there is no colour to
            // recover and the division would fail, so the pixel becomes transparent black.
            out[x] = a == 0.0f ? 0u
                               : pack(to_byte(q[0] / a), to_byte(q[1] / a), to_byte(q[2] / a),
                                      static_cast<uint32_t>(a * 255.0f + 0.5f));
        }
    }
}

// ERODE (darkest wins) and DILATE (brightest wins) over the 4-neighbourhood; ties keep the earlier candidate.
template <bool Darkest>
void morphology(uint32_t* pixels, int W, int H) {
    const size_t count = static_cast<size_t>(W) * static_cast<size_t>(H);
    uint32_t* source = scratch<uint32_t>(count);
    // Neighbours are read from this copy; reading `pixels` would let pixels already replaced
    // spread their value on across the image.
    std::copy_n(pixels, count, source);
    uint8_t* lum = scratch<uint8_t>(count);
    // Luminance is computed once per pixel up front, as a pixel can be compared up to five times.
    for (size_t i = 0; i < count; ++i) lum[i] = static_cast<uint8_t>(luminance(source[i]));
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x);
            size_t best = at;
            const auto consider = [&](size_t candidate) {
                if (Darkest ? lum[candidate] < lum[best] : lum[candidate] > lum[best]) best = candidate;
            };
            // Neighbours beyond the border are left out rather than repeated.
            if (x > 0) consider(at - 1);
            if (x + 1 < W) consider(at + 1);
            if (y > 0) consider(at - static_cast<size_t>(W));
            if (y + 1 < H) consider(at + static_cast<size_t>(W));
            // The winning pixel is taken whole, so its alpha moves along with its colour.
            pixels[at] = source[best];
        }
    }
}

// Applies `change` to every pixel.
template <typename Change>
void each_pixel(uint32_t* pixels, size_t count, Change change) {
    for (size_t i = 0; i < count; ++i) pixels[i] = change(pixels[i]);
}

}  // namespace

// The axes are clipped independently, so their scales may differ. `region` is left untouched when
// either axis has nothing left.
bool clip_copy_region(int src_w, int src_h, int dst_w, int dst_h, double sx, double sy, double sw, double sh, double dx,
                      double dy, double dw, double dh, CopyRegion& region) {
    AxisClip x;
    AxisClip y;
    if (!clip_axis(src_w, dst_w, sx, sw, dx, dw, x) || !clip_axis(src_h, dst_h, sy, sh, dy, dh, y)) return false;
    region = CopyRegion{x.src, y.src, x.src_size, y.src_size, x.dst, y.dst, x.dst_size, y.dst_size};
    return true;
}

void blit_copy_region(const uint32_t* src, int src_stride, const CopyRegion& region, uint32_t* dst, int dst_stride,
                      int filter) {
    const uint32_t* from =
        src + static_cast<size_t>(region.src_y) * static_cast<size_t>(src_stride) + static_cast<size_t>(region.src_x);
    uint32_t* to =
        dst + static_cast<size_t>(region.dst_y) * static_cast<size_t>(dst_stride) + static_cast<size_t>(region.dst_x);
    if (region.src_width == region.dst_width && region.src_height == region.dst_height) {
        for (int row = 0; row < region.src_height; ++row) {
            // `memmove` copes with overlap within one row, but rows go from top to bottom: in a
            // single array, a copy shifted down would read rows already overwritten.
            // `PImage::copy` therefore holds the source in a buffer first.
            std::memmove(to + static_cast<size_t>(row) * static_cast<size_t>(dst_stride),
                         from + static_cast<size_t>(row) * static_cast<size_t>(src_stride),
                         static_cast<size_t>(region.src_width) * sizeof(uint32_t));
        }
        return;
    }
    // The resampler takes strides in bytes, hence the factor 4. The sRGB type makes it filter in
    // linear light, and edge clamping repeats the region's own border pixels instead of reading
    // those around it.
    stbir_resize(from, region.src_width, region.src_height, src_stride * 4, to, region.dst_width, region.dst_height,
                 dst_stride * 4, STBIR_RGBA, STBIR_TYPE_UINT8_SRGB, STBIR_EDGE_CLAMP, resize_filter_of(filter));
}

void PImage::copy(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    copy(nullptr, sx, sy, sw, sh, dx, dy, dw, dh);
}

// Scales the source rectangle into the destination rectangle. What falls outside either image is
// clipped away, and a scaled copy uses the target's `resize_filter`, not the source's.
void PImage::copy(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
        OSTREL_ONCE(warning("'copy' :: degenerate rectangle ( width or height <= 0 ), ignoring"));
        return;
    }
    PixelPair pair{};
    CopyRegion region;
    if (!prepare_pair(this, src, "copy", pair) || !clip_pair(pair, sx, sy, sw, sh, dx, dy, dw, dh, region)) return;
    if (pair.source == this) {
        // Overlapping rectangles of one image: read from a copy of the source rectangle.
        std::vector<uint32_t> held(static_cast<size_t>(region.src_width) * static_cast<size_t>(region.src_height));
        CopyRegion from_held = region;
        from_held.src_x = 0;
        from_held.src_y = 0;
        CopyRegion hold{region.src_x,     region.src_y,     region.src_width, region.src_height, 0, 0,
                        region.src_width, region.src_height};
        // Sizes are equal here, so this is a plain row copy and the filter number is not used;
        // scaling, if needed, happens in the next blit.
        blit_copy_region(pixels, pair.src_w, hold, held.data(), region.src_width, 0);
        blit_copy_region(held.data(), region.src_width, from_held, pixels, pair.dst_w, resize_filter);
    } else {
        blit_copy_region(pair.source->pixels, pair.src_w, region, pixels, pair.dst_w, resize_filter);
    }
    // Reports the clipped rectangle in array pixels, not the one the caller passed.
    sync_pixels_after_write(region.dst_x, region.dst_y, region.dst_width, region.dst_height);
}

PImage* PImage::get(int x, int y, int w, int h) const {
    if (w <= 0 || h <= 0) {
        OSTREL_ONCE(warning("'get' :: degenerate rectangle ( width or height <= 0 ), returning empty image"));
        return new PImage();
    }
    // The new image starts out blank, so parts of the region outside this image stay transparent
    // black. `get(90, 0, 20, 20)` on an image 100 wide fills columns 0 to 9 and leaves 10 to 19
    // blank.
    auto* region = new PImage(w, h);
    // There is no array when the requested size was refused; the image is then returned without
    // pixels.
    if (region->pixels != nullptr) region->PImage::copy(this, x, y, w, h, 0, 0, w, h);
    return region;
}

void PImage::set(int x, int y, const PImage* img) {
    if (img == nullptr) {
        warning("'set' :: source image is null ( note: `set(x, y, 0)` resolves to this overload )");
        return;
    }
    const int w = truncated(img->width);
    const int h = truncated(img->height);
    // The whole image is copied at its own size. Testing here keeps an empty image from causing
    // the degenerate rectangle warning in `copy`.
    if (w > 0 && h > 0) copy(img, 0, 0, w, h, x, y, w, h);
}

void PImage::blend(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode) {
    blend(nullptr, sx, sy, sw, sh, dx, dy, dw, dh, mode);
}

void PImage::blend(const PImage* src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, BlendMode mode) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
        OSTREL_ONCE(warning("'blend' :: degenerate rectangle ( width or height <= 0 ), ignoring"));
        return;
    }
    PixelPair pair{};
    CopyRegion region;
    if (!prepare_pair(this, src, "blend", pair) || !clip_pair(pair, sx, sy, sw, sh, dx, dy, dw, dh, region)) return;
    // The source rectangle at the destination's size. Another image of the same scale is read in place;
    // this image, or a scaled one, is read from a buffer, so the blend never reads what it wrote.
    std::vector<uint32_t> buffer;
    const uint32_t* from = nullptr;
    int from_stride = 0;
    const bool same_size = region.src_width == region.dst_width && region.src_height == region.dst_height;
    if (same_size && pair.source != this) {
        from = pair.source->pixels + static_cast<size_t>(region.src_y) * static_cast<size_t>(pair.src_w) +
               static_cast<size_t>(region.src_x);
        from_stride = pair.src_w;
    } else {
        // The buffer is declared outside this branch because `from` points into it until the blend
        // is done.
        buffer = source_at_destination_size(pair.source->pixels, pair.src_w, region, resize_filter);
        from = buffer.data();
        from_stride = region.dst_width;
    }
    // REPLACE ignores the source alpha as a weight and copies the pixels whole, alpha included.
    // `from` already has the destination's size, so the blit takes its row copy path.
    if (mode == REPLACE) {
        CopyRegion rows{
            0, 0, region.dst_width, region.dst_height, region.dst_x, region.dst_y, region.dst_width, region.dst_height};
        blit_copy_region(from, from_stride, rows, pixels, pair.dst_w, resize_filter);
    } else {
        blend_function(mode)(from, from_stride, region, pixels, pair.dst_w);
    }
    sync_pixels_after_write(region.dst_x, region.dst_y, region.dst_width, region.dst_height);
}

void PImage::filter(FilterMode mode) {
    switch (mode) {
        case THRESHOLD:
            filter(mode, 0.5f);
            break;
        case POSTERIZE:
            filter(mode, 4.0f);
            break;
        case BLUR:
            filter(mode, 1.0f);
            break;
        // The remaining modes do not use the parameter.
        default:
            filter(mode, 0.0f);
            break;
    }
}

void PImage::filter(FilterMode mode, float param) {
    if (!sync_pixels_for_read()) {
        error("'filter' :: pixel buffer not initialized");
        return;
    }
    const int density = get_pixel_density();
    // Filters run on array pixels, so a blur of sigma 1 at density 2 spreads over half as many
    // logical pixels as at density 1.
    const int W = density * truncated(width);
    const int H = density * truncated(height);
    if (W < 1 || H < 1) return;
    const size_t count = static_cast<size_t>(W) * static_cast<size_t>(H);
    switch (mode) {
        case THRESHOLD: {
            // The default 0.5 gives 127.5, rounded to 128. A pixel turns white when its brightest
            // channel reaches that value, so (128, 0, 0) is white and (127, 127, 127) black.
            const long t = param > 1.0f ? 255 : std::lround(param * 255.0f);
            each_pixel(pixels, count, [t](uint32_t p) {
                const long brightest = std::max({channel(p, 0), channel(p, 8), channel(p, 16)});
                return (p & 0xFF000000u) | (brightest >= t ? 0x00FFFFFFu : 0u);
            });
            break;
        }
        case GRAY:
            each_pixel(pixels, count, [](uint32_t p) {
                const uint32_t l = luminance(p);
                return (p & 0xFF000000u) | pack(l, l, l, 0);
            });
            break;
        case OPAQUE:
            each_pixel(pixels, count, [](uint32_t p) { return p | 0xFF000000u; });
            break;
        case INVERT:
            each_pixel(pixels, count, [](uint32_t p) { return p ^ 0x00FFFFFFu; });
            break;
        case POSTERIZE: {
            // At least 2 levels, because the formula divides by `levels - 1`.
            const uint32_t levels = static_cast<uint32_t>(std::clamp(std::lround(param), 2L, 255L));
            // Finds the channel's band, then spreads the bands over 0 to 255. With 4 levels, 100
            // falls in band 1 and gives 85, and 200 falls in band 3 and gives 255.
            const auto level = [levels](uint32_t c) { return (((levels * c) >> 8) * 255) / (levels - 1); };
            each_pixel(pixels, count, [&level](uint32_t p) {
                return pack(level(channel(p, 0)), level(channel(p, 8)), level(channel(p, 16)), channel(p, 24));
            });
            break;
        }
        case BLUR: {
            const float sigma = std::max(param, 0.0f);
            // A sigma of 0, below 0 or NaN changes nothing, so the write notice at the end is
            // skipped too.
            if (!(sigma > 0.0f)) return;
            blur(pixels, W, H, sigma);
            break;
        }
        case ERODE:
            morphology<true>(pixels, W, H);
            break;
        case DILATE:
            morphology<false>(pixels, W, H);
            break;
        default:
            warning("'filter' :: unknown filter mode: ", static_cast<int>(mode));
            return;
    }
    sync_pixels_after_write(0, 0, W, H);
}

void PImage::mask(const PImage* mask_image) {
    if (mask_image == nullptr) {
        error("'mask' :: mask image is null");
        return;
    }
    auto* source = const_cast<PImage*>(mask_image);
    if (!source->sync_pixels_for_read() || !sync_pixels_for_read()) {
        error("'mask' :: pixel buffer not initialized");
        return;
    }
    const int mw = source->get_pixel_density() * truncated(source->width);
    const int mh = source->get_pixel_density() * truncated(source->height);
    const int iw = get_pixel_density() * truncated(width);
    const int ih = get_pixel_density() * truncated(height);
    // Sizes are compared with density included, because the loop below walks both arrays with one
    // index.
    if (mw != iw || mh != ih) {
        error("'mask' :: mask dimensions (", mw, "x", mh, ") must match image dimensions (", iw, "x", ih, ")");
        return;
    }
    const size_t count = static_cast<size_t>(std::max(iw, 0)) * static_cast<size_t>(std::max(ih, 0));
    for (size_t i = 0; i < count; ++i) {
        // Blue sits in bits 16 to 23, so a shift by 8 puts it into alpha: 0x00800000 becomes
        // 0x80000000. The old alpha is replaced, not multiplied.
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | ((source->pixels[i] & 0x00FF0000u) << 8);
    }
    sync_pixels_after_write(0, 0, mw, mh);
}

void PImage::mask(const std::vector<uint32_t>& mask_list) {
    const int density = get_pixel_density();
    const int W = density * truncated(width);
    const int H = density * truncated(height);
    // Multiplied in 64 bits, so large sizes cannot wrap round to a matching length.
    const int64_t expected = int64_t{std::max(W, 0)} * std::max(H, 0);
    if (static_cast<int64_t>(mask_list.size()) != expected) {
        error("'mask' :: mask length (", mask_list.size(), ") must match image length (", expected, ")");
        return;
    }
    PImage wrapped;
    // The temporary image borrows the vector's memory: without ownership its destructor does not
    // free it. The const cast holds because the mask is only read.
    wrapped.init(const_cast<uint32_t*>(mask_list.data()), W, H, false);
    mask(&wrapped);
}

void PImage::resize(int w, int h, PGraphics* graphics) {
    if (w <= 0 && h <= 0) {
        warning("'resize' :: invalid dimensions for resize: width=", w, ", height=", h, ". one must be greater than 0");
        return;
    }
    if (w == truncated(width) && h == truncated(height)) return;
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        warning("'resize' :: cannot resize an image with no pixels or zero source dimensions.");
        return;
    }
    float new_width = static_cast<float>(w);
    float new_height = static_cast<float>(h);
    // The missing side follows the aspect ratio: 400 x 200 resized to (100, 0) gives a height of
    // 100 / 400 * 200 = 50.
    if (w <= 0) new_width = width * (static_cast<float>(h) / height);
    if (h <= 0) new_height = static_cast<float>(w) / width * height;
    // A size derived from the aspect ratio may truncate to nothing, or a request may pass the cap: refused.
    const size_t count = checked_pixel_count(truncated(new_width), truncated(new_height));
    if (count == 0) {
        warning("'resize' :: resized image would have no pixels or too many: width=", new_width,
                ", height=", new_height, ". nothing changed.");
        return;
    }
    auto* resized = new uint32_t[count];
    stbir_resize(pixels, truncated(width), truncated(height), truncated(width) * 4, resized, truncated(new_width),
                 truncated(new_height), truncated(new_width) * 4, STBIR_RGBA, STBIR_TYPE_UINT8_SRGB, STBIR_EDGE_CLAMP,
                 resize_filter_of(resize_filter));
    // Freed only now, because the resample above still read from it. A borrowed array is left to
    // its owner, while the new one belongs to the image.
    if (owns_pixels) delete[] pixels;
    pixels = resized;
    owns_pixels = true;
    // A derived size keeps its fraction: 3 x 2 resized to a width of 4 stores a height of 2.67
    // over 2 rows of pixels.
    width = new_width;
    height = new_height;
    PGraphics* target = graphics != nullptr ? graphics : g;
    if (target == nullptr) {
        texture_id = -1;
        return;
    }
    // The old texture was made for the old size, so it goes before the new pixels are uploaded.
    target->delete_texture(this);
    target->upload_texture(this, pixels, truncated(width), truncated(height), 0, 0);
}

void PImage::clear(PGraphics* graphics, uint32_t color) {
    if (pixels == nullptr) {
        error("'clear' :: pixel array not initialized");
        return;
    }
    // The checked count is 0 for a side below 1, so nothing is filled then. The colour is stored
    // as it is, without blending.
    std::fill_n(pixels, checked_pixel_count(truncated(width), truncated(height)), color);
    if (graphics != nullptr) graphics->upload_texture(this, pixels, truncated(width), truncated(height), 0, 0);
}

// Without a graphics object the pixels still change; only the upload needs one.
void PImage::clear(uint32_t color) { clear(g, color); }

void PImage::clear() { clear(0u); }

}  // namespace ostrel
