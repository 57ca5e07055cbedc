// Value readers of the SVG parser: numbers, lengths with units, colours, dash arrays, keywords and references.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

namespace {

constexpr uint32_t svg_rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr uint32_t svg_grey = svg_rgb(128, 128, 128);

// Exponents beyond this only make infinities or zeros; the cap keeps the digit count from overflowing.
constexpr int max_exponent = 1000;
// Fraction digits past this cannot change a double.
constexpr int max_fraction_digits = 18;

}  // namespace

// Copies the longest number at `s` (sign, digits, ".", digits, an exponent not followed by "m" or "x") into `it`,
// at most size − 1 characters; returns the position behind the whole number.
const char* svg_parse_number(const char* s, char* it, const int size) {
    const int last = size - 1;
    int i = 0;
    auto take = [&]() {
        if (i < last) it[i++] = *s;
        ++s;
    };
    if (*s == '-' || *s == '+') take();
    while (svg_isdigit(*s)) take();
    if (*s == '.') {
        take();
        while (svg_isdigit(*s)) take();
    }
    if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
        take();
        if (*s == '-' || *s == '+') take();
        while (svg_isdigit(*s)) take();
    }
    it[i] = '\0';
    return s;
}

// Locale-independent decimal reader; digits accumulate in double so no length of input overflows.
double svg_atof(const char* s) {
    const char* cur = s;
    double sign = 1.0;
    if (*cur == '+') {
        ++cur;
    } else if (*cur == '-') {
        sign = -1.0;
        ++cur;
    }
    double res = 0.0;
    bool digits = false;
    while (svg_isdigit(*cur)) {
        res = res * 10.0 + (*cur++ - '0');
        digits = true;
    }
    if (*cur == '.') {
        ++cur;
        double fraction = 0.0, scale = 1.0;
        for (int count = 0; svg_isdigit(*cur); ++cur, ++count) {
            if (count < max_fraction_digits) {
                fraction = fraction * 10.0 + (*cur - '0');
                scale *= 10.0;
            }
            digits = true;
        }
        res += fraction / scale;
    }
    if (!digits) return 0.0;
    if (*cur == 'e' || *cur == 'E') {
        ++cur;
        int esign = 1;
        if (*cur == '+') {
            ++cur;
        } else if (*cur == '-') {
            esign = -1;
            ++cur;
        }
        if (svg_isdigit(*cur)) {
            int exponent = 0;
            for (; svg_isdigit(*cur); ++cur) {
                if (exponent < max_exponent) exponent = exponent * 10 + (*cur - '0');
            }
            // 0 × inf and inf × 0 would be NaN: a zero stays zero and an infinity stays infinite.
            if (res != 0.0 && std::isfinite(res)) res *= std::pow(10.0, esign * exponent);
        }
    }
    return res * sign;
}

SvgCoordinate svg_parse_coordinate_raw(const char* text) {
    char number[64];
    const char* units = svg_parse_number(text, number, sizeof(number));
    SvgCoordinate c{static_cast<float>(svg_atof(number)), SVG_UNITS_USER};
    struct UnitName {
        const char* name;
        SvgUnit unit;
    };
    static constexpr UnitName names[] = {
        {"px", SVG_UNITS_PX},     {"pt", SVG_UNITS_PT}, {"pc", SVG_UNITS_PC},
        {"mm", SVG_UNITS_MM},     {"cm", SVG_UNITS_CM}, {"in", SVG_UNITS_IN},
        {"%", SVG_UNITS_PERCENT}, {"em", SVG_UNITS_EM}, {"ex", SVG_UNITS_EX},
    };
    for (const auto& u : names) {
        if (std::strncmp(units, u.name, std::strlen(u.name)) == 0) {
            c.unit = u.unit;
            break;
        }
    }
    return c;
}

float svg_convert_to_pixels(const SvgParser* p, SvgCoordinate c, float origin, float length) {
    const float font_size = p->styles[p->styleTop].fontSize;
    switch (c.unit) {
        case SVG_UNITS_PT:
            return c.value / 72.0f * p->dpi;
        case SVG_UNITS_PC:
            return c.value / 6.0f * p->dpi;
        case SVG_UNITS_MM:
            return c.value / 25.4f * p->dpi;
        case SVG_UNITS_CM:
            return c.value / 2.54f * p->dpi;
        case SVG_UNITS_IN:
            return c.value * p->dpi;
        case SVG_UNITS_PERCENT:
            return origin + c.value / 100.0f * length;
        case SVG_UNITS_EM:
            return c.value * font_size;
        case SVG_UNITS_EX:
            return c.value * font_size * 0.52f;
        default:
            return c.value;
    }
}

float svg_parse_coordinate(const SvgParser* p, const char* text, float origin, float length) {
    return svg_convert_to_pixels(p, svg_parse_coordinate_raw(text), origin, length);
}

// Without a view box, percentages refer to the viewport the document's width and height give, which is also the
// box the document is later mapped from.
float svg_view_width(const SvgParser* p) { return p->viewBoxWidth != 0.0f ? p->viewBoxWidth : p->image->width; }

float svg_view_height(const SvgParser* p) { return p->viewBoxHeight != 0.0f ? p->viewBoxHeight : p->image->height; }

// The reference length of percentages that are neither horizontal nor vertical.
float svg_view_diagonal(const SvgParser* p) {
    const float w = svg_view_width(p), h = svg_view_height(p);
    return std::sqrt(w * w + h * h) / std::sqrt(2.0f);
}

namespace {

uint32_t svg_parse_color_hex(const char* text) {
    unsigned int r = 0, g = 0, b = 0;
    if (std::sscanf(text, "#%2x%2x%2x", &r, &g, &b) == 3) return svg_rgb(r & 0xff, g & 0xff, b & 0xff);
    if (std::sscanf(text, "#%1x%1x%1x", &r, &g, &b) == 3)
        return svg_rgb((r * 17) & 0xff, (g * 17) & 0xff, (b * 17) & 0xff);
    return svg_grey;
}

// One "rgb(" component written as a percentage: false unless it is digits, an optional fraction, "%" and the
// delimiter.
bool read_percent_component(const char*& s, char delimiter, double* value) {
    while (svg_isspace(*s)) ++s;
    if (*s == '+') ++s;
    if (!*s) return false;
    *value = svg_atof(s);
    while (svg_isdigit(*s)) ++s;
    if (*s == '.') {
        ++s;
        if (!svg_isdigit(*s)) return false;
        while (svg_isdigit(*s)) ++s;
    }
    if (*s != '%') return false;
    ++s;
    while (svg_isspace(*s)) ++s;
    if (*s != delimiter) return false;
    ++s;
    return true;
}

uint32_t svg_parse_color_rgb(const char* text) {
    unsigned int c[3] = {0, 0, 0};
    if (std::sscanf(text, "rgb(%u, %u, %u)", &c[0], &c[1], &c[2]) == 3) {
        for (auto& v : c) v = v > 255 ? 255 : v;
        return svg_rgb(c[0], c[1], c[2]);
    }
    const char* s = text + 4;
    for (int i = 0; i < 3; ++i) {
        double percent = 0.0;
        if (!read_percent_component(s, i < 2 ? ',' : ')', &percent)) return svg_grey;
        const double v = std::round(percent * 255.0 / 100.0);
        c[i] = v < 255.0 ? static_cast<unsigned int>(v) : 255u;
    }
    return svg_rgb(c[0], c[1], c[2]);
}

}  // namespace

// A colour with alpha 0; grey (128, 128, 128) for anything not understood.
uint32_t svg_parse_color(const char* text) {
    while (*text == ' ') ++text;
    if (*text == '#') return svg_parse_color_hex(text);
    if (std::strncmp(text, "rgb(", 4) == 0) return svg_parse_color_rgb(text);
    uint32_t color = 0;
    return svg_named_color(text, &color) ? color : svg_grey;
}

// At most 8 absolute lengths; a pattern adding up to 1e-6 or less is no pattern.
int svg_parse_dash_array(const SvgParser* p, const char* text, float* dashes) {
    if (*text == '\0' || *text == 'n') return 0;
    int count = 0;
    float sum = 0.0f;
    char item[64];
    while (*text) {
        while (*text && (svg_isspace(*text) || *text == ',')) ++text;
        if (!*text) break;
        int n = 0;
        while (*text && !svg_isspace(*text) && *text != ',') {
            if (n < 63) item[n++] = *text;
            ++text;
        }
        item[n] = '\0';
        if (count < SVG_MAX_DASHES) {
            dashes[count] = std::fabs(svg_parse_coordinate(p, item, 0.0f, svg_view_diagonal(p)));
            sum += dashes[count];
            ++count;
        }
    }
    return sum > 1e-6f ? count : 0;
}

uint8_t svg_parse_line_cap(const char* text) {
    if (std::strcmp(text, "round") == 0) return SVG_CAP_ROUND;
    if (std::strcmp(text, "square") == 0) return SVG_CAP_SQUARE;
    return SVG_CAP_BUTT;
}

uint8_t svg_parse_line_join(const char* text) {
    if (std::strcmp(text, "round") == 0) return SVG_JOIN_ROUND;
    if (std::strcmp(text, "bevel") == 0) return SVG_JOIN_BEVEL;
    return SVG_JOIN_MITER;
}

uint8_t svg_parse_fill_rule(const char* text) {
    return std::strcmp(text, "evenodd") == 0 ? SVG_FILLRULE_EVENODD : SVG_FILLRULE_NONZERO;
}

uint8_t svg_parse_paint_order(const char* text) {
    struct Order {
        const char* text;
        uint8_t code;
    };
    static constexpr Order orders[] = {
        {"fill markers stroke", 0x24}, {"markers fill stroke", 0x21}, {"markers stroke fill", 0x09},
        {"stroke fill markers", 0x12}, {"stroke markers fill", 0x06},
    };
    for (const auto& o : orders) {
        if (std::strcmp(text, o.text) == 0) return o.code;
    }
    return 0x18;  // "normal", "fill stroke markers" and anything not understood
}

// The id inside "url(#id)": up to 63 characters before ")" or the end.
void svg_parse_url(char* id, const char* text) {
    const size_t length = std::strlen(text);
    const char* s = text + (length < 4 ? length : 4);
    if (*s == '#') ++s;
    int i = 0;
    while (i < 63 && *s && *s != ')') id[i++] = *s++;
    id[i] = '\0';
}

}  // namespace ostrel
