// Affine transforms of the SVG parser and the reader of "transform" lists.
#include <cmath>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

void svg_transform_identity(float* t) {
    t[0] = 1.0f;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = 0.0f;
    t[5] = 0.0f;
}

void svg_transform_set_translation(float* t, float tx, float ty) {
    svg_transform_identity(t);
    t[4] = tx;
    t[5] = ty;
}

void svg_transform_set_scale(float* t, float sx, float sy) {
    svg_transform_identity(t);
    t[0] = sx;
    t[3] = sy;
}

void svg_transform_multiply(float* t, const float* s) {
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

void svg_transform_premultiply(float* t, const float* s) {
    float s2[6];
    std::memcpy(s2, s, sizeof(s2));
    svg_transform_multiply(s2, t);
    std::memcpy(t, s2, sizeof(s2));
}

// A singular transform has no inverse: the identity stands in for it.
void svg_transform_inverse(float* inverse, const float* t) {
    const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (!(std::fabs(det) >= 1e-6)) {
        svg_transform_identity(inverse);
        return;
    }
    const double invdet = 1.0 / det;
    inverse[0] = static_cast<float>(t[3] * invdet);
    inverse[2] = static_cast<float>(-t[2] * invdet);
    inverse[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * invdet);
    inverse[1] = static_cast<float>(-t[1] * invdet);
    inverse[3] = static_cast<float>(t[0] * invdet);
    inverse[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * invdet);
}

void svg_transform_point(float* dx, float* dy, float x, float y, const float* t) {
    *dx = x * t[0] + y * t[2] + t[4];
    *dy = x * t[1] + y * t[3] + t[5];
}

namespace {

struct TransformCommand {
    const char* name;
    int most;  // the numbers the command takes at most
};

constexpr TransformCommand commands[] = {{"matrix", 6}, {"translate", 2}, {"scale", 2},
                                         {"rotate", 3}, {"skewX", 1},     {"skewY", 1}};

// Reads the numbers between the "(" and the ")" that follow `s`; characters that cannot start a number are passed
// over. Returns the position of the ")", or null without both brackets. `count` may exceed `most`: then only the
// first `most` values are stored.
const char* read_transform_arguments(const char* s, float* args, int most, int* count) {
    const char* open = std::strchr(s, '(');
    if (!open) return nullptr;
    const char* close = std::strchr(open, ')');
    if (!close) return nullptr;
    *count = 0;
    char number[64];
    for (const char* ptr = open + 1; ptr < close;) {
        if (!svg_isnumstart(*ptr)) {
            ++ptr;
            continue;
        }
        ptr = svg_parse_number(ptr, number, sizeof(number));
        if (*count < most) args[*count] = static_cast<float>(svg_atof(number));
        ++*count;
    }
    return close;
}

// The transform of one command from its numbers; false when the count does not fit the command.
bool command_transform(int command, const float* args, int count, float* t) {
    const float deg = SVG_PI / 180.0f;
    switch (command) {
        case 0:  // matrix
            if (count != 6) return false;
            std::memcpy(t, args, sizeof(float) * 6);
            return true;
        case 1:  // translate
            svg_transform_set_translation(t, args[0], count > 1 ? args[1] : 0.0f);
            return count >= 1;
        case 2:  // scale
            svg_transform_set_scale(t, args[0], count > 1 ? args[1] : args[0]);
            return count >= 1;
        case 3: {  // rotate
            if (count != 1 && count != 3) return false;
            const float a = args[0] * deg;
            float r[6] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0.0f, 0.0f};
            svg_transform_set_translation(t, count == 3 ? -args[1] : 0.0f, count == 3 ? -args[2] : 0.0f);
            svg_transform_multiply(t, r);
            if (count == 3) {
                float back[6];
                svg_transform_set_translation(back, args[1], args[2]);
                svg_transform_multiply(t, back);
            }
            return true;
        }
        case 4:  // skewX
            svg_transform_identity(t);
            t[2] = std::tan(args[0] * deg);
            return count == 1;
        default:  // skewY
            svg_transform_identity(t);
            t[1] = std::tan(args[0] * deg);
            return count == 1;
    }
}

}  // namespace

// Commands combine so that the rightmost acts first. A command with too many numbers is passed by one character;
// one with too few, or without its brackets, is skipped whole.
void svg_parse_transform(float* xform, const char* text) {
    svg_transform_identity(xform);
    const char* s = text;
    while (*s) {
        int command = -1;
        for (int i = 0; i < 6; ++i) {
            if (std::strncmp(s, commands[i].name, std::strlen(commands[i].name)) == 0) {
                command = i;
                break;
            }
        }
        if (command < 0) {
            ++s;
            continue;
        }
        float args[6] = {0, 0, 0, 0, 0, 0};
        int count = 0;
        const char* close = read_transform_arguments(s, args, commands[command].most, &count);
        if (!close || count > commands[command].most) {
            ++s;
            continue;
        }
        float t[6];
        if (command_transform(command, args, count, t)) svg_transform_premultiply(xform, t);
        s = close;
    }
}

}  // namespace ostrel
