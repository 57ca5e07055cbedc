// The GLU tessellator as an outside reference for polygon fills: plain triangles of one contour under the odd
// rule. Link GLU to use it.
#pragma once

#include <GL/glu.h>

#include <glm/glm.hpp>
#include <memory>
#include <vector>

// Feeds one contour to GLU and collects the triangles its callbacks report. The callbacks are
// static functions; they reach the object through the pointer given to `gluTessBeginPolygon`,
// which the _DATA callback kinds pass on. Each `tessellate` call clears the previous result, so
// the returned reference holds its triangles only until the next call.
class GluTessellator {
public:
    GluTessellator() : tess_(gluNewTess()) {
        gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(vertex));
        // An edge-flag callback makes GLU emit independent triangles only.
        gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(edge_flag));
        // GLU needs this callback to make a vertex where edges cross; without it a
        // self-intersecting contour ends in an error.
        gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(combine));
        // An area the contour winds around twice stays empty, like the middle of a five-pointed
        // star drawn in one stroke.
        gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess_, 0, 0, 1);
    }
    ~GluTessellator() { gluDeleteTess(tess_); }
    GluTessellator(const GluTessellator&) = delete;
    GluTessellator& operator=(const GluTessellator&) = delete;

    // Triangle corners, three per triangle.
    const std::vector<glm::vec2>& tessellate(const std::vector<glm::vec2>& contour) {
        triangles_.clear();
        created_.clear();
        coords_.clear();
        // All coordinates are stored before the first `gluTessVertex`, because GLU keeps pointers
        // into this vector and a later growth would leave them dangling.
        for (glm::vec2 p : contour) coords_.insert(coords_.end(), {p.x, p.y, 0.0});
        gluTessBeginPolygon(tess_, this);
        gluTessBeginContour(tess_);
        for (size_t i = 0; i < coords_.size(); i += 3) gluTessVertex(tess_, &coords_[i], &coords_[i]);
        gluTessEndContour(tess_);
        gluTessEndPolygon(tess_);
        return triangles_;
    }

private:
    static void GLAPIENTRY vertex(void* data, void* user) {
        // Contour points and combined vertices are both three doubles, so one cast serves both.
        const auto* p = static_cast<const GLdouble*>(data);
        static_cast<GluTessellator*>(user)->triangles_.emplace_back(p[0], p[1]);
    }
    static void GLAPIENTRY edge_flag(GLboolean, void*) {}
    static void GLAPIENTRY combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
        auto* self = static_cast<GluTessellator*>(user);
        // Each new vertex has its own allocation, so its address stays valid while `created_`
        // grows and GLU has yet to emit it.
        self->created_.emplace_back(new GLdouble[3]{coords[0], coords[1], coords[2]});
        *out = self->created_.back().get();
    }

    GLUtesselator* tess_;
    std::vector<GLdouble> coords_;
    std::vector<glm::vec2> triangles_;
    std::vector<std::unique_ptr<GLdouble[]>> created_;
};
