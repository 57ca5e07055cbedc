// Matrices, camera and projection against GLU and glm: the model-matrix operations, the look-at and
// projection matrices, screen and model coordinates, camera blocks with their flushes, degenerate input.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "framework/graphics/pgraphics.h"
#include "tests/support/fresh_process.h"
#include "tests/support/recording_graphics.h"
#include "tests/support/warning_capture.h"

// GLU builds its look-at and perspective matrices and multiplies them onto OpenGL's current matrix. These
// definitions take the place of OpenGL's for this program (the executable's symbols come first), so GLU's
// matrices can be read without a context: they multiply onto `gl_current`.
namespace {
// Stands in for OpenGL's current matrix and is shared by all the definitions below. GLU multiplies
// onto it and never clears it, so a helper must set it to the identity before each GLU call, or
// the last result leaks into the next.
glm::dmat4 gl_current(1.0);
}  // namespace

extern "C" {
// OpenGL passes the 16 numbers column by column, and glm indexes by column first, so m[i] goes to
// column i / 4, row i % 4. For example m[14] lands in [3][2], the z translation.
void glMultMatrixd(const GLdouble* m) {
    glm::dmat4 other;
    for (int i = 0; i < 16; ++i) other[i / 4][i % 4] = m[i];
    // The new matrix goes on the right, as in OpenGL. Swapping the factors would apply GLU's
    // rotation and its translation by the eye in the wrong order.
    gl_current = gl_current * other;
}
// GLU may call either the float or the double entry point, so both must be defined here; otherwise
// a call would reach the real OpenGL function, which needs a context.
void glMultMatrixf(const GLfloat* m) {
    glm::dmat4 other;
    for (int i = 0; i < 16; ++i) other[i / 4][i % 4] = m[i];
    gl_current = gl_current * other;
}
// glm::translate also multiplies on the right, which keeps this consistent with glMultMatrixd.
void glTranslated(GLdouble x, GLdouble y, GLdouble z) { gl_current = glm::translate(gl_current, glm::dvec3(x, y, z)); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { glTranslated(x, y, z); }
}

namespace {

using kelvane_test::in_a_fresh_process;

using namespace ostrel;
using kelvane_test::RecordingGraphics;

constexpr float PI = std::numbers::pi_v<float>;

// Returns GLU's matrix in double precision, so the rounding error in a comparison comes mainly
// from the float matrix under test.
glm::dmat4 glu_look_at(glm::dvec3 eye, glm::dvec3 centre, glm::dvec3 up) {
    gl_current = glm::dmat4(1.0);
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
    return gl_current;
}

// GLU's perspective with its y scale negated (y points down on the surface).
glm::dmat4 glu_perspective_y_down(double fovy_degrees, double aspect, double near, double far) {
    gl_current = glm::dmat4(1.0);
    gluPerspective(fovy_degrees, aspect, near, far);
    glm::dmat4 m = gl_current;
    // Negates the whole of row 1, which equals multiplying by a y flip from the left. In a
    // symmetric perspective matrix the only entry of that row that is not 0 is [1][1].
    for (int c = 0; c < 4; ++c) m[c][1] = -m[c][1];
    return m;
}

// Negates the scale entry alone, not the whole row as above. The off-centre terms keep their sign:
// for bottom -2 and top 7 a frustum's [2][1] stays 5/9 and an orthographic [3][1] stays -5/9.
glm::mat4 y_scale_negated(glm::mat4 m) {
    m[1][1] = -m[1][1];
    return m;
}

// Equal within 1e-4, relative to the size of the entry.
template <typename A, typename B>
void expect_matrix(const A& actual, const B& expected) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double e = expected[c][r];
            // Entries of size 1 or less get the plain 1e-4, so an expected 0 still has some room;
            // an entry of 415.7 may be off by about 0.04.
            EXPECT_NEAR(actual[c][r], e, 1e-4 * std::max(1.0, std::abs(e))) << "[" << c << "][" << r << "]";
        }
    }
}

// --- look-at and projections ---

struct LookAtCase {
    glm::vec3 eye, centre, up;
};

class LookAt : public testing::TestWithParam<LookAtCase> {};

// glu_look_at() resets the shared matrix itself, so the cases can run in any order.
TEST_P(LookAt, CameraEqualsGluLookAt) {
    RecordingGraphics g(640, 480);
    const LookAtCase& c = GetParam();
    g.camera(c.eye.x, c.eye.y, c.eye.z, c.centre.x, c.centre.y, c.centre.z, c.up.x, c.up.y, c.up.z);
    expect_matrix(g.view_matrix, glu_look_at(c.eye, c.centre, c.up));
}

// The first eye stands 240 / tan(30 degrees) = 415.7 in front of the middle of a 640 x 480
// surface. In the second and third cases up is not perpendicular to the view direction, so
// camera() has to straighten it.
INSTANTIATE_TEST_SUITE_P(Cases, LookAt,
                         testing::Values(LookAtCase{{320, 240, 415.7f}, {320, 240, 0}, {0, 1, 0}},
                                         LookAtCase{{0, 0, 5}, {1, 2, -3}, {0, 1, 0}},
                                         LookAtCase{{-100, 50, 20}, {30, -40, 0}, {0.2f, 0.3f, 1}},
                                         LookAtCase{{3, -7, 1}, {3, 7, 1}, {0, 0, -1}}));

struct PerspectiveCase {
    float fovy, aspect, near, far;
};

class Perspective : public testing::TestWithParam<PerspectiveCase> {};

// perspective() takes its field of view in radians and GLU in degrees, hence the conversion in the
// expected value.
TEST_P(Perspective, EqualsGluPerspectiveWithYDown) {
    RecordingGraphics g(640, 480);
    const PerspectiveCase& c = GetParam();
    g.perspective(c.fovy, c.aspect, c.near, c.far);
    expect_matrix(g.projection_matrix,
                  glu_perspective_y_down(c.fovy * 180.0 / std::numbers::pi, c.aspect, c.near, c.far));
}

// The last case has a negative near plane: such a value is used as it stands, and only degenerate
// input, such as near equal to far, is refused.
INSTANTIATE_TEST_SUITE_P(Cases, Perspective,
                         testing::Values(PerspectiveCase{PI / 3, 16.0f / 9.0f, 0.1f, 10000},
                                         PerspectiveCase{0.5f, 0.75f, 1, 50}, PerspectiveCase{2.5f, 3, 10, 11},
                                         PerspectiveCase{PI / 3, 1, -2, 8}));

struct BoxCase {
    float l, r, b, t, n, f;
};

class FrustumAndOrtho : public testing::TestWithParam<BoxCase> {};

// Both calls go to the same object, so the second check also shows that ortho() replaces the
// frustum's matrix instead of multiplying onto it.
TEST_P(FrustumAndOrtho, EqualGlmWithTheYScaleNegated) {
    RecordingGraphics g(640, 480);
    const BoxCase& c = GetParam();
    g.frustum(c.l, c.r, c.b, c.t, c.n, c.f);
    expect_matrix(g.projection_matrix, y_scale_negated(glm::frustumRH_NO(c.l, c.r, c.b, c.t, c.n, c.f)));
    g.ortho(c.l, c.r, c.b, c.t, c.n, c.f);
    expect_matrix(g.projection_matrix, y_scale_negated(glm::orthoRH_NO(c.l, c.r, c.b, c.t, c.n, c.f)));
}

// The third box has bottom 40 above top 20, and flipped bounds must pass through. Its frustum y
// scale is 2 * 2 / (20 - 40) = -0.2, which becomes 0.2 after the negation.
INSTANTIATE_TEST_SUITE_P(Cases, FrustumAndOrtho,
                         testing::Values(BoxCase{-1, 1, -1, 1, 1, 100}, BoxCase{-3, 5, -2, 7, 0.5f, 20},
                                         BoxCase{10, 30, 40, 20, 2, 3}, BoxCase{-400, 400, -300, 300, -600, 600}));

TEST(FrameMatrices, FrameStartAndDefaultsMatchGlu) {
    RecordingGraphics g(1920, 1080);
    // The distance at which a field of view of 60 degrees spans exactly the surface's height: 540
    // / tan(30 degrees) = 935.307.
    const double d = 540.0 / std::tan(std::numbers::pi / 6.0);
    EXPECT_EQ(g.model_matrix, glm::mat4(1.0f));
    expect_matrix(g.projection_matrix, glu_perspective_y_down(60, 1920.0 / 1080.0, 0.1, 10000));
    expect_matrix(g.view_matrix, glu_look_at({960, 540, d}, {960, 540, 0}, {0, 1, 0}));

    // Without arguments the planes follow the eye distance, d / 10 = 93.53 and d * 10 = 9353.07,
    // and so differ from the 0.1 and 10000 that the frame starts with.
    g.perspective();
    expect_matrix(g.projection_matrix, glu_perspective_y_down(60, 1920.0 / 1080.0, d / 10, d * 10));
    EXPECT_NEAR(d / 10, 93.5307, 1e-3);

    RecordingGraphics small(800, 600);
    // The default box is centred on the origin: half the width and half the height to each side,
    // here 400 and 300, with a depth from -600 to 600.
    small.ortho();
    expect_matrix(small.projection_matrix,
                  y_scale_negated(glm::orthoRH_NO(-400.f, 400.f, -300.f, 300.f, -600.f, 600.f)));
}

// --- screen and model coordinates ---

TEST(ScreenCoordinates, DefaultFrameMapsThePlaneZZeroPixelForPixel) {
    RecordingGraphics g(1920, 1080);
    // The points include some off the surface, such as x = 2500 and y = -40: the mapping must
    // extend past the edges without clamping.
    for (float x : {0.0f, 1.0f, 333.5f, 960.0f, 1919.0f, 2500.0f}) {
        for (float y : {0.0f, 17.25f, 540.0f, 1079.0f, -40.0f}) {
            EXPECT_NEAR(g.screenX(x, y), x, 1e-4f * std::max(1.0f, std::abs(x)));
            EXPECT_NEAR(g.screenY(x, y), y, 1e-4f * std::max(1.0f, std::abs(y)));
        }
    }
    const glm::vec2 centre = g.project_to_screen(glm::vec4(960, 540, 0, 1));
    EXPECT_NEAR(centre.x, 960.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 540.0f, 1e-3f);
}

// The camera is tilted and the model matrix rotated and scaled unevenly, so a mix-up in the order
// of projection, view and model would show in the results.
TEST(ScreenCoordinates, ScreenXYZEqualGluProjectUnderAnyCameraAndModel) {
    RecordingGraphics g(800, 600);
    g.camera(100, -50, 700, 420, 310, -20, 0.1f, 1, 0.05f);
    g.perspective(0.9f, 800.0f / 600.0f, 5, 5000);
    g.translate(30, 40, -10);
    g.rotate(0.7f, 0.3f, 1, 0.2f);
    g.scale(1.5f, 0.5f, 2);

    // gluProject() takes view and model as one matrix. The view stands on the left, so that the
    // model matrix acts on a point first.
    const glm::dmat4 modelview = glm::dmat4(g.view_matrix) * glm::dmat4(g.model_matrix);
    const glm::dmat4 projection(g.projection_matrix);
    const GLint viewport[4] = {0, 0, 800, 600};
    for (float x : {-50.0f, 0.0f, 120.0f, 400.0f}) {
        for (float y : {-30.0f, 0.0f, 250.0f}) {
            for (float z : {-80.0f, 0.0f, 35.0f}) {
                GLdouble wx, wy, wz;
                // An assertion, because gluProject() leaves the three outputs unset when it fails,
                // and the lines below read them.
                ASSERT_EQ(gluProject(x, y, z, &modelview[0][0], &projection[0][0], viewport, &wx, &wy, &wz), GL_TRUE);
                // GLU counts window y upwards from the bottom edge and depth from 0 to 1. The
                // screen functions count y downwards and depth from -1 to 1, so wy = 600 becomes 0
                // and wz = 0.5 becomes 0.
                const double sx = wx, sy = 600.0 - wy, sz = 2.0 * wz - 1.0;
                EXPECT_NEAR(g.screenX(x, y, z), sx, 1e-4 * std::max(1.0, std::abs(sx)));
                EXPECT_NEAR(g.screenY(x, y, z), sy, 1e-4 * std::max(1.0, std::abs(sy)));
                EXPECT_NEAR(g.screenZ(x, y, z), sz, 1e-4);
            }
        }
    }
}

TEST(ScreenCoordinates, APointInTheEyePlaneStaysFinite) {
    RecordingGraphics g(400, 300);
    // The default eye distance for height 300, about 259.8. A point with this z has no depth in
    // front of the eye, so a plain division by w would give infinity or NaN.
    const float d = 150.0f / std::tan(PI / 6);
    // On the eye's own plane clip w is 0.
    EXPECT_TRUE(std::isfinite(g.screenX(10, 20, d)));
    EXPECT_TRUE(std::isfinite(g.screenY(10, 20, d)));
    const glm::vec2 p = g.project_to_screen(glm::vec4(10, 20, d, 1));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(ModelMatrix, OperationsComposeAsGlmDoes) {
    RecordingGraphics g(100, 100);
    g.translate(10, 20);
    EXPECT_FLOAT_EQ(g.modelX(1, 2, 0), 11);
    EXPECT_FLOAT_EQ(g.modelY(1, 2, 0), 22);
    g.resetMatrix();
    // One argument scales all three axes, so z goes from 3 to 6, while the form with two arguments
    // below leaves z at 3.
    g.scale(2);
    EXPECT_FLOAT_EQ(g.modelX(1, 2, 3), 2);
    EXPECT_FLOAT_EQ(g.modelZ(1, 2, 3), 6);
    g.resetMatrix();
    g.scale(2, 3);
    EXPECT_FLOAT_EQ(g.modelZ(1, 2, 3), 3);
    g.resetMatrix();
    // A quarter turn must take the x axis onto the y axis; this fixes the direction of rotation.
    g.rotateZ(PI / 2);
    EXPECT_NEAR(g.modelX(1, 0, 0), 0, 1e-6f);
    EXPECT_NEAR(g.modelY(1, 0, 0), 1, 1e-6f);

    g.resetMatrix();
    glm::mat4 expected(1.0f);
    // The same steps go to the object and to a glm matrix side by side. Since each one multiplies
    // on the right, a single operation applied from the left would spoil the final product. The
    // axis (1, 2, 3) is not of unit length, which glm::rotate normalises.
    g.translate(5, -3, 2);
    expected = glm::translate(expected, glm::vec3(5, -3, 2));
    g.rotate(0.4f, 1, 2, 3);
    expected = glm::rotate(expected, 0.4f, glm::vec3(1, 2, 3));
    g.rotateX(-1.1f);
    expected = glm::rotate(expected, -1.1f, glm::vec3(1, 0, 0));
    g.rotateY(2.0f);
    expected = glm::rotate(expected, 2.0f, glm::vec3(0, 1, 0));
    g.scale(0.5f, 4, -1);
    expected = glm::scale(expected, glm::vec3(0.5f, 4, -1));
    g.translate(7, 8, 9);
    expected = glm::translate(expected, glm::vec3(7, 8, 9));
    expect_matrix(g.model_matrix, expected);

    glm::vec3 world(1, 2, 3);
    // The vector is changed in place and must end up where modelX() and modelZ() put the same
    // point.
    g.to_world_space(world);
    EXPECT_NEAR(world.x, g.modelX(1, 2, 3), 1e-5f);
    EXPECT_NEAR(world.z, g.modelZ(1, 2, 3), 1e-5f);

    RecordingGraphics h(100, 100);
    g.resetMatrix();
    g.rotate(0.3f);
    h.rotateZ(0.3f);
    // Exact equality, not a tolerance: rotate() with one angle has to give the very same matrix as
    // rotateZ().
    EXPECT_EQ(g.model_matrix, h.model_matrix);
}

TEST(ModelMatrix, StackRestoresAndAnEmptyPopChangesNothing) {
    RecordingGraphics g(100, 100);
    g.translate(1, 2);
    // A matrix other than the identity, so that a pop from the empty stack that reset the matrix
    // would be noticed.
    const glm::mat4 before = g.model_matrix;
    g.pushMatrix();
    g.translate(10, 20);
    g.popMatrix();
    EXPECT_EQ(g.model_matrix, before);
    testing::internal::CaptureStdout();
    g.popMatrix();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g.model_matrix, before);
}

TEST(ModelMatrix, PrintMatrixWritesRowsWithATabAfterEachNumber) {
    RecordingGraphics g(100, 100);
    g.translate(2.5f, -3);
    testing::internal::CaptureStdout();
    g.printMatrix();
    // glm stores columns but the output runs by rows, so the translation 2.5, -3, 0 appears at the
    // ends of the lines. A blank line closes the matrix.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1\t0\t0\t2.5\t\n0\t1\t0\t-3\t\n0\t0\t1\t0\t\n0\t0\t0\t1\t\n\n");
}

// --- camera blocks and the flush before a view change ---

TEST(CameraBlock, ViewChangesOutsideABlockFlushAndResetTheModelMatrix) {
    RecordingGraphics g(100, 100);
    g.translate(5, 5);
    g.camera(0, 0, 10, 0, 0, 0, 0, 1, 0);
    // translate() adds no flush of its own: the count of 1 comes from camera(). Shapes recorded
    // under the old view have to go out before it changes.
    EXPECT_EQ(g.flush_count, 1);
    EXPECT_EQ(g.model_matrix, glm::mat4(1.0f));
    g.translate(5, 5);
    g.frustum(-1, 1, -1, 1, 1, 10);
    g.ortho(-1, 1, -1, 1, 1, 10);
    g.perspective(1, 1, 1, 10);
    // One flush for each of the three projection calls: 1 + 3 = 4.
    EXPECT_EQ(g.flush_count, 4);
    EXPECT_EQ(g.model_matrix, glm::mat4(1.0f));
    // camera() flushes itself and again through the view it sets.
    g.camera();
    EXPECT_EQ(g.flush_count, 6);

    // With the switch off, a view change neither flushes nor resets the model matrix, so the
    // translation by (5, 5) survives camera().
    g.auto_flush_on_matrix_change_enabled = false;
    g.translate(5, 5);
    g.camera(0, 0, 10, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(g.flush_count, 6);
    EXPECT_EQ(g.model_matrix, glm::translate(glm::mat4(1.0f), glm::vec3(5, 5, 0)));
}

TEST(CameraBlock, InsideABlockOnlyTheBlockMatricesChangeUntilEndCamera) {
    RecordingGraphics g(100, 100);
    const glm::mat4 view = g.view_matrix, projection = g.projection_matrix;
    g.beginCamera();
    g.camera(0, 0, 10, 0, 0, 0, 0, 1, 0);
    g.perspective(1, 1, 1, 10);
    // Inside a block the calls write to the block's own matrices. The active view and projection
    // stay as they were, and with nothing changed for drawing there is nothing to flush.
    EXPECT_EQ(g.view_matrix, view);
    EXPECT_EQ(g.projection_matrix, projection);
    EXPECT_EQ(g.flush_count, 0);
    const glm::mat4 block_view = g.camera_view_matrix;
    expect_matrix(block_view, glu_look_at({0, 0, 10}, {0, 0, 0}, {0, 1, 0}));

    // printCamera() must print the block's view matrix here, not the active one, so its output is
    // compared with that of printMatrix() for the saved block view.
    testing::internal::CaptureStdout();
    g.printCamera();
    const std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    g.printMatrix(block_view);
    EXPECT_EQ(printed, testing::internal::GetCapturedStdout());

    // Gives endCamera() a model matrix to reset; without this line the identity check below would
    // pass by itself.
    g.translate(3, 3);
    g.endCamera();
    EXPECT_EQ(g.view_matrix, block_view);
    // The block's field of view was 1 radian, which is 180 / pi degrees for GLU.
    expect_matrix(g.projection_matrix, glu_perspective_y_down(180.0 / std::numbers::pi, 1, 1, 10));
    EXPECT_EQ(g.flush_count, 2);
    EXPECT_EQ(g.model_matrix, glm::mat4(1.0f));
    EXPECT_FALSE(g.in_camera);
    // A second endCamera() has no block to end and must do nothing, so the flush count stays at 2.
    g.endCamera();
    EXPECT_EQ(g.flush_count, 2);

    // The frame start ends a block without installing it.
    g.beginCamera();
    g.camera(5, 5, 5, 0, 0, 0, 0, 1, 0);
    g.reset_mvp_matrices();
    EXPECT_FALSE(g.in_camera);
    // The default view for a 100 x 100 surface, with the eye at z = 50 / tan(30 degrees) = 86.6,
    // and not the (5, 5, 5) set in the block.
    expect_matrix(g.view_matrix, glu_look_at({50, 50, 50.0 / std::tan(std::numbers::pi / 6)}, {50, 50, 0}, {0, 1, 0}));
}

// --- degenerate input ---

class DegenerateInput : public WarningCapture {};

TEST_F(DegenerateInput, KeepsThePreviousMatricesWithOneWarningPerOperation) {
    // Warnings come once per operation and process, so the exact count at the end needs a process
    // in which none of them has been given yet.
    in_a_fresh_process([&] {
        constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
        struct Case {
            const char* name;
            std::function<void(PGraphics&)> call;
        };
        // The underflowing axis is not zero itself, but 1e-30 squared is too small for a float, so
        // its computed length is 0. The 13 cases cover five operations, and later failures of an
        // operation stay silent.
        const std::vector<Case> cases = {
            {"zero axis", [](PGraphics& g) { g.rotate(1.0f, 0, 0, 0); }},
            {"underflowing axis", [](PGraphics& g) { g.rotate(1.0f, 1e-30f, 0, 0); }},
            {"NaN angle", [](PGraphics& g) { g.rotateX(NaN); }},
            {"eye at the centre", [](PGraphics& g) { g.camera(1, 2, 3, 1, 2, 3, 0, 1, 0); }},
            {"up along the view", [](PGraphics& g) { g.camera(0, 0, 5, 0, 0, 0, 0, 0, 1); }},
            {"zero aspect", [](PGraphics& g) { g.perspective(1, 0, 1, 10); }},
            {"infinite aspect", [](PGraphics& g) { g.perspective(1, std::numeric_limits<float>::infinity(), 1, 10); }},
            {"zero field of view", [](PGraphics& g) { g.perspective(0, 1, 1, 10); }},
            {"perspective near = far", [](PGraphics& g) { g.perspective(1, 1, 4, 4); }},
            {"frustum left = right", [](PGraphics& g) { g.frustum(2, 2, -1, 1, 1, 10); }},
            {"frustum near = far", [](PGraphics& g) { g.frustum(-1, 1, -1, 1, 3, 3); }},
            {"ortho bottom = top", [](PGraphics& g) { g.ortho(-1, 1, 4, 4, 1, 10); }},
            {"ortho near = far", [](PGraphics& g) { g.ortho(-1, 1, -1, 1, 0, 0); }},
        };
        RecordingGraphics g(320, 200);
        // Moves the model matrix off the identity, so that a refused call that still reset it
        // would be caught.
        g.translate(1, 2, 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const glm::mat4 model = g.model_matrix, view = g.view_matrix, projection = g.projection_matrix;
            c.call(g);
            EXPECT_EQ(g.model_matrix, model);
            EXPECT_EQ(g.view_matrix, view);
            EXPECT_EQ(g.projection_matrix, projection);
            // No flush either: a refused call has to be turned down before it touches the pending
            // shapes or the matrices.
            EXPECT_EQ(g.flush_count, 0);
        }
        // Inside a camera block the block's matrices are kept the same way.
        g.beginCamera();
        const glm::mat4 block_view = g.camera_view_matrix;
        g.camera(1, 1, 1, 1, 1, 1, 0, 1, 0);
        EXPECT_EQ(g.camera_view_matrix, block_view);
        g.endCamera();

        // A surface of height 0: the frame's default camera and perspective are refused, not stored as NaN.
        RecordingGraphics flat(320, 0);
        // With height 0 the default eye distance is 0, which puts the eye at the centre. The
        // aspect ratio would divide by 0, and ortho() would get bottom equal to top.
        flat.perspective();
        flat.ortho();
        flat.camera();
        for (const glm::mat4* m : {&flat.view_matrix, &flat.projection_matrix}) {
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite((*m)[c][r]));
            }
        }
        // One each for rotate, camera, perspective, frustum and ortho. The failures in the camera
        // block and on the flat surface add none.
        EXPECT_EQ(warnings.size(), 5u);
        for (const char* op : {"'rotate' ::", "'camera' ::", "'perspective' ::", "'frustum' ::", "'ortho' ::"}) {
            EXPECT_TRUE(warned(op)) << op;
        }
    });
}

}  // namespace
