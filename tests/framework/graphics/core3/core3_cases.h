// Polygons and polylines shared by the probe of the outside oracles, the unit tests and the benchmarks.
#pragma once

#include <cmath>
#include <glm/glm.hpp>
#include <vector>

#include "framework/graphics/ushape.h"

namespace ostrel {

struct FillCase {
    const char* name;
    std::vector<glm::vec2> points;
};

struct StrokeCase {
    const char* name;
    std::vector<glm::vec2> points;
    bool closed;
    StrokeState stroke;
};

// A star of `tips` points alternating between two radii; with inner = outer it is a regular polygon.
inline std::vector<glm::vec2> star(int tips, float outer, float inner, glm::vec2 center) {
    std::vector<glm::vec2> points;
    for (int i = 0; i < tips * 2; i++) {
        const float angle = 3.14159265f * static_cast<float>(i) / static_cast<float>(tips);
        const float r = i % 2 == 0 ? outer : inner;
        points.push_back(center + r * glm::vec2(std::cos(angle), std::sin(angle)));
    }
    return points;
}

inline std::vector<FillCase> fill_cases() {
    return {
        {"convex hexagon", star(3, 80.0f, 80.0f, {100, 100})},
        {"concave star", star(5, 90.0f, 35.0f, {100, 100})},
        {"concave L", {{20, 20}, {180, 20}, {180, 60}, {60, 60}, {60, 180}, {20, 180}}},
        // One contour around a square hole, joined by a cut of zero width.
        {"holed square",
         {{20, 20}, {180, 20}, {180, 180}, {20, 180}, {20, 20}, {70, 70}, {70, 130}, {130, 130}, {130, 70}, {70, 70}}},
        {"bow tie", {{20, 20}, {180, 180}, {180, 20}, {20, 180}}},
        {"pentagram", {{100, 10}, {153, 173}, {14, 72}, {186, 72}, {47, 173}}},
    };
}

inline StrokeState stroke_with(float weight, int join, int cap) {
    StrokeState s;
    s.stroke_weight = weight;
    s.stroke_join = join;
    s.stroke_cap = cap;
    s.join_resolution = 0.05f;
    s.cap_resolution = 0.05f;
    return s;
}

inline std::vector<StrokeCase> stroke_cases() {
    const std::vector<glm::vec2> zigzag = {{30, 150}, {70, 50}, {110, 150}, {150, 60}, {185, 120}};
    const std::vector<glm::vec2> square = {{40, 40}, {160, 40}, {160, 160}, {40, 160}};
    std::vector<StrokeCase> cases;
    for (int join : {BEVEL, MITER, ROUND, BEVEL_FAST, MITER_FAST}) {
        const int cap = join == ROUND ? static_cast<int>(ROUND) : static_cast<int>(FLAT);
        cases.push_back({"zigzag", zigzag, false, stroke_with(14.0f, join, cap)});
        cases.push_back({"square", square, true, stroke_with(10.0f, join, FLAT)});
    }
    for (int cap : {static_cast<int>(FLAT), static_cast<int>(SQUARE), static_cast<int>(ROUND)}) {
        cases.push_back({"bent", {{40, 160}, {100, 60}, {170, 110}}, false, stroke_with(16.0f, BEVEL, cap)});
    }
    // Long enough to be outlined in several pieces.
    std::vector<glm::vec2> wave;
    for (int i = 0; i < 120; i++) {
        const float t = static_cast<float>(i) / 119.0f;
        wave.emplace_back(15.0f + 170.0f * t, 100.0f + 70.0f * std::sin(t * 19.0f));
    }
    cases.push_back({"long wave", wave, false, stroke_with(8.0f, ROUND, ROUND)});
    cases.push_back({"long wave", wave, false, stroke_with(8.0f, MITER, FLAT)});
    cases.push_back({"long star", star(50, 90.0f, 70.0f, {100, 100}), true, stroke_with(6.0f, BEVEL, FLAT)});
    return cases;
}

// Every join, open and closed, once as drawn and once with points given twice in a row: at the start, at a corner
// and at the end of the open line, at a corner and as the closing repeat of the first point of the closed one. The
// repeats must change nothing. ROUND gets round caps, MITER square ones, the rest flat ones.
inline std::vector<StrokeCase> join_cases() {
    const std::vector<glm::vec2> open = {{30, 150}, {80, 50}, {130, 140}, {180, 60}};
    const std::vector<glm::vec2> open_repeats = {{30, 150},  {30, 150}, {80, 50}, {80, 50},
                                                 {130, 140}, {180, 60}, {180, 60}};
    const std::vector<glm::vec2> closed = {{40, 40}, {160, 55}, {150, 160}, {55, 145}};
    const std::vector<glm::vec2> closed_repeats = {{40, 40}, {160, 55}, {160, 55}, {150, 160}, {55, 145}, {40, 40}};
    // A turn of 170 degrees, past the miter limit, and sharp turns beside segments shorter than their miters reach.
    const std::vector<glm::vec2> open_sharp = {{30, 60}, {170, 60}, {32, 84}, {90, 170}, {94, 165}};
    const std::vector<glm::vec2> open_sharp_repeats = {{30, 60},  {170, 60}, {170, 60}, {32, 84},
                                                       {90, 170}, {94, 165}, {94, 165}};
    const std::vector<glm::vec2> closed_sharp = {{40, 40}, {100, 160}, {110, 160}, {170, 40}, {40, 60}};
    const std::vector<glm::vec2> closed_sharp_repeats = {{40, 40},  {100, 160}, {110, 160}, {110, 160},
                                                         {170, 40}, {40, 60},   {40, 40}};
    std::vector<StrokeCase> cases;
    for (int join : {BEVEL, MITER, ROUND, NONE, BEVEL_FAST, MITER_FAST}) {
        const int cap = join == ROUND ? static_cast<int>(ROUND) : (join == MITER ? SQUARE : FLAT);
        cases.push_back({"open", open, false, stroke_with(14.0f, join, cap)});
        cases.push_back({"open, repeated points", open_repeats, false, stroke_with(14.0f, join, cap)});
        cases.push_back({"closed", closed, true, stroke_with(14.0f, join, FLAT)});
        cases.push_back({"closed, repeated points", closed_repeats, true, stroke_with(14.0f, join, FLAT)});
        // The line program's round join is sliced too coarsely for these turns.
        if (join == ROUND) continue;
        cases.push_back({"open, sharp", open_sharp, false, stroke_with(14.0f, join, cap)});
        cases.push_back({"open, sharp, repeated points", open_sharp_repeats, false, stroke_with(14.0f, join, cap)});
        cases.push_back({"closed, sharp", closed_sharp, true, stroke_with(14.0f, join, FLAT)});
        cases.push_back({"closed, sharp, repeated points", closed_sharp_repeats, true, stroke_with(14.0f, join, FLAT)});
    }
    return cases;
}

// The polyline that starts at `start` heading `heading` degrees (y down, so clockwise) and walks each leg in turn:
// a turn by its degrees, then its length straight on.
inline std::vector<glm::vec2> walk(glm::vec2 start, float heading, const std::vector<glm::vec2>& legs) {
    std::vector<glm::vec2> points = {start};
    for (glm::vec2 leg : legs) {
        heading += leg.x;
        const float radians = heading * 3.14159265f / 180.0f;
        points.push_back(points.back() + leg.y * glm::vec2(std::cos(radians), std::sin(radians)));
    }
    return points;
}

// Sharp turns beside segments of 1 to 3 pixels at weights up to 40: the short segment lies well inside the joins
// beside it, and the segments before and after it overlap across it. Open strips turn the same way on both sides of
// it, opposite ways, unevenly, or once before it ends the strip (a hook); the closed strip turns the same way twice.
// Last, two closed squares far smaller than their weight, at turns where the tessellator's rounding once showed.
inline std::vector<StrokeCase> short_segment_cases() {
    const std::vector<glm::vec2> squares[] = {{{102.093704f, 103.277412f},
                                               {96.7225876f, 102.093704f},
                                               {97.9062958f, 96.7225876f},
                                               {103.277412f, 97.9062958f}},
                                              {{102.426155f, 103.039536f},
                                               {96.9604645f, 102.426155f},
                                               {97.5738449f, 96.9604645f},
                                               {103.039536f, 97.5738449f}}};
    struct Turns {
        const char* name;
        float before, after;  // degrees; no turn after: the short segment ends the strip
    };
    const Turns open[] = {
        {"hairpin", 150, 150}, {"zigzag", 150, -150}, {"uneven", 170, 100}, {"hook", 150, 0}, {"hook back", -150, 0}};
    std::vector<StrokeCase> cases;
    for (int join : {BEVEL, MITER, ROUND, BEVEL_FAST, MITER_FAST}) {
        for (float weight : {22.0f, 30.0f, 40.0f}) {
            const StrokeState stroke = stroke_with(weight, join, FLAT);
            for (float length : {1.0f, 2.0f, 3.0f}) {
                for (const Turns& t : open) {
                    std::vector<glm::vec2> legs = {{0, 60}, {t.before, length}};
                    if (t.after != 0.0f) legs.emplace_back(t.after, 60);
                    cases.push_back({t.name, walk({40, 90}, 17, legs), false, stroke});
                }
                std::vector<glm::vec2> loop = walk({50, 110}, -15, {{0, 50}, {150, length}, {150, 50}});
                loop.emplace_back(50, 50);
                cases.push_back({"closed hairpin", loop, true, stroke});
            }
        }
        for (const std::vector<glm::vec2>& square : squares) {
            cases.push_back({"small square", square, true, stroke_with(22.0f, join, FLAT)});
        }
    }
    return cases;
}

}  // namespace ostrel
