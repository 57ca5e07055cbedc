// Matrices, camera and projection: the model-matrix stack, the frame's default camera and perspective,
// camera blocks, the flush before a view change, and model, screen and world coordinates.
#include <cmath>
#include <iostream>

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"

namespace ostrel {

namespace {

constexpr float DEFAULT_FIELD_OF_VIEW = 1.0471976f;  // 60 degrees
// Has to stay half of the angle above: the default distance uses this value and the default
// projection uses the full one, and z = 0 maps one to one only while they agree.
constexpr float HALF_DEFAULT_FIELD_OF_VIEW = 0.5235988f;

bool all_finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) return false;
        }
    }
    return true;
}

// A matrix made from degenerate input (NaN or infinite entries) would poison every later shape: keep the
// previous one instead and say so once per operation.
bool refuse(bool degenerate, OnceFlag& once, const char* operation) {
    // The flag is consulted only for degenerate input, so good calls never use up the single
    // message.
    if (degenerate && once.first()) {
        warning("'", operation, "' :: degenerate input gives no usable matrix; keeping the previous one.");
    }
    return degenerate;
}

// Distance at which the default camera shows the plane z = 0 one to one.
float default_camera_distance(float height) { return (height / 2.0f) / std::tan(HALF_DEFAULT_FIELD_OF_VIEW); }

// Right-handed look-at.
glm::mat4 look_at(const glm::vec3& eye, const glm::vec3& center, const glm::vec3& up) {
    // An eye equal to the centre, or an up vector parallel to the view direction, normalises a
    // zero vector and fills the matrix with NaN. `camera` detects that with `all_finite`.
    glm::vec3 f = glm::normalize(center - eye);
    glm::vec3 s = glm::normalize(glm::cross(f, up));
    glm::vec3 u = glm::cross(s, f);
    glm::mat4 m(1.0f);
    // glm indexes columns first, so s, u and -f end up as the rows. That transposed basis is the
    // inverse of the camera's rotation.
    m[0] = glm::vec4(s.x, u.x, -f.x, 0.0f);
    m[1] = glm::vec4(s.y, u.y, -f.y, 0.0f);
    m[2] = glm::vec4(s.z, u.z, -f.z, 0.0f);
    // The dot products move the eye to the origin of view space.
    m[3] = glm::vec4(-glm::dot(s, eye), -glm::dot(u, eye), glm::dot(f, eye), 1.0f);
    return m;
}

// The projections negate their y scale so that y points down on the surface.
glm::mat4 frustum_matrix(float l, float r, float b, float t, float n, float f) {
    glm::mat4 p(0.0f);
    p[0][0] = 2.0f * n / (r - l);
    p[1][1] = -2.0f * n / (t - b);
    // The -1 copies the negated view z into w, so the later division shrinks things with distance.
    // Together with the term below, z = -n lands on depth -1 and z = -f on +1.
    p[2] = glm::vec4((r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1.0f);
    p[3][2] = -2.0f * f * n / (f - n);
    return p;
}

glm::mat4 ortho_matrix(float l, float r, float b, float t, float n, float f) {
    glm::mat4 p(0.0f);
    p[0][0] = 2.0f / (r - l);
    p[1][1] = -2.0f / (t - b);
    p[2][2] = -2.0f / (f - n);
    // The last entry keeps w at 1, so size does not change with distance.
    p[3] = glm::vec4(-(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.0f);
    return p;
}

// `fovy` is the vertical angle in radians; `aspect` (width over height) narrows only the x scale.
glm::mat4 perspective_matrix(float fovy, float aspect, float n, float f) {
    float k = std::tan(fovy / 2.0f);
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f / (aspect * k);
    p[1][1] = -1.0f / k;
    p[2][2] = -(f + n) / (f - n);
    p[2][3] = -1.0f;
    p[3][2] = -2.0f * f * n / (f - n);
    return p;
}

// One flag per operation for all graphics objects; `rotate_once` serves both the free-axis
// rotation and the three coordinate-axis ones.
OnceFlag rotate_once, camera_once, frustum_once, ortho_once, perspective_once;

// A rotation about a coordinate axis mixes only two columns: a' = a cos + b sin, b' = b cos - a sin.
void rotate_columns(glm::mat4& m, int a, int b, float angle) {
    if (refuse(!std::isfinite(angle), rotate_once, "rotate")) return;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The old column is copied because the next line overwrites it while the second column still
    // needs it. A quarter turn with a = 0 and b = 1 makes column 0 the old column 1, and column 1
    // the negated old column 0.
    const glm::vec4 column_a = m[a];
    m[a] = column_a * c + m[b] * s;
    m[b] = m[b] * c - column_a * s;
}

}  // namespace

// --- model matrix ---

void PGraphics::pushMatrix() {
    // Tested for equality before the push, so the warning comes with push 1025; the matrix is
    // still stored.
    if (matrix_stack.size() == STACK_DEPTH_WARNING) {
        OSTREL_ONCE(warning("'pushMatrix' :: ", STACK_DEPTH_WARNING, " matrices pushed and not popped."));
    }
    matrix_stack.push_back(model_matrix);
}

void PGraphics::popMatrix() {
    // A pop without a matching push leaves the model matrix as it is.
    if (matrix_stack.empty()) return;
    model_matrix = matrix_stack.back();
    matrix_stack.pop_back();
}

void PGraphics::resetMatrix() { model_matrix = glm::mat4(1.0f); }

void PGraphics::translate(float x, float y, float z) {
    // Multiplies on the right, so the offset follows the current axes: after scale(2),
    // translate(10, 0) moves the origin by 20. Only the last column changes.
    model_matrix[3] = model_matrix[0] * x + model_matrix[1] * y + model_matrix[2] * z + model_matrix[3];
}

void PGraphics::rotate(float angle, float x, float y, float z) {
    // A zero (or underflowing) axis has no direction to normalise.
    float length2 = x * x + y * y + z * z;
    // The negated comparison also rejects a NaN length, which a plain `length2 <= 0.0f` would let
    // through.
    if (refuse(!(length2 > 0.0f) || !std::isfinite(length2) || !std::isfinite(angle), rotate_once, "rotate")) return;
    glm::vec3 a = glm::vec3(x, y, z) / std::sqrt(length2);
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Axis-angle rotation: r0, r1 and r2 are the columns of the rotation matrix for the unit axis
    // a.
    glm::vec3 t = (1.0f - c) * a;
    glm::vec3 r0(c + t.x * a.x, t.x * a.y + s * a.z, t.x * a.z - s * a.y);
    glm::vec3 r1(t.y * a.x - s * a.z, c + t.y * a.y, t.y * a.z + s * a.x);
    glm::vec3 r2(t.z * a.x + s * a.y, t.z * a.y - s * a.x, c + t.z * a.z);
    // Every new column mixes all three old ones, hence the copies. Column 3 is untouched, so the
    // turn is about the current origin.
    glm::vec4 c0 = model_matrix[0], c1 = model_matrix[1], c2 = model_matrix[2];
    model_matrix[0] = c0 * r0.x + c1 * r0.y + c2 * r0.z;
    model_matrix[1] = c0 * r1.x + c1 * r1.y + c2 * r1.z;
    model_matrix[2] = c0 * r2.x + c1 * r2.y + c2 * r2.z;
}

void PGraphics::rotateX(float angle) { rotate_columns(model_matrix, 1, 2, angle); }

// The order 2, 0 keeps the cycle x, y, z, x; swapping the two would reverse the direction of
// rotation.
void PGraphics::rotateY(float angle) { rotate_columns(model_matrix, 2, 0, angle); }

void PGraphics::rotateZ(float angle) { rotate_columns(model_matrix, 0, 1, angle); }

void PGraphics::rotate(float angle) { rotateZ(angle); }

void PGraphics::scale(float s) { scale(s, s, s); }

void PGraphics::scale(float x, float y) { scale(x, y, 1.0f); }

void PGraphics::scale(float x, float y, float z) {
    // Column 3 is left out, so scaling is about the current origin and does not move it.
    model_matrix[0] *= x;
    model_matrix[1] *= y;
    model_matrix[2] *= z;
}

void PGraphics::printMatrix(const glm::mat4& m) {
    for (int r = 0; r < 4; ++r) {
        // Walks across the columns for a fixed r, so the output reads in the usual row layout.
        std::cout << m[0][r] << '\t' << m[1][r] << '\t' << m[2][r] << '\t' << m[3][r] << '\t' << '\n';
    }
    std::cout << '\n' << std::flush;
}

void PGraphics::printMatrix() { printMatrix(model_matrix); }

// --- frame matrices ---

void PGraphics::reset_mvp_matrices() {
    // Done explicitly because the calls below reset the model matrix only while the automatic
    // flush is enabled.
    resetMatrix();
    // Must come before the two calls below; inside an open camera block they would write to the
    // block's copies and leave the frame's matrices unchanged.
    in_camera = false;
    perspective(DEFAULT_FIELD_OF_VIEW, width / height, 0.1f, default_far_plane);
    camera();
}

void PGraphics::restore_mvp_matrices() {}

// --- camera ---

void PGraphics::camera() {
    auto_flush_on_matrix_change();
    float d = default_camera_distance(height);
    // Looks straight at the centre of the surface. For 800 × 600 the eye is at (400, 300) and
    // about 519.6 in front of z = 0.
    camera(width / 2.0f, height / 2.0f, d, width / 2.0f, height / 2.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

void PGraphics::camera(float eye_x, float eye_y, float eye_z, float center_x, float center_y, float center_z,
                       float up_x, float up_y, float up_z) {
    glm::mat4 m = look_at({eye_x, eye_y, eye_z}, {center_x, center_y, center_z}, {up_x, up_y, up_z});
    if (refuse(!all_finite(m), camera_once, "camera")) return;
    // Inside a camera block the matrix is only stored; it takes effect, with the flush, in
    // `endCamera`.
    if (in_camera) {
        camera_view_matrix = m;
        return;
    }
    update_view_matrix(m);
}

void PGraphics::beginCamera() {
    in_camera = true;
    // Starting from the current matrices lets a block change just one of them: `endCamera` writes
    // both back. A second `beginCamera` starts over and drops what the block had set.
    camera_view_matrix = view_matrix;
    camera_projection_matrix = projection_matrix;
}

void PGraphics::endCamera() {
    if (!in_camera) return;
    // While the automatic flush is enabled, each update also resets the model matrix, so
    // transformations made inside the block do not survive it.
    update_view_matrix(camera_view_matrix);
    update_projection_matrix(camera_projection_matrix);
    in_camera = false;
}

void PGraphics::printCamera() { printMatrix(in_camera ? camera_view_matrix : view_matrix); }

void PGraphics::printProjection() { printMatrix(in_camera ? camera_projection_matrix : projection_matrix); }

// --- projection ---

void PGraphics::frustum(float left, float right, float bottom, float top, float near, float far) {
    glm::mat4 p = frustum_matrix(left, right, bottom, top, near, far);
    // Equal left and right, bottom and top, or near and far divide by zero and are refused here,
    // before either destination is touched.
    if (refuse(!all_finite(p), frustum_once, "frustum")) return;
    if (in_camera) {
        camera_projection_matrix = p;
        return;
    }
    update_projection_matrix(p);
}

// Centred on the view axis to suit the default camera. That camera stands about 0.866 × height
// from z = 0, so the plane lies inside the far limit of one height.
void PGraphics::ortho() { ortho(-width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, -height, height); }

void PGraphics::ortho(float left, float right, float bottom, float top, float near, float far) {
    glm::mat4 p = ortho_matrix(left, right, bottom, top, near, far);
    if (refuse(!all_finite(p), ortho_once, "ortho")) return;
    if (in_camera) {
        camera_projection_matrix = p;
        return;
    }
    update_projection_matrix(p);
}

void PGraphics::perspective() {
    float d = default_camera_distance(height);
    // The depth range follows the surface: a height of 600 gives about 52 to 5196, unlike the
    // fixed near plane of `reset_mvp_matrices`.
    perspective(DEFAULT_FIELD_OF_VIEW, width / height, d / 10.0f, d * 10.0f);
}

void PGraphics::perspective(float fovy, float aspect, float near, float far) {
    glm::mat4 p = perspective_matrix(fovy, aspect, near, far);
    // An infinite aspect (a surface of height 0) gives a finite matrix that flattens everything.
    bool degenerate = !std::isfinite(aspect) || aspect == 0.0f || !all_finite(p);
    // A zero `fovy` or equal near and far planes are caught by the finite test.
    if (refuse(degenerate, perspective_once, "perspective")) return;
    if (in_camera) {
        camera_projection_matrix = p;
        return;
    }
    update_projection_matrix(p);
}

// --- explicit updates ---

void PGraphics::auto_flush_on_matrix_change() {
    if (!auto_flush_on_matrix_change_enabled) return;
    // Shapes already submitted belong to the old view and projection, so they are drawn before the
    // caller replaces either. Model transformations must therefore follow a camera or projection
    // change, not precede it.
    flush();
    resetMatrix();
}

void PGraphics::update_view_matrix(const glm::mat4& m) {
    // Has to precede the assignment, or pending shapes would be drawn with the new view.
    auto_flush_on_matrix_change();
    view_matrix = m;
}

void PGraphics::update_projection_matrix(const glm::mat4& m) {
    auto_flush_on_matrix_change();
    projection_matrix = m;
}

// --- coordinate conversions ---

float PGraphics::modelX(float x, float y, float z) { return (model_matrix * glm::vec4(x, y, z, 1.0f)).x; }

float PGraphics::modelY(float x, float y, float z) { return (model_matrix * glm::vec4(x, y, z, 1.0f)).y; }

float PGraphics::modelZ(float x, float y, float z) { return (model_matrix * glm::vec4(x, y, z, 1.0f)).z; }

// Applies the model matrix alone, in place; the w of 1 lets its translation count.
void PGraphics::to_world_space(glm::vec3& p) const { p = glm::vec3(model_matrix * glm::vec4(p, 1.0f)); }

void PGraphics::to_screen_space(glm::vec3& p) const {
    glm::vec4 clip = projection_matrix * view_matrix * model_matrix * glm::vec4(p, 1.0f);
    // A point in the eye's plane has w = 0: it keeps its undivided coordinates.
    glm::vec3 n = clip.w != 0.0f ? glm::vec3(clip) / clip.w : glm::vec3(clip);
    // Maps -1 to 1 onto the logical width: 0.5 on a surface 800 wide gives 600.
    p.x = (n.x * 0.5f + 0.5f) * width;
    // Normalised y points up and surface y points down, hence the inversion: 0.5 at height 600
    // gives 150.
    p.y = (1.0f - (n.y * 0.5f + 0.5f)) * height;
    // Depth stays normalised and is not scaled to pixels, so `screenZ` returns it in that form.
    p.z = n.z;
}

float PGraphics::screenX(float x, float y, float z) {
    glm::vec3 p(x, y, z);
    to_screen_space(p);
    return p.x;
}

float PGraphics::screenY(float x, float y, float z) {
    glm::vec3 p(x, y, z);
    to_screen_space(p);
    return p.y;
}

float PGraphics::screenZ(float x, float y, float z) {
    glm::vec3 p(x, y, z);
    to_screen_space(p);
    return p.z;
}

glm::vec2 PGraphics::project_to_screen(const glm::vec4& p) const {
    // Unlike `to_screen_space`, the model matrix is left out: p must already be in world space.
    glm::vec4 clip = projection_matrix * view_matrix * p;
    // Guarded like `to_screen_space`: w = 0 would give infinite or NaN screen positions.
    float w = clip.w != 0.0f ? clip.w : 1.0f;
    return glm::vec2(width * (clip.x / w + 1.0f) * 0.5f, height * (1.0f - clip.y / w) * 0.5f);
}

}  // namespace ostrel
