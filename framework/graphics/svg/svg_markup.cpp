// The markup reader, which cuts a document in place into tags and text runs, and the element handlers that
// decide what each element contributes.
#include <cstdlib>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

namespace {

void deliver_content(char* s, SvgContent content, void* user) {
    while (*s && svg_isspace(*s)) ++s;
    // Leading whitespace is dropped and trailing whitespace kept; a run of whitespace alone, such
    // as the indentation between tags, is not delivered.
    if (*s && content) content(user, s);
}

// One tag's text: an end tag, or a start tag with up to 127 attributes that may also end its element.
void deliver_element(char* s, SvgStartElement start, SvgEndElement end, void* user) {
    // Two slots per attribute and two more for the null pair that ends the list, so the
    // terminators fit even when the attribute limit is reached.
    const char* attributes[SVG_MAX_ATTRIBUTES * 2 + 2];
    int count = 0;
    bool is_start = false, is_end = false;
    while (*s && svg_isspace(*s)) ++s;
    if (*s == '/') {
        ++s;
        is_end = true;
    } else {
        is_start = true;
    }
    // Declarations (a document type among them) and processing instructions.
    if (!*s || *s == '?' || *s == '!') return;
    // A "/" right behind the name ends the element as well as the name, as in <stop/>.
    const char* name = s;
    while (*s && !svg_isspace(*s) && *s != '/') ++s;
    // Overwriting the "/" terminates the name in place. Setting is_end also skips the attribute
    // loop below, and start and end are then both called for this one tag.
    if (*s == '/') {
        *s = '\0';
        is_end = true;
    } else if (*s) {
        *s++ = '\0';
    }
    // End tags skip the loop, as they carry only a name. For a start tag the loop writes
    // terminators over the text, so names and values are pointers into the document and not
    // copies.
    while (!is_end && *s && count < SVG_MAX_ATTRIBUTES * 2) {
        while (*s && svg_isspace(*s)) ++s;
        if (!*s) break;
        // A "/" where a name would begin ends the element. One inside a quoted value, as in a URL,
        // is passed over with the value and does not get here.
        if (*s == '/') {
            is_end = true;
            break;
        }
        const char* attribute = s;
        while (*s && !svg_isspace(*s) && *s != '=') ++s;
        if (*s) *s++ = '\0';
        while (*s && *s != '"' && *s != '\'') ++s;
        // With no quote left in the tag there is no value to pair with the name, so the attribute
        // is dropped and the list ends.
        if (!*s) break;
        // The value runs to the same kind of quote that opened it, so a double-quoted value may
        // contain apostrophes. Without a closing quote it takes the rest of the tag.
        const char quote = *s++;
        const char* value = s;
        while (*s && *s != quote) ++s;
        if (*s) *s++ = '\0';
        attributes[count++] = attribute;
        attributes[count++] = value;
    }
    attributes[count++] = nullptr;
    attributes[count++] = nullptr;
    // An element written as <rect/> gets its start call and then its end call, so handlers see the
    // same sequence as for a separate end tag.
    if (is_start && start) start(user, name, attributes);
    if (is_end && end) end(user, name);
}

void copy_id(char* dst, const char* src, size_t most) {
    // strncpy adds no terminator when the source fills the limit, so one is always written behind
    // it. The destination needs room for most + 1 bytes; longer names are cut.
    std::strncpy(dst, src, most);
    dst[most] = '\0';
}

// A linear or radial gradient definition; its presentation attributes go to the current style level.
void svg_parse_gradient_def(SvgParser* p, const char** attributes, int8_t kind) {
    // calloc leaves the stop list empty and the spread at 0, which is SVG_SPREAD_PAD, so only the
    // fields with other defaults are set below.
    auto* def = static_cast<SvgGradientDef*>(std::calloc(1, sizeof(SvgGradientDef)));
    if (!def) return;
    def->kind = kind;
    if (kind == SVG_PAINT_LINEAR_GRADIENT) {
        // By default a linear gradient runs from 0% to 100% along x at y = 0%, and a radial one
        // has its centre and radius at 50%. Both kinds share the coords array: slot 2 is x2 or r,
        // and slot 3 is y2 or fx.
        def->coords[0] = {0.0f, SVG_UNITS_PERCENT};
        def->coords[1] = {0.0f, SVG_UNITS_PERCENT};
        def->coords[2] = {100.0f, SVG_UNITS_PERCENT};
        def->coords[3] = {0.0f, SVG_UNITS_PERCENT};
    } else {
        def->coords[0] = {50.0f, SVG_UNITS_PERCENT};
        def->coords[1] = {50.0f, SVG_UNITS_PERCENT};
        def->coords[2] = {50.0f, SVG_UNITS_PERCENT};
    }
    def->objectBoundingBox = 1;
    svg_transform_identity(def->transform);
    for (int i = 0; attributes[i]; i += 2) {
        const char* name = attributes[i];
        const char* value = attributes[i + 1];
        // The id is tested ahead of svg_parse_attribute so that it names the definition and is not
        // offered to the style level.
        if (std::strcmp(name, "id") == 0) {
            copy_id(def->id, value, 63);
        } else if (svg_parse_attribute(p, name, value)) {
        } else if (std::strcmp(name, "gradientUnits") == 0) {
            // Any value other than "objectBoundingBox", such as "userSpaceOnUse", selects user
            // space.
            def->objectBoundingBox = std::strcmp(value, "objectBoundingBox") == 0 ? 1 : 0;
        } else if (std::strcmp(name, "gradientTransform") == 0) {
            svg_parse_transform(def->transform, value);
        } else if (std::strcmp(name, "x1") == 0 || std::strcmp(name, "cx") == 0) {
            // Coordinates stay raw, as a number with its unit, because what a percentage refers to
            // depends on gradientUnits, which may come later in the list, and on the shape that
            // uses the gradient.
            def->coords[0] = svg_parse_coordinate_raw(value);
        } else if (std::strcmp(name, "y1") == 0 || std::strcmp(name, "cy") == 0) {
            def->coords[1] = svg_parse_coordinate_raw(value);
        } else if (std::strcmp(name, "x2") == 0 || std::strcmp(name, "r") == 0) {
            def->coords[2] = svg_parse_coordinate_raw(value);
        } else if (std::strcmp(name, "y2") == 0 || std::strcmp(name, "fx") == 0) {
            def->coords[3] = svg_parse_coordinate_raw(value);
        } else if (std::strcmp(name, "fy") == 0) {
            def->coords[4] = svg_parse_coordinate_raw(value);
        } else if (std::strcmp(name, "spreadMethod") == 0) {
            if (std::strcmp(value, "pad") == 0) def->spread = SVG_SPREAD_PAD;
            if (std::strcmp(value, "reflect") == 0) def->spread = SVG_SPREAD_REFLECT;
            if (std::strcmp(value, "repeat") == 0) def->spread = SVG_SPREAD_REPEAT;
        } else if (std::strcmp(name, "xlink:href") == 0) {
            // The value without its "#"; an empty value names nothing.
            copy_id(def->href, value[0] ? value + 1 : value, 62);
        }
    }
    // The newest definition goes to the head of the list, which is how svg_parse_gradient_stop
    // finds the gradient its stop belongs to.
    def->next = p->gradientDefs;
    p->gradientDefs = def;
}

// A stop joins the newest gradient definition, wherever it stands, in offset order (equal offsets keep document
// order).
void svg_parse_gradient_stop(SvgParser* p, const char** attributes) {
    SvgStyleLevel* L = svg_current_style(p);
    // Stops push no level of their own, so the values of the previous stop are still here.
    // Resetting them gives an attribute that is left out its default: offset 0, black, fully
    // opaque.
    L->stopOffset = 0.0f;
    L->stopColor = 0;
    L->stopOpacity = 1.0f;
    svg_parse_attributes(p, attributes);
    L = svg_current_style(p);
    SvgGradientDef* def = p->gradientDefs;
    // A stop ahead of the first gradient has nothing to join and is ignored.
    if (!def) return;
    const size_t count = static_cast<size_t>(def->stopCount) + 1;
    auto* stops = static_cast<SvgGradientStop*>(std::realloc(def->stops, count * sizeof(SvgGradientStop)));
    // The old array is still allocated after a failed realloc, so it is freed, and the count
    // returns to 0 to match the null pointer. Later stops then begin a new list.
    if (!stops) {
        std::free(def->stops);
        def->stops = nullptr;
        def->stopCount = 0;
        return;
    }
    def->stops = stops;
    def->stopCount = static_cast<int32_t>(count);
    // Insertion into a sorted array: passing over equal offsets puts the new stop behind them.
    // Adding 0.5 to 0, 0.5, 1 stops at index 2, moves the 1 to index 3 and gives 0, 0.5, 0.5, 1.
    size_t at = 0;
    while (at < count - 1 && stops[at].offset <= L->stopOffset) ++at;
    std::memmove(&stops[at + 1], &stops[at], (count - 1 - at) * sizeof(SvgGradientStop));
    stops[at].color = L->stopColor | (static_cast<uint32_t>(L->stopOpacity * 255.0f) << 24);
    stops[at].offset = L->stopOffset;
}

// Four numbers separated by whitespace, "," or "%"; those missing keep their values.
void parse_view_box(SvgParser* p, const char* s) {
    // The fields are filled in the order of the attribute: "0 0 200 100" sets the corner to (0, 0)
    // and the size to 200 by 100, while "0 0 200" leaves the height as it was.
    float* fields[4] = {&p->viewBoxX, &p->viewBoxY, &p->viewBoxWidth, &p->viewBoxHeight};
    char number[64];
    for (float* field : fields) {
        while (*s && (svg_isspace(*s) || *s == ',' || *s == '%')) ++s;
        if (!*s) return;
        s = svg_parse_number(s, number, sizeof(number));
        *field = static_cast<float>(svg_atof(number));
    }
}

// The y alignment is written "YMin", "YMid" or "YMax" behind the x one; the lower-case form is read too.
bool has_y_align(const char* value, const char* align) {
    // The Y has to be part of the search: "Min" alone would also match the x half of "xMinYMax".
    // align must have at least three characters.
    const char upper[5] = {'Y', align[0], align[1], align[2], '\0'};
    const char lower[5] = {'y', align[0], align[1], align[2], '\0'};
    return std::strstr(value, upper) || std::strstr(value, lower);
}

void parse_aspect_ratio(SvgParser* p, const char* value) {
    // "none" leaves both alignments untouched and returns before the scale mode is set again at
    // the end.
    if (std::strstr(value, "none")) {
        p->scaleMode = SVG_SCALE_NONE;
        return;
    }
    // These are substring tests, so an alignment that is not named keeps its previous value.
    // "xMidYMax slice" gives MID, MAX and SLICE; without the word "slice" the mode is MEET.
    if (std::strstr(value, "xMin")) {
        p->xAlign = SVG_ALIGN_MIN;
    } else if (std::strstr(value, "xMid")) {
        p->xAlign = SVG_ALIGN_MID;
    } else if (std::strstr(value, "xMax")) {
        p->xAlign = SVG_ALIGN_MAX;
    }
    if (has_y_align(value, "Min")) {
        p->yAlign = SVG_ALIGN_MIN;
    } else if (has_y_align(value, "Mid")) {
        p->yAlign = SVG_ALIGN_MID;
    } else if (has_y_align(value, "Max")) {
        p->yAlign = SVG_ALIGN_MAX;
    }
    p->scaleMode = std::strstr(value, "slice") ? SVG_SCALE_SLICE : SVG_SCALE_MEET;
}

// The document's size, view box and aspect handling; a later svg element overwrites an earlier one's.
void svg_parse_svg_element(SvgParser* p, const char** attributes) {
    for (int i = 0; attributes[i]; i += 2) {
        const char* name = attributes[i];
        const char* value = attributes[i + 1];
        // Presentation attributes go to the current style level. An svg element pushes none, so
        // they stay in force for the elements that follow.
        if (svg_parse_attribute(p, name, value)) continue;
        if (std::strcmp(name, "width") == 0) {
            p->image->width = svg_parse_coordinate(p, value, 0.0f, 0.0f);
        } else if (std::strcmp(name, "height") == 0) {
            p->image->height = svg_parse_coordinate(p, value, 0.0f, 0.0f);
        } else if (std::strcmp(name, "viewBox") == 0) {
            parse_view_box(p, value);
        } else if (std::strcmp(name, "preserveAspectRatio") == 0) {
            parse_aspect_ratio(p, value);
        }
    }
}

// Whether a path's "d", or a polyline's or polygon's "points", is longer than SVG_MAX_PATH_DATA bytes.
bool path_data_too_long(const char* name, const char** attributes) {
    const bool path = std::strcmp(name, "path") == 0;
    if (!path && std::strcmp(name, "polyline") != 0 && std::strcmp(name, "polygon") != 0) return false;
    // The whole list is searched because a tag may repeat the attribute. strnlen stops one byte
    // past the limit, which is enough to decide: 10000000 bytes pass and 10000001 do not.
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], path ? "d" : "points") == 0 &&
            strnlen(attributes[i + 1], SVG_MAX_PATH_DATA + 1) > SVG_MAX_PATH_DATA) {
            return true;
        }
    }
    return false;
}

// A shape element on a level of its own. At a full stack it shares its parent's level, which is restored after
// it, so nothing it sets reaches the elements that follow.
template <typename Reader>
void read_shape_element(SvgParser* p, Reader&& read) {
    // The push comes before the reader runs, so the element's attributes change only the new
    // level, and the pop discards them once the shape has been made.
    if (svg_push_style(p)) {
        read();
        svg_pop_style(p);
        return;
    }
    const SvgStyleLevel saved = *svg_current_style(p);
    read();
    *svg_current_style(p) = saved;
    // The pop is made after a failed push too, so pushes and pops stay paired. The "g" handlers do
    // the same: they pop at the end tag without knowing whether the push succeeded.
    svg_pop_style(p);
}

}  // namespace

// Comments are skipped whole and a CDATA section's text is delivered as content, so neither markup nor a ">"
// inside them reaches the element handlers.
int nsvg__parseXML(char* input, SvgStartElement start, SvgEndElement end, SvgContent content, void* user) {
    // The scan has two states, inside and outside a tag, and mark is where the current piece
    // began. "<g>hi</g>" delivers the tag "g", the content "hi" and the tag "/g". A "<" inside a
    // tag and a ">" outside one are ordinary characters, and a piece still open at the end of the
    // input is not delivered.
    char* s = input;
    char* mark = s;
    bool in_tag = false;
    while (*s) {
        if (*s == '<' && !in_tag) {
            *s++ = '\0';
            deliver_content(mark, content, user);
            if (std::strncmp(s, "!--", 3) == 0) {
                // The search begins behind the opening "!--" so that its dashes cannot count as
                // the end. A comment that is never closed swallows the rest of the document.
                char* close = std::strstr(s + 3, "-->");
                s = close ? close + 3 : s + std::strlen(s);
            } else if (std::strncmp(s, "![CDATA[", 8) == 0) {
                char* text = s + 8;
                char* close = std::strstr(text, "]]>");
                // s moves past the section before its text is terminated and delivered, so
                // scanning resumes behind it and a "<" in the text never starts a tag. An unclosed
                // section runs to the end of the input.
                s = close ? close + 3 : text + std::strlen(text);
                if (close) *close = '\0';
                deliver_content(text, content, user);
            } else {
                in_tag = true;
            }
            mark = s;
        } else if (*s == '>' && in_tag) {
            *s++ = '\0';
            deliver_element(mark, start, end, user);
            mark = s;
            in_tag = false;
        } else {
            ++s;
        }
    }
    return 1;
}

void svg_start_element(void* parser, const char* name, const char** attributes) {
    auto* p = static_cast<SvgParser*>(parser);
    // A refusal is final: the reader still runs to the end of the input, but no later element
    // changes the parser, and the first reason is kept.
    if (p->refusal != SVG_REFUSED_NONE) return;
    // The counter rises ahead of the "defs" branch, so elements in definitions count too. Element
    // 1000000 is still accepted and the next one is refused.
    if (++p->elementCount > SVG_MAX_ELEMENTS) {
        p->refusal = SVG_REFUSED_ELEMENTS;
        return;
    }
    // Within definitions only gradients, their stops and style are read; shapes and groups are
    // skipped, so nothing defined there is drawn. As this returns before the length test, path
    // data in definitions is not measured either.
    if (p->inDefs) {
        if (std::strcmp(name, "linearGradient") == 0) {
            svg_parse_gradient_def(p, attributes, SVG_PAINT_LINEAR_GRADIENT);
        } else if (std::strcmp(name, "radialGradient") == 0) {
            svg_parse_gradient_def(p, attributes, SVG_PAINT_RADIAL_GRADIENT);
        } else if (std::strcmp(name, "stop") == 0) {
            svg_parse_gradient_stop(p, attributes);
        } else if (std::strcmp(name, "style") == 0) {
            p->inStyle = 1;
        }
        return;
    }
    if (path_data_too_long(name, attributes)) {
        // The length is tested before any reader runs, so data over the limit is never turned into
        // points.
        p->refusal = SVG_REFUSED_PATH_DATA;
    } else if (std::strcmp(name, "g") == 0) {
        // The level stays until the end tag pops it, so the group's attributes apply to what it
        // contains. Shapes differ: they push and pop within their start call.
        svg_push_style(p);
        svg_parse_attributes(p, attributes);
    } else if (std::strcmp(name, "path") == 0) {
        read_shape_element(p, [&] { svg_parse_path(p, attributes); });
    } else if (std::strcmp(name, "rect") == 0) {
        read_shape_element(p, [&] { svg_parse_rect(p, attributes); });
    } else if (std::strcmp(name, "circle") == 0) {
        read_shape_element(p, [&] { svg_parse_circle(p, attributes); });
    } else if (std::strcmp(name, "ellipse") == 0) {
        read_shape_element(p, [&] { svg_parse_ellipse(p, attributes); });
    } else if (std::strcmp(name, "line") == 0) {
        read_shape_element(p, [&] { svg_parse_line(p, attributes); });
    } else if (std::strcmp(name, "polyline") == 0) {
        read_shape_element(p, [&] { svg_parse_poly(p, attributes, false); });
    } else if (std::strcmp(name, "polygon") == 0) {
        read_shape_element(p, [&] { svg_parse_poly(p, attributes, true); });
    } else if (std::strcmp(name, "linearGradient") == 0) {
        svg_parse_gradient_def(p, attributes, SVG_PAINT_LINEAR_GRADIENT);
    } else if (std::strcmp(name, "radialGradient") == 0) {
        svg_parse_gradient_def(p, attributes, SVG_PAINT_RADIAL_GRADIENT);
    } else if (std::strcmp(name, "stop") == 0) {
        svg_parse_gradient_stop(p, attributes);
    } else if (std::strcmp(name, "defs") == 0) {
        p->inDefs = 1;
    } else if (std::strcmp(name, "svg") == 0) {
        svg_parse_svg_element(p, attributes);
    } else if (std::strcmp(name, "style") == 0) {
        // Elements with other names match no branch and do nothing themselves, but their children
        // still arrive as calls of their own.
        p->inStyle = 1;
    }
}

void svg_end_element(void* parser, const char* name) {
    auto* p = static_cast<SvgParser*>(parser);
    // After a refusal the start handler pushes no more levels, so the end handler must not pop any
    // either.
    if (p->refusal != SVG_REFUSED_NONE) return;
    // Only elements that leave state behind need handling here: a group its level, definitions and
    // style their flags. Shapes have already restored theirs.
    if (std::strcmp(name, "g") == 0) {
        // A group inside definitions never pushed a level.
        if (!p->inDefs) svg_pop_style(p);
    } else if (std::strcmp(name, "defs") == 0) {
        // An empty <defs/> sets and clears the flag in one tag, so the elements behind it are read
        // normally.
        p->inDefs = 0;
    } else if (std::strcmp(name, "style") == 0) {
        p->inStyle = 0;
    }
}

}  // namespace ostrel
