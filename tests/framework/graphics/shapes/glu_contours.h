// The GLU tessellator over several contours under the odd rule: the outside reference for fills and hit tests
// of shapes with holes and crossings. Link GLU to use it.
#pragma once

#include <GL/glu.h>

#include <glm/glm.hpp>
#include <memory>
#include <vector>

// Triangle corners, three per triangle, of the odd-winding fill of `contours`.
inline std::vector<glm::vec2> glu_fill(const std::vector<std::vector<glm::vec2>>& contours) {
    // Handed to the callbacks as the polygon's user data. `created` owns the vertices made at
    // crossings, each allocated on its own so that its address holds while the vector grows.
    struct State {
        std::vector<glm::vec2> triangles;
        std::vector<std::unique_ptr<GLdouble[]>> created;
    } state;
    static auto vertex = [](void* data, void* user) {
        const auto* p = static_cast<const GLdouble*>(data);
        static_cast<State*>(user)->triangles.emplace_back(p[0], p[1]);
    };
    // Does nothing, but registering it makes GLU emit separate triangles and no fans or strips, so
    // corners can be collected in threes.
    static auto edge_flag = [](GLboolean, void*) {};
    // GLU calls this where edges cross or points merge and needs a new vertex back; without it,
    // crossing contours cannot be tessellated.
    static auto combine = [](GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
        auto* s = static_cast<State*>(user);
        s->created.emplace_back(new GLdouble[3]{coords[0], coords[1], coords[2]});
        *out = s->created.back().get();
    };
    GLUtesselator* tess = gluNewTess();
    using Callback = void(GLAPIENTRY*)();
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(+vertex));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(+edge_flag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(+combine));
    // Odd winding numbers are filled: a contour inside another has winding 2 or 0 and becomes a
    // hole whichever way it runs.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0, 0, 1);
    std::vector<std::vector<GLdouble>> coords;
    for (const auto& contour : contours) {
        coords.emplace_back();
        for (glm::vec2 p : contour) coords.back().insert(coords.back().end(), {p.x, p.y, 0.0});
    }
    gluTessBeginPolygon(tess, &state);
    // GLU keeps the vertex pointers until the polygon ends, so all coordinates are copied before
    // the first is passed on.
    for (auto& c : coords) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < c.size(); i += 3) gluTessVertex(tess, &c[i], &c[i]);
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return state.triangles;
}

inline float triangle_list_area(const std::vector<glm::vec2>& corners) {
    float area = 0.0f;
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        const glm::vec2 u = corners[i + 1] - corners[i], v = corners[i + 2] - corners[i];
        // The absolute value lets triangles of either orientation add to the area.
        area += 0.5f * std::abs(u.x * v.y - u.y * v.x);
    }
    return area;
}

inline bool in_triangle_list(const std::vector<glm::vec2>& corners, glm::vec2 p) {
    auto side = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        const float d1 = side(corners[i], corners[i + 1], p), d2 = side(corners[i + 1], corners[i + 2], p),
                    d3 = side(corners[i + 2], corners[i], p);
        // A point on an edge gives 0, which is neither sign, so it counts as inside. Both
        // orientations are accepted.
        const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
        if (!(negative && positive)) return true;
    }
    return false;
}
