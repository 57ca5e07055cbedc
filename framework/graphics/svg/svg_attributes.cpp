// Presentation attributes, declaration lists and class rules: everything that writes a style level.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

namespace {

float clamp01(double v) { return v > 0.0 ? (v < 1.0 ? static_cast<float>(v) : 1.0f) : 0.0f; }

void copy_id(char* dst, const char* src) {
    std::strncpy(dst, src, 63);
    dst[63] = '\0';
}

// "none", a "url(" reference or a colour, for the fill or the stroke.
void parse_paint(const char* value, int8_t* mode, char* gradient, uint32_t* color) {
    if (std::strcmp(value, "none") == 0) {
        *mode = SVG_MODE_NONE;
    } else if (std::strncmp(value, "url(", 4) == 0) {
        *mode = SVG_MODE_GRADIENT;
        svg_parse_url(gradient, value);
    } else {
        *mode = SVG_MODE_COLOR;
        *color = svg_parse_color(value);
    }
}

char* copy_text(const char* start, size_t length) {
    char* s = static_cast<char*>(std::malloc(length + 1));
    if (!s) return nullptr;
    std::memcpy(s, start, length);
    s[length] = '\0';
    return s;
}

}  // namespace

SvgStyleLevel* svg_current_style(SvgParser* p) { return &p->styles[p->styleTop]; }

// The root level: black fill, no stroke, stroke width 1, miter limit 4, everything opaque and visible.
void svg_reset_style_level(SvgStyleLevel* level) {
    std::memset(level, 0, sizeof(*level));
    svg_transform_identity(level->transform);
    level->opacity = 1.0f;
    level->groupOpacity = 1.0f;
    level->fillOpacity = 1.0f;
    level->strokeOpacity = 1.0f;
    level->stopOpacity = 1.0f;
    level->strokeWidth = 1.0f;
    level->miterLimit = 4.0f;
    level->fillMode = SVG_MODE_COLOR;
    level->strokeMode = SVG_MODE_NONE;
    level->visible = 1;
    level->paintOrder = 0x18;
}

// A copy of the current level becomes current; its opacity goes into the group opacity, so an opacity the child
// sets multiplies its group's instead of replacing it. At a full stack the push is refused and counted, so the
// matching pop leaves the parent's level in place; returns whether a level was pushed.
bool svg_push_style(SvgParser* p) {
    if (p->styleTop >= SVG_MAX_STYLE_LEVELS - 1) {
        ++p->unpushedLevels;
        return false;
    }
    SvgStyleLevel* child = &p->styles[p->styleTop + 1];
    *child = p->styles[p->styleTop];
    child->groupOpacity *= child->opacity;
    child->opacity = 1.0f;
    ++p->styleTop;
    return true;
}

void svg_pop_style(SvgParser* p) {
    if (p->unpushedLevels > 0) {
        --p->unpushedLevels;
    } else if (p->styleTop > 0) {
        --p->styleTop;
    }
}

// Interprets one presentation attribute into the current level; 0 when the name is not one of them.
int svg_parse_attribute(SvgParser* p, const char* name, const char* value) {
    SvgStyleLevel* L = svg_current_style(p);
    if (std::strcmp(name, "style") == 0) {
        if (!p->inDeclarations) svg_parse_declarations(p, value);
    } else if (std::strcmp(name, "display") == 0) {
        if (std::strcmp(value, "none") == 0) L->visible = 0;
    } else if (std::strcmp(name, "fill") == 0) {
        parse_paint(value, &L->fillMode, L->fillGradient, &L->fillColor);
    } else if (std::strcmp(name, "opacity") == 0) {
        L->opacity = clamp01(svg_atof(value));
    } else if (std::strcmp(name, "fill-opacity") == 0) {
        L->fillOpacity = clamp01(svg_atof(value));
    } else if (std::strcmp(name, "stroke") == 0) {
        parse_paint(value, &L->strokeMode, L->strokeGradient, &L->strokeColor);
    } else if (std::strcmp(name, "stroke-width") == 0) {
        L->strokeWidth = svg_parse_coordinate(p, value, 0.0f, svg_view_diagonal(p));
    } else if (std::strcmp(name, "stroke-dasharray") == 0) {
        L->strokeDashCount = svg_parse_dash_array(p, value, L->strokeDashArray);
    } else if (std::strcmp(name, "stroke-dashoffset") == 0) {
        L->strokeDashOffset = svg_parse_coordinate(p, value, 0.0f, svg_view_diagonal(p));
    } else if (std::strcmp(name, "stroke-opacity") == 0) {
        L->strokeOpacity = clamp01(svg_atof(value));
    } else if (std::strcmp(name, "stroke-linecap") == 0) {
        L->strokeLineCap = svg_parse_line_cap(value);
    } else if (std::strcmp(name, "stroke-linejoin") == 0) {
        L->strokeLineJoin = svg_parse_line_join(value);
    } else if (std::strcmp(name, "stroke-miterlimit") == 0) {
        const double limit = svg_atof(value);
        L->miterLimit = limit > 0.0 ? static_cast<float>(limit) : 0.0f;
    } else if (std::strcmp(name, "fill-rule") == 0) {
        L->fillRule = svg_parse_fill_rule(value);
    } else if (std::strcmp(name, "font-size") == 0) {
        L->fontSize = svg_parse_coordinate(p, value, 0.0f, svg_view_diagonal(p));
    } else if (std::strcmp(name, "transform") == 0) {
        float t[6];
        svg_parse_transform(t, value);
        svg_transform_premultiply(L->transform, t);
    } else if (std::strcmp(name, "stop-color") == 0) {
        L->stopColor = svg_parse_color(value);
    } else if (std::strcmp(name, "stop-opacity") == 0) {
        L->stopOpacity = clamp01(svg_atof(value));
    } else if (std::strcmp(name, "offset") == 0) {
        L->stopOffset = svg_parse_coordinate(p, value, 0.0f, 1.0f);
    } else if (std::strcmp(name, "paint-order") == 0) {
        L->paintOrder = svg_parse_paint_order(value);
    } else if (std::strcmp(name, "id") == 0) {
        copy_id(L->id, value);
    } else if (std::strcmp(name, "class") == 0) {
        // Inside a declaration list (a rule or a style value) a class would apply rules again, without end for a
        // rule that names its own class.
        if (!p->inDeclarations) svg_apply_class_rules(p, value);
    } else {
        return 0;
    }
    return 1;
}

void svg_parse_attributes(SvgParser* p, const char** attributes) {
    for (int i = 0; attributes[i]; i += 2) svg_parse_attribute(p, attributes[i], attributes[i + 1]);
}

namespace {

// One "name: value" declaration between `start` and `end`, both cut to 511 characters.
void parse_declaration(SvgParser* p, const char* start, const char* end) {
    const char* colon = start;
    while (colon < end && *colon != ':') ++colon;
    const char* name_end = colon;
    while (name_end > start && (name_end[-1] == ':' || svg_isspace(name_end[-1]))) --name_end;
    const char* value = colon;
    while (value < end && (*value == ':' || svg_isspace(*value))) ++value;
    char name[512], val[512];
    size_t n = std::min<size_t>(static_cast<size_t>(name_end - start), 511);
    std::memcpy(name, start, n);
    name[n] = '\0';
    n = std::min<size_t>(static_cast<size_t>(end - value), 511);
    std::memcpy(val, value, n);
    val[n] = '\0';
    svg_parse_attribute(p, name, val);
}

}  // namespace

// A list of declarations separated by ";". Nothing is quoted or escaped.
void svg_parse_declarations(SvgParser* p, const char* text) {
    const uint8_t outer = p->inDeclarations;
    p->inDeclarations = 1;
    const char* s = text;
    while (*s) {
        while (*s && svg_isspace(*s)) ++s;
        const char* start = s;
        while (*s && *s != ';') ++s;
        const char* end = s;
        while (end > start && (end[-1] == ';' || svg_isspace(end[-1]))) --end;
        if (end > start) parse_declaration(p, start, end);
        if (*s) ++s;
    }
    p->inDeclarations = outer;
}

// The content handler: inside a style element, class selectors (".name") and their blocks become rules. Other
// selectors are ignored, and a block without class selectors is skipped.
void svg_read_style_rules(void* parser, const char* text) {
    auto* p = static_cast<SvgParser*>(parser);
    if (!p->inStyle) return;
    constexpr int most = 32;
    const char* names[most];
    size_t lengths[most];
    int count = 0;
    const char* s = text;
    while (true) {
        while (*s && (svg_isspace(*s) || *s == ',')) ++s;
        if (!*s) return;
        if (*s == '{') {
            const char* start = ++s;
            while (*s && *s != '}') ++s;
            for (int i = 0; i < count; ++i) {
                auto* rule = static_cast<SvgClassRule*>(std::calloc(1, sizeof(SvgClassRule)));
                if (!rule) continue;
                rule->name = copy_text(names[i], lengths[i]);
                rule->declarations = copy_text(start, static_cast<size_t>(s - start));
                if (!rule->name || !rule->declarations) {
                    std::free(rule->name);
                    std::free(rule->declarations);
                    std::free(rule);
                    continue;
                }
                rule->next = p->classRules;
                p->classRules = rule;
            }
            count = 0;
            if (*s == '}') ++s;
            continue;
        }
        const char* token = s;
        while (*s && !svg_isspace(*s) && *s != ',' && *s != '{') ++s;
        if (*token == '.' && count < most) {
            names[count] = token + 1;
            lengths[count] = static_cast<size_t>(s - token - 1);
            ++count;
        }
    }
}

// The names of a "class" value, split at whitespace, each applying every rule of that name, newest rule first.
void svg_apply_class_rules(SvgParser* p, const char* value) {
    const char* s = value;
    while (*s) {
        while (*s && svg_isspace(*s)) ++s;
        const char* start = s;
        while (*s && !svg_isspace(*s)) ++s;
        const size_t length = static_cast<size_t>(s - start);
        if (length == 0) continue;
        for (const SvgClassRule* rule = p->classRules; rule; rule = rule->next) {
            if (std::strlen(rule->name) == length && std::strncmp(rule->name, start, length) == 0) {
                svg_parse_declarations(p, rule->declarations);
            }
        }
    }
}

}  // namespace ostrel
