// The "path" element: path data commands turned into cubic subpaths, elliptical arcs included.
#include <cmath>
#include <cstring>

#include "framework/graphics/svg/svg_parser.h"

namespace ostrel {

namespace {

// The next item of path data: a number, or any other single character. Empty at the end.
const char* next_item(const char* s, char* it) {
    it[0] = '\0';
    while (*s && (svg_isspace(*s) || *s == ',')) ++s;
    if (!*s) return s;
    if (svg_isnumstart(*s)) return svg_parse_number(s, it, 64);
    it[0] = *s++;
    it[1] = '\0';
    return s;
}

// Arc flags may be written without separators ("1150"): a lone "0" or "1" is an item.
const char* next_flag_item(const char* s, char* it) {
    it[0] = '\0';
    while (*s && (svg_isspace(*s) || *s == ',')) ++s;
    if (*s == '0' || *s == '1') {
        it[0] = *s++;
        it[1] = '\0';
    }
    return s;
}

bool is_number_item(const char* it) {
    const char* s = it;
    if (*s == '-' || *s == '+') ++s;
    return svg_isdigit(*s) || *s == '.';
}

int argument_count(char command) {
    switch (command) {
        case 'M':
        case 'm':
        case 'L':
        case 'l':
        case 'T':
        case 't':
            return 2;
        case 'H':
        case 'h':
        case 'V':
        case 'v':
            return 1;
        case 'C':
        case 'c':
            return 6;
        case 'S':
        case 's':
        case 'Q':
        case 'q':
            return 4;
        case 'A':
        case 'a':
            return 7;
        case 'Z':
        case 'z':
            return 0;
        default:
            return -1;
    }
}

double vector_angle(double ux, double uy, double vx, double vy) {
    double r = (ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy));
    if (r < -1.0) r = -1.0;
    if (r > 1.0) r = 1.0;
    return ((ux * vy < uy * vx) ? -1.0 : 1.0) * std::acos(r);
}

// The interpreter's state between commands.
struct PathState {
    double cpx = 0.0, cpy = 0.0;    // current point
    double cpx2 = 0.0, cpy2 = 0.0;  // previous control point
    char previous = 0;              // the command that set the previous control point
};

// An elliptical arc from the current point, in at most 90° cubic pieces. The centre is found in double precision:
// for arcs close to a half turn it comes from a difference of nearly equal squares.
void arc_to(SvgParser* p, PathState& st, const double* args, bool relative) {
    double rx = std::fabs(args[0]), ry = std::fabs(args[1]);
    const double rotation = args[2] / 180.0 * static_cast<double>(SVG_PI);
    const bool large = std::fabs(args[3]) > 1e-6f;
    const bool sweep = std::fabs(args[4]) > 1e-6f;
    const double x1 = st.cpx, y1 = st.cpy;
    const double x2 = relative ? st.cpx + args[5] : args[5];
    const double y2 = relative ? st.cpy + args[6] : args[6];
    st.cpx = st.cpx2 = x2;
    st.cpy = st.cpy2 = y2;
    double dx = x1 - x2, dy = y1 - y2;
    if (std::hypot(dx, dy) < 1e-6 || rx < 1e-6 || ry < 1e-6) {
        svg_line_to(p, x2, y2);
        return;
    }
    const double sinrx = std::sin(rotation), cosrx = std::cos(rotation);
    const double x1p = cosrx * dx / 2.0 + sinrx * dy / 2.0;
    const double y1p = -sinrx * dx / 2.0 + cosrx * dy / 2.0;
    const double d = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (d > 1.0) {
        rx *= std::sqrt(d);
        ry *= std::sqrt(d);
    }
    double sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    if (sa < 0.0) sa = 0.0;
    const double sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double s = sb > 0.0 ? std::sqrt(sa / sb) : 0.0;
    if (large == sweep) s = -s;
    const double cxp = s * rx * y1p / ry;
    const double cyp = s * -ry * x1p / rx;
    const double cx = (x1 + x2) / 2.0 + cosrx * cxp - sinrx * cyp;
    const double cy = (y1 + y2) / 2.0 + sinrx * cxp + cosrx * cyp;
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double a1 = vector_angle(1.0, 0.0, ux, uy);
    double da = vector_angle(ux, uy, vx, vy);
    const double pi = 3.14159265358979323846;
    if (!sweep && da > 0) {
        da -= 2 * pi;
    } else if (sweep && da < 0) {
        da += 2 * pi;
    }
    // Values beyond double range make the angles meaningless; such an arc is a straight line.
    if (!std::isfinite(a1) || !std::isfinite(da) || !std::isfinite(cx) || !std::isfinite(cy)) {
        svg_line_to(p, x2, y2);
        return;
    }
    // One piece per started quarter turn; a turn of exactly a quarter (up to rounding) is one piece.
    const int divisions = static_cast<int>(std::fabs(da) / (pi * 0.5) + 1.0 - 1e-9);
    double hda = (da / divisions) / 2.0;
    if (hda < 1e-3 && hda > -1e-3) {
        hda *= 0.5;
    } else {
        hda = (1.0 - std::cos(hda)) / std::sin(hda);
    }
    double kappa = std::fabs(4.0 / 3.0 * hda);
    if (da < 0.0) kappa = -kappa;
    double px = 0, py = 0, ptanx = 0, ptany = 0;
    for (int i = 0; i <= divisions; ++i) {
        const double a = a1 + da * (static_cast<double>(i) / divisions);
        const double ex = std::cos(a) * rx, ey = std::sin(a) * ry;
        const double x = cosrx * ex - sinrx * ey + cx, y = sinrx * ex + cosrx * ey + cy;
        const double tx = -std::sin(a) * rx * kappa, ty = std::cos(a) * ry * kappa;
        const double tanx = cosrx * tx - sinrx * ty, tany = sinrx * tx + cosrx * ty;
        if (i > 0) {
            svg_cubic_to(p, static_cast<float>(px + ptanx), static_cast<float>(py + ptany),
                         static_cast<float>(x - tanx), static_cast<float>(y - tany), static_cast<float>(x),
                         static_cast<float>(y));
        }
        px = x;
        py = y;
        ptanx = tanx;
        ptany = tany;
    }
}

// The first control point of a curve: written ("C", "Q"), or for the smooth forms the previous curve's last control
// point mirrored when that curve was of the same kind, else the current point. Returns the numbers that follow it.
const double* first_control(const PathState& st, char upper, char written, char smooth, const double* args, double ox,
                            double oy, double* x, double* y) {
    *x = st.cpx;
    *y = st.cpy;
    if (upper == written) {
        *x = args[0] + ox;
        *y = args[1] + oy;
        return args + 2;
    }
    if (st.previous == written || st.previous == smooth) {
        *x = 2 * st.cpx - st.cpx2;
        *y = 2 * st.cpy - st.cpy2;
    }
    return args;
}

// Runs one command with its numbers; relative forms are offset by the current point.
void run_command(SvgParser* p, PathState& st, char command, const double* args, bool& started) {
    const bool rel = command >= 'a' && command <= 'z';
    const double ox = rel ? st.cpx : 0.0, oy = rel ? st.cpy : 0.0;
    const char upper = rel ? static_cast<char>(command - 'a' + 'A') : command;
    switch (upper) {
        case 'M':
            st.cpx = st.cpx2 = args[0] + ox;
            st.cpy = st.cpy2 = args[1] + oy;
            svg_move_to(p, st.cpx, st.cpy);
            started = true;
            break;
        case 'L':
        case 'H':
        case 'V':
            if (upper != 'V') st.cpx = args[0] + ox;
            if (upper == 'L') st.cpy = args[1] + oy;
            if (upper == 'V') st.cpy = args[0] + oy;
            svg_line_to(p, st.cpx, st.cpy);
            st.cpx2 = st.cpx;
            st.cpy2 = st.cpy;
            break;
        case 'C':
        case 'S': {
            double c1x, c1y;
            const double* rest = first_control(st, upper, 'C', 'S', args, ox, oy, &c1x, &c1y);
            const double c2x = rest[0] + ox, c2y = rest[1] + oy;
            const double x = rest[2] + ox, y = rest[3] + oy;
            svg_cubic_to(p, c1x, c1y, c2x, c2y, x, y);
            st.cpx2 = c2x;
            st.cpy2 = c2y;
            st.cpx = x;
            st.cpy = y;
            break;
        }
        case 'Q':
        case 'T': {
            double qx, qy;
            const double* rest = first_control(st, upper, 'Q', 'T', args, ox, oy, &qx, &qy);
            const double x = rest[0] + ox, y = rest[1] + oy;
            const double third = 2.0 / 3.0;
            svg_cubic_to(p, st.cpx + third * (qx - st.cpx), st.cpy + third * (qy - st.cpy), x + third * (qx - x),
                         y + third * (qy - y), x, y);
            st.cpx2 = qx;
            st.cpy2 = qy;
            st.cpx = x;
            st.cpy = y;
            break;
        }
        case 'A':
            arc_to(p, st, args, rel);
            break;
        default:
            break;
    }
    st.previous = upper;
}

}  // namespace

// Reads path data into the element's subpaths and makes its shape. Commands before the first move-to are
// ignored; a move-to's further pairs are line-tos.
void svg_parse_path_data(SvgParser* p, const char* d) {
    svg_reset_points(p);
    PathState st;
    char command = 0;
    double args[10];
    int nargs = 0, rargs = 0;
    bool started = false;
    char item[64];
    const char* s = d;
    while (*s) {
        item[0] = '\0';
        if ((command == 'A' || command == 'a') && (nargs == 3 || nargs == 4)) s = next_flag_item(s, item);
        if (!item[0]) s = next_item(s, item);
        if (!item[0]) break;
        if (command != 0 && is_number_item(item)) {
            // A command without arguments ("Z") passes its numbers over.
            if (rargs == 0) continue;
            if (nargs < 10) args[nargs++] = svg_atof(item);
            if (nargs >= rargs) {
                run_command(p, st, command, args, started);
                nargs = 0;
                if (command == 'M') command = 'L';
                if (command == 'm') command = 'l';
            }
            continue;
        }
        command = item[0];
        nargs = 0;
        if (command == 'M' || command == 'm') {
            if (p->pointCount > 0) svg_add_path(p, false);
            svg_reset_points(p);
        } else if (!started) {
            command = 0;
        }
        if (command == 'Z' || command == 'z') {
            if (p->pointCount > 0) {
                st.cpx = st.cpx2 = p->points[0];
                st.cpy = st.cpy2 = p->points[1];
                svg_add_path(p, true);
            }
            svg_reset_points(p);
            svg_move_to(p, st.cpx, st.cpy);
            st.previous = 'Z';
        }
        rargs = argument_count(command);
        if (rargs < 0) {
            command = 0;
            rargs = 0;
        }
    }
    if (p->pointCount > 0) svg_add_path(p, false);
    svg_add_shape(p);
}

// Presentation attributes in order; the last "d" is read after them all.
void svg_parse_path(SvgParser* p, const char** attributes) {
    const char* d = nullptr;
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], "d") == 0) {
            d = attributes[i + 1];
        } else {
            svg_parse_attribute(p, attributes[i], attributes[i + 1]);
        }
    }
    if (d) svg_parse_path_data(p, d);
}

}  // namespace ostrel
