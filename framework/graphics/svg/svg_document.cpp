// The parse entry points and the work after the markup: gradient references resolved into per-paint gradients,
// and everything mapped from document user space into output units through the view box.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

namespace {

// The next pointer is read before the node is freed, and a null list is simply a no-op.
void delete_paths(SvgPath* path) {
    while (path) {
        SvgPath* next = path->next;
        std::free(path->curvePoints);
        std::free(path);
        path = next;
    }
}

// The two gradient kinds are the ones that own memory. One free is enough for them, because
// svg_create_gradient puts the stops in the same block as the gradient.
void delete_paint(SvgPaint* paint) {
    if (paint->kind == SVG_PAINT_LINEAR_GRADIENT || paint->kind == SVG_PAINT_RADIAL_GRADIENT) {
        std::free(paint->gradient);
    }
}

// Releases the rules, pending paths, gradient definitions and point buffer, but not p->image:
// nsvgParse hands the image to its caller or deletes it separately.
void delete_parser(SvgParser* p) {
    if (!p) return;
    for (SvgClassRule* rule = p->classRules; rule;) {
        SvgClassRule* next = rule->next;
        std::free(rule->name);
        std::free(rule->declarations);
        std::free(rule);
        rule = next;
    }
    delete_paths(p->pendingPaths);
    for (SvgGradientDef* def = p->gradientDefs; def;) {
        SvgGradientDef* next = def->next;
        std::free(def->stops);
        std::free(def);
        def = next;
    }
    std::free(p->points);
    std::free(p);
}

// Exact comparison from the head of the list, so among definitions with the same id the one
// nearest the head wins. Null when no id matches.
const SvgGradientDef* find_gradient_def(const SvgParser* p, const char* id) {
    for (const SvgGradientDef* def = p->gradientDefs; def; def = def->next) {
        if (std::strcmp(def->id, id) == 0) return def;
    }
    return nullptr;
}

// The definition that holds the stops: the named one, or the first on its chain of references that has any.
const SvgGradientDef* find_stops(const SvgParser* p, const SvgGradientDef* def) {
    // A reference to an unknown id makes def null, which ends the loop and returns null. A
    // definition naming itself is caught at once; a longer cycle such as a, b, a is ended by the
    // cap on followed references.
    for (int followed = 0; def && def->stopCount == 0; ++followed) {
        if (followed == SVG_MAX_GRADIENT_REFERENCES || def->href[0] == '\0') return nullptr;
        const SvgGradientDef* next = find_gradient_def(p, def->href);
        if (next == def) return nullptr;
        def = next;
    }
    return def;
}

// A coordinate of an object-bounding-box gradient as a fraction of the box: plain numbers are fractions already,
// percentages are hundredths.
float box_fraction(const SvgParser* p, SvgCoordinate c) {
    // 50% becomes 0.5.
    if (c.unit == SVG_UNITS_PERCENT) return c.value / 100.0f;
    return svg_convert_to_pixels(p, c, 0.0f, 1.0f);
}

// Content 50 wide in a container of 100 is shifted by 25 for MID and by 50 for MAX. Content larger
// than its container gets a negative shift: 200 in 100 gives -50 for MID, cutting both sides
// equally.
float align_offset(float content, float container, int align) {
    if (align == SVG_ALIGN_MID) return (container - content) * 0.5f;
    if (align == SVG_ALIGN_MAX) return container - content;
    return 0.0f;
}

// Output units per pixel are 1 / this factor.
float unit_factor(const SvgParser* p, const char* units) {
    // The factor is pixels per output unit: at 96 dpi "in" gives 96 and "pt" gives 96 / 72, about
    // 1.33. The first two characters decide, and an unlisted unit such as "px" keeps 1.
    float k = 1.0f;
    if (units[0] == '%') {
        k = 0.01f;
    } else if (std::strncmp(units, "cm", 2) == 0) {
        k = p->dpi / 2.54f;
    } else if (std::strncmp(units, "em", 2) == 0) {
        // The font size comes from the style level that is current when parsing has finished, so
        // this has to run before the parser is freed.
        k = p->styles[p->styleTop].fontSize;
    } else if (std::strncmp(units, "ex", 2) == 0) {
        k = p->styles[p->styleTop].fontSize * 0.52f;
    } else if (std::strncmp(units, "in", 2) == 0) {
        k = p->dpi;
    } else if (std::strncmp(units, "mm", 2) == 0) {
        k = p->dpi / 25.4f;
    } else if (std::strncmp(units, "pc", 2) == 0) {
        k = p->dpi / 6.0f;
    } else if (std::strncmp(units, "pt", 2) == 0) {
        k = p->dpi / 72.0f;
    }
    // A unit with no size (em before any font size) would scale everything to infinity.
    return k > 0.0f ? k : 1.0f;
}

// The paint's opacity (fill-opacity, stroke-opacity) goes into the alpha of the gradient's own stops, as a colour
// paint carries it in its colour's alpha.
void apply_paint_opacity(SvgGradient* gradient, float opacity) {
    // These stops are the paint's own copy, so several shapes can use one definition with
    // different opacities.
    for (int i = 0; i < gradient->stopCount; ++i) {
        uint32_t& color = gradient->stops[i].color;
        // The alpha is the top byte and the fraction is dropped: 255 at opacity 0.5 becomes 127.
        // An opacity within 0 to 1 keeps the product inside that byte.
        const auto alpha = static_cast<uint32_t>(static_cast<float>(color >> 24) * opacity);
        color = (color & 0x00ffffffu) | (alpha << 24);
    }
}

// Paints that name gradients get their own gradient, or none when the name resolves to nothing.
void resolve_gradients(SvgParser* p) {
    for (SvgShape* shape = p->image->shapes; shape; shape = shape->next) {
        SvgPaint* paints[2] = {&shape->fill, &shape->stroke};
        const char* ids[2] = {shape->fillGradient, shape->strokeGradient};
        for (int i = 0; i < 2; ++i) {
            // Colours and absent paints are already final; the names matter just for paints still
            // waiting for their gradient.
            if (paints[i]->kind != SVG_PAINT_UNRESOLVED) continue;
            if (ids[i][0] != '\0') {
                float inverse[6], bounds[4];
                // The path points already carry the shape's transform, so its inverse brings them
                // back to the space in which the bounding box is measured. svg_create_gradient
                // applies the transform again as its last step.
                svg_transform_inverse(inverse, shape->transform);
                svg_local_bounds(bounds, shape, inverse);
                int8_t kind = SVG_PAINT_NONE;
                SvgGradient* gradient = svg_create_gradient(p, ids[i], bounds, shape->transform, &kind);
                if (gradient) {
                    apply_paint_opacity(gradient, paints[i]->opacity);
                    paints[i]->gradient = gradient;
                    paints[i]->kind = kind;
                }
            }
            // An empty name, an unknown one or a failed allocation ends here. No paint stays
            // unresolved, so later code can take a gradient kind to mean that the gradient pointer
            // is set.
            if (paints[i]->kind == SVG_PAINT_UNRESOLVED) paints[i]->kind = SVG_PAINT_NONE;
        }
    }
}

// On entry the transform leads from gradient space to user space; on return it is inverted and
// leads from output units back to gradient space. Because of that inversion it must run once per
// gradient.
void scale_gradient(SvgGradient* gradient, float tx, float ty, float sx, float sy) {
    float t[6];
    // Translation first, then scale, the same order as the mapping of the points, (x + tx) * sx;
    // swapped, the gradient would slide away from its shape.
    svg_transform_set_translation(t, tx, ty);
    svg_transform_multiply(gradient->transform, t);
    svg_transform_set_scale(t, sx, sy);
    svg_transform_multiply(gradient->transform, t);
    std::memcpy(t, gradient->transform, sizeof(t));
    svg_transform_inverse(gradient->transform, t);
}

// Maps every shape from user space into output units: the view box to the document size, with the aspect handling
// of "preserveAspectRatio" (independent x and y scales when the document has none).
void scale_to_viewbox(SvgParser* p, const char* units) {
    SvgImage* image = p->image;
    float bounds[4] = {0, 0, 0, 0};
    for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
        // The first shape seeds the box. Growing it from the initial zeros would drag the origin
        // into drawings that lie elsewhere.
        if (shape == image->shapes) {
            std::memcpy(bounds, shape->bounds, sizeof(bounds));
        } else {
            bounds[0] = std::fmin(bounds[0], shape->bounds[0]);
            bounds[1] = std::fmin(bounds[1], shape->bounds[1]);
            bounds[2] = std::fmax(bounds[2], shape->bounds[2]);
            bounds[3] = std::fmax(bounds[3], shape->bounds[3]);
        }
    }
    // A view box size of 0 counts as absent. The document's width replaces it, and failing that
    // the extent of the shapes, in which case the origin moves to their left edge as well. Height
    // is handled independently below.
    if (p->viewBoxWidth == 0) {
        if (image->width > 0) {
            p->viewBoxWidth = image->width;
        } else {
            p->viewBoxX = bounds[0];
            p->viewBoxWidth = bounds[2] - bounds[0];
        }
    }
    if (p->viewBoxHeight == 0) {
        if (image->height > 0) {
            p->viewBoxHeight = image->height;
        } else {
            p->viewBoxY = bounds[1];
            p->viewBoxHeight = bounds[3] - bounds[1];
        }
    }
    // This follows the view box fallback because it relies on its result: a document without a
    // width takes the view box's, which makes the initial scale on that axis 1.
    if (image->width == 0) image->width = p->viewBoxWidth;
    if (image->height == 0) image->height = p->viewBoxHeight;

    float tx = -p->viewBoxX, ty = -p->viewBoxY;
    // An empty view box gives scale 0 instead of a division by zero.
    float sx = p->viewBoxWidth > 0 ? image->width / p->viewBoxWidth : 0;
    float sy = p->viewBoxHeight > 0 ? image->height / p->viewBoxHeight : 0;
    const float k = unit_factor(p, units);
    // A view box of 100 × 50 in a 200 × 200 document has scales 2 and 4. MEET takes 2 for both, so
    // all of it fits; SLICE takes 4 for both, so the document is filled and the excess overhangs.
    if (p->scaleMode == SVG_SCALE_MEET || p->scaleMode == SVG_SCALE_SLICE) {
        sx = sy = p->scaleMode == SVG_SCALE_MEET ? std::fmin(sx, sy) : std::fmax(sx, sy);
        // The offset is in scaled pixels, but tx and ty are added before scaling, hence the
        // division. In the MEET example the height becomes 50 * 2 = 100 of 200, MID gives 50, and
        // ty grows by 25.
        if (sx > 0) tx += align_offset(p->viewBoxWidth * sx, image->width, p->xAlign) / sx;
        if (sy > 0) ty += align_offset(p->viewBoxHeight * sy, image->height, p->yAlign) / sy;
    }
    // The unit goes in after the alignment, which compares pixels with pixels. At 96 dpi with
    // "in", a length of 96 pixels comes out as 1.
    sx /= k;
    sy /= k;
    // A stroke width is a single number and can't follow two scales, so strokes and dashes use
    // their mean: scales 1 and 3 widen a stroke by 2.
    const float avgs = (sx + sy) / 2.0f;
    // The same mapping as the lambda below in matrix form. The translation is multiplied by the
    // scale because the matrix adds it last.
    const float view[6] = {sx, 0.0f, 0.0f, sy, tx * sx, ty * sy};
    std::memcpy(image->viewTransform, view, sizeof(view));
    auto map = [&](float* xy) {
        xy[0] = (xy[0] + tx) * sx;
        xy[1] = (xy[1] + ty) * sy;
    };
    for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
        // The mapping has no rotation, so moving the two opposite corners is enough to keep the
        // box right.
        map(&shape->bounds[0]);
        map(&shape->bounds[2]);
        for (SvgPath* path = shape->paths; path; path = path->next) {
            map(&path->bounds[0]);
            map(&path->bounds[2]);
            for (int i = 0; i < path->curvePointCount; ++i) map(&path->curvePoints[i * 2]);
        }
        // The gradient has to follow the points into output units, or it would stay at its
        // user-space position.
        if (shape->fill.kind == SVG_PAINT_LINEAR_GRADIENT || shape->fill.kind == SVG_PAINT_RADIAL_GRADIENT) {
            scale_gradient(shape->fill.gradient, tx, ty, sx, sy);
        }
        if (shape->stroke.kind == SVG_PAINT_LINEAR_GRADIENT || shape->stroke.kind == SVG_PAINT_RADIAL_GRADIENT) {
            scale_gradient(shape->stroke.gradient, tx, ty, sx, sy);
        }
        shape->strokeWidth *= avgs;
        shape->strokeDashOffset *= avgs;
        for (int i = 0; i < shape->strokeDashCount; ++i) shape->strokeDashArray[i] *= avgs;
    }
}

}  // namespace

// The union of the segments' bounds with every point mapped by `inverse` (the shape's own user space).
void svg_local_bounds(float* bounds, const SvgShape* shape, const float* inverse) {
    // Until a segment has been measured, bounds holds nothing usable; the flag makes the first
    // segment overwrite it.
    bool first = true;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        float curve[8];
        // Reads the first point before looking at the count, so a path here must hold at least one
        // point.
        svg_transform_point(&curve[0], &curve[1], path->curvePoints[0], path->curvePoints[1], inverse);
        // Cubic segments share their end points: 7 points are two segments, starting at 0 and 3.
        // Control points are mapped before measuring, since mapping a finished box back through a
        // rotation would give a looser one.
        for (int i = 0; i + 3 < path->curvePointCount; i += 3) {
            for (int j = 1; j < 4; ++j) {
                svg_transform_point(&curve[j * 2], &curve[j * 2 + 1], path->curvePoints[(i + j) * 2],
                                    path->curvePoints[(i + j) * 2 + 1], inverse);
            }
            float b[4];
            svg_curve_bounds(b, curve);
            if (first) {
                std::memcpy(bounds, b, sizeof(b));
                first = false;
            } else {
                bounds[0] = std::fmin(bounds[0], b[0]);
                bounds[1] = std::fmin(bounds[1], b[1]);
                bounds[2] = std::fmax(bounds[2], b[2]);
                bounds[3] = std::fmax(bounds[3], b[3]);
            }
            // The end of this segment is the start of the next, already mapped.
            curve[0] = curve[6];
            curve[1] = curve[7];
        }
    }
    // A shape without any segment gets a zero box instead of uninitialised values.
    if (first) std::memset(bounds, 0, sizeof(float) * 4);
}

// One paint's gradient from the named definition: stops from the first definition on its reference chain that has
// any, everything else from the named one. Object-bounding-box coordinates are fractions of the shape's box, and
// the gradient transform applies inside that box.
SvgGradient* svg_create_gradient(SvgParser* p, const char* id, const float* localBounds, const float* shapeXform,
                                 int8_t* kind) {
    if (id[0] == '\0') return nullptr;
    const SvgGradientDef* def = find_gradient_def(p, id);
    if (!def) return nullptr;
    const SvgGradientDef* with_stops = find_stops(p, def);
    if (!with_stops) return nullptr;
    const size_t stop_bytes = static_cast<size_t>(with_stops->stopCount) * sizeof(SvgGradientStop);
    // The gradient and its stops share one block, with the stops directly behind the struct. They
    // must not be freed or reallocated on their own.
    auto* grad = static_cast<SvgGradient*>(std::malloc(sizeof(SvgGradient) + stop_bytes));
    if (!grad) return nullptr;
    grad->stops = reinterpret_cast<SvgGradientStop*>(grad + 1);
    std::memcpy(grad->stops, with_stops->stops, stop_bytes);
    grad->stopCount = with_stops->stopCount;
    grad->spread = def->spread;

    const SvgCoordinate* c = def->coords;
    // The frame takes unit gradient space to user space, and later multiplications are applied
    // after earlier ones.
    float frame[6];
    if (def->objectBoundingBox) {
        const float x1 = box_fraction(p, c[0]), y1 = box_fraction(p, c[1]);
        if (def->kind == SVG_PAINT_LINEAR_GRADIENT) {
            const float dx = box_fraction(p, c[2]) - x1, dy = box_fraction(p, c[3]) - y1;
            // The gradient runs along the frame's y axis: (0, 0) lands on the start point and (0,
            // 1) on the end point, with x perpendicular. From (0, 0) to (1, 0) the frame is {0,
            // -1, 1, 0, 0, 0}, which sends (0, 1) to (1, 0).
            const float f[6] = {dy, -dx, dx, dy, x1, y1};
            std::memcpy(frame, f, sizeof(frame));
        } else {
            const float r = box_fraction(p, c[2]);
            // The unit circle becomes the circle of radius r around the centre.
            const float f[6] = {r, 0, 0, r, x1, y1};
            std::memcpy(frame, f, sizeof(frame));
        }
        svg_transform_multiply(frame, def->transform);
        // Bounds of 10, 20, 110, 70 give {100, 0, 0, 50, 10, 20}, so the fraction (0.5, 0.5) lands
        // on (60, 45).
        const float box[6] = {
            localBounds[2] - localBounds[0], 0, 0, localBounds[3] - localBounds[1], localBounds[0], localBounds[1]};
        svg_transform_multiply(frame, box);
    } else {
        const float ox = p->viewBoxX, oy = p->viewBoxY, sw = svg_view_width(p), sh = svg_view_height(p);
        const float x1 = svg_convert_to_pixels(p, c[0], ox, sw), y1 = svg_convert_to_pixels(p, c[1], oy, sh);
        if (def->kind == SVG_PAINT_LINEAR_GRADIENT) {
            const float dx = svg_convert_to_pixels(p, c[2], ox, sw) - x1;
            const float dy = svg_convert_to_pixels(p, c[3], oy, sh) - y1;
            const float f[6] = {dy, -dx, dx, dy, x1, y1};
            std::memcpy(frame, f, sizeof(frame));
        } else {
            // The reference length for the radius is the view's diagonal over the square root of
            // 2: a 300 × 400 view gives 500 / 1.414, about 354.
            const float r = svg_convert_to_pixels(p, c[2], 0, std::sqrt(sw * sw + sh * sh) / std::sqrt(2.0f));
            const float f[6] = {r, 0, 0, r, x1, y1};
            std::memcpy(frame, f, sizeof(frame));
        }
        svg_transform_multiply(frame, def->transform);
    }
    svg_transform_multiply(frame, shapeXform);
    // Still the forward direction here; scale_gradient inverts it once the output scale is known.
    std::memcpy(grad->transform, frame, sizeof(frame));
    *kind = def->kind;
    return grad;
}

// Returns an image the caller releases with nsvgDelete, or null. A refusal other than
// SVG_REFUSED_NONE tells a refused document from a failed allocation.
SvgImage* nsvgParse(char* input, const char* units, float dpi, SvgRefusal* refusal) {
    if (refusal) *refusal = SVG_REFUSED_NONE;
    auto* p = static_cast<SvgParser*>(std::calloc(1, sizeof(SvgParser)));
    auto* image = static_cast<SvgImage*>(std::calloc(1, sizeof(SvgImage)));
    if (!p || !image) {
        std::free(p);
        std::free(image);
        return nullptr;
    }
    p->image = image;
    // The zeroed parser would start out fully transparent, so the root level needs its defaults
    // before the first element is handled.
    svg_reset_style_level(&p->styles[0]);
    p->dpi = dpi;
    nsvg__parseXML(input, svg_start_element, svg_end_element, svg_read_style_rules, p);
    if (p->refusal != SVG_REFUSED_NONE) {
        if (refusal) *refusal = p->refusal;
        delete_parser(p);
        nsvgDelete(image);
        return nullptr;
    }
    // Gradients come first: their boxes are measured in user space, and scale_to_viewbox then
    // converts shapes and gradients together. Both steps read the parser, so it is freed last.
    resolve_gradients(p);
    scale_to_viewbox(p, units);
    delete_parser(p);
    return image;
}

namespace {

// The file's size in bytes, or -1. ftell fails with -1 on a pipe; a folder opens and claims an enormous size, so a
// first byte must be readable before that size is trusted.
long readable_size(FILE* fp) {
    if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(fp);
    if (size < 0 || std::fseek(fp, 0, SEEK_SET) != 0) return -1;
    // The second seek puts back the probed byte. An empty file skips the probe, since end of file
    // is the right answer there.
    if (size > 0 && (std::fgetc(fp) == EOF || std::fseek(fp, 0, SEEK_SET) != 0)) return -1;
    return size;
}

}  // namespace

SvgImage* nsvgParseFromFile(const char* path, const char* units, float dpi, SvgRefusal* refusal) {
    if (refusal) *refusal = SVG_REFUSED_NONE;
    // Binary mode keeps the bytes read equal to the size measured; newline translation could make
    // the read come up short.
    FILE* fp = std::fopen(path, "rb");
    if (!fp) return nullptr;
    const long size = readable_size(fp);
    // The buffer holds the bytes and a terminator.
    if (size < 0 || static_cast<unsigned long>(size) >= SIZE_MAX) {
        std::fclose(fp);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(size);
    char* data = static_cast<char*>(std::malloc(length + 1));
    // A short read counts as failure, so a truncated document is never parsed.
    const bool read = data && std::fread(data, 1, length, fp) == length;
    std::fclose(fp);
    SvgImage* image = nullptr;
    if (read) {
        data[length] = '\0';
        image = nsvgParse(data, units, dpi, refusal);
    }
    std::free(data);
    return image;
}

void nsvgDelete(SvgImage* image) {
    if (!image) return;
    for (SvgShape* shape = image->shapes; shape;) {
        SvgShape* next = shape->next;
        delete_paths(shape->paths);
        delete_paint(&shape->fill);
        delete_paint(&shape->stroke);
        std::free(shape);
        shape = next;
    }
    std::free(image);
}

// Copies one path with its own point buffer, not the list behind it: next stays null from calloc.
// The caller owns both allocations.
SvgPath* nsvgDuplicatePath(const SvgPath* path) {
    if (!path) return nullptr;
    auto* copy = static_cast<SvgPath*>(std::calloc(1, sizeof(SvgPath)));
    if (!copy) return nullptr;
    const size_t bytes = static_cast<size_t>(path->curvePointCount) * 2 * sizeof(float);
    copy->curvePoints = static_cast<float*>(std::malloc(bytes));
    if (!copy->curvePoints) {
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy->curvePoints, path->curvePoints, bytes);
    copy->curvePointCount = path->curvePointCount;
    copy->closed = path->closed;
    std::memcpy(copy->bounds, path->bounds, sizeof(copy->bounds));
    return copy;
}

}  // namespace ostrel
