// The sketch's drawing functions: a null test of `g` and one call of the graphics' operation.
#include "framework/graphics/drawing_functions.h"

#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"

namespace ostrel {

// --- colour, style and modes ---

void colorMode(ColorMode mode, float range) {
    // `g` is read anew on each call, so a mode set here belongs to the graphics object current at
    // that moment. With no graphics the setting is dropped, not stored for later.
    if (g != nullptr) g->colorMode(mode, range);
}
void colorMode(ColorMode mode, float range1, float range2, float range3) {
    if (g != nullptr) g->colorMode(mode, range1, range2, range3);
}
void colorMode(ColorMode mode, float range1, float range2, float range3, float range_alpha) {
    if (g != nullptr) g->colorMode(mode, range1, range2, range3, range_alpha);
}

void background(float gray) {
    if (g != nullptr) g->background(gray);
}
// An int is a gray level, like a float. The exact match is needed: without it `background(0)`
// would be ambiguous between float, double, unsigned int and the image pointer, which are all
// equally ranked conversions.
void background(int gray) { background(static_cast<float>(gray)); }
// Unsuffixed literals such as 0.5 are doubles. Without this overload the conversions to float, int
// and unsigned int would tie and the call would not compile.
void background(double gray) { background(static_cast<float>(gray)); }
void background(float gray, float alpha) {
    if (g != nullptr) g->background(gray, alpha);
}
void background(float c1, float c2, float c3) {
    if (g != nullptr) g->background(c1, c2, c3);
}
void background(float c1, float c2, float c3, float alpha) {
    if (g != nullptr) g->background(c1, c2, c3, alpha);
}
// Only `g` is tested; the image pointer is passed on as it is, null included.
void background(PImage* img) {
    if (g != nullptr) g->background(img);
}
// The argument's type alone picks colour over gray: 255 is a gray level, 255u a packed colour. A
// hex literal follows the same rule: 0xFF102030 does not fit a 32-bit int and so is unsigned,
// while 0x102030 is an int and ends up as gray.
void background(unsigned int color) { background_color(color); }
void background_color(unsigned int color) {
    if (g != nullptr) g->background_color(color);
}
void background_f(float gray) {
    if (g != nullptr) g->background_f(gray);
}
// The green parameter is `g_` because a parameter named `g` would hide the graphics pointer that
// the body tests and calls. The other colour and light functions do the same.
void background_f(float r, float g_, float b, float a) {
    if (g != nullptr) g->background_f(r, g_, b, a);
}

void fill(float gray) {
    if (g != nullptr) g->fill(gray);
}
// Converts and calls the float overload, which holds the null test. It must stay a separate exact
// match, or an int argument would tie between float, double and unsigned int.
void fill(int gray) { fill(static_cast<float>(gray)); }
void fill(double gray) { fill(static_cast<float>(gray)); }
void fill(float gray, float alpha) {
    if (g != nullptr) g->fill(gray, alpha);
}
void fill(float c1, float c2, float c3) {
    if (g != nullptr) g->fill(c1, c2, c3);
}
void fill(float c1, float c2, float c3, float alpha) {
    if (g != nullptr) g->fill(c1, c2, c3, alpha);
}
// Unsigned means packed colour here as well, so a gray level held in an unsigned variable has to
// be cast to int or float first.
void fill(unsigned int color) { fill_color(color); }
void fill_color(unsigned int color) {
    if (g != nullptr) g->fill_color(color);
}
void fill_f(float r, float g_, float b, float a) {
    if (g != nullptr) g->fill_f(r, g_, b, a);
}
void fill_f(float gray, float alpha) {
    if (g != nullptr) g->fill_f(gray, alpha);
}
// Supplies the alpha of 1 here and goes through the two-argument form, whereas the one-argument
// `background_f` leaves that to the graphics.
void fill_f(float gray) { fill_f(gray, 1.0f); }
void noFill() {
    if (g != nullptr) g->noFill();
}

void stroke(float gray) {
    if (g != nullptr) g->stroke(gray);
}
// Follows the same overload scheme as `fill`: int and double are gray, unsigned int is a packed
// colour. Keep the sets in step, so that one argument means the same thing in each.
void stroke(int gray) { stroke(static_cast<float>(gray)); }
void stroke(double gray) { stroke(static_cast<float>(gray)); }
void stroke(float gray, float alpha) {
    if (g != nullptr) g->stroke(gray, alpha);
}
void stroke(float c1, float c2, float c3) {
    if (g != nullptr) g->stroke(c1, c2, c3);
}
void stroke(float c1, float c2, float c3, float alpha) {
    if (g != nullptr) g->stroke(c1, c2, c3, alpha);
}
void stroke(unsigned int color) { stroke_color(color); }
void stroke_color(unsigned int color) {
    if (g != nullptr) g->stroke_color(color);
}
void stroke_f(float r, float g_, float b, float a) {
    if (g != nullptr) g->stroke_f(r, g_, b, a);
}
void stroke_f(float gray, float alpha) {
    if (g != nullptr) g->stroke_f(gray, alpha);
}
// Reaches the null test through the two-argument overload, with alpha 1.
void stroke_f(float gray) { stroke_f(gray, 1.0f); }
void noStroke() {
    if (g != nullptr) g->noStroke();
}

// Calls the graphics' `tint` overload for 32-bit colours; unlike `fill` and `stroke`, there is no
// separately named colour function in between.
void tint(unsigned int color) {
    if (g != nullptr) g->tint(static_cast<uint32_t>(color));
}
void tint(float gray) {
    if (g != nullptr) g->tint(gray);
}
// The int goes on unconverted, so the overloads of `g->tint` decide how it is read. `fill(int)`
// and `stroke(int)` convert to float on this side instead.
void tint(int gray) {
    if (g != nullptr) g->tint(gray);
}
void tint(double gray) {
    if (g != nullptr) g->tint(gray);
}
void tint(float gray, float alpha) {
    if (g != nullptr) g->tint(gray, alpha);
}
void tint(float c1, float c2, float c3) {
    if (g != nullptr) g->tint(c1, c2, c3);
}
void tint(float c1, float c2, float c3, float alpha) {
    if (g != nullptr) g->tint(c1, c2, c3, alpha);
}
void tint_f(float r, float g_, float b, float a) {
    if (g != nullptr) g->tint_f(r, g_, b, a);
}
void tint_f(float gray, float alpha) {
    if (g != nullptr) g->tint_f(gray, alpha);
}
void noTint() {
    if (g != nullptr) g->noTint();
}

void strokeWeight(float weight) {
    if (g != nullptr) g->strokeWeight(weight);
}
void strokeJoin(int join) {
    if (g != nullptr) g->strokeJoin(join);
}
void strokeCap(int cap) {
    if (g != nullptr) g->strokeCap(cap);
}
void stroke_properties(float join_resolution, float cap_resolution, float miter_limit) {
    if (g != nullptr) g->stroke_properties(join_resolution, cap_resolution, miter_limit);
}
void pointSize(float size) {
    if (g != nullptr) g->pointSize(size);
}
void blendMode(BlendMode mode) {
    if (g != nullptr) g->blendMode(mode);
}
// Push and pop each act on the `g` of their own moment. If `g` is switched between them, the pop
// reaches a different object from the one that was pushed.
void pushStyle() {
    if (g != nullptr) g->pushStyle();
}
void popStyle() {
    if (g != nullptr) g->popStyle();
}
void rectMode(int mode) {
    if (g != nullptr) g->rectMode(mode);
}
void ellipseMode(int mode) {
    if (g != nullptr) g->ellipseMode(mode);
}
void imageMode(int mode) {
    if (g != nullptr) g->imageMode(mode);
}
void shapeMode(int mode) {
    if (g != nullptr) g->shapeMode(mode);
}
void ellipseDetail(int segments) {
    if (g != nullptr) g->ellipseDetail(segments);
}
void bezierDetail(int detail) {
    if (g != nullptr) g->bezierDetail(detail);
}

// --- shapes and primitives ---

void beginShape(int kind) {
    // The vertices and the closing call must go to the same graphics object as this one, so `g`
    // must not change before `endShape`.
    if (g != nullptr) g->beginShape(kind);
}
void endShape(bool close) {
    if (g != nullptr) g->endShape(close);
}
void vertex(float x, float y, float z) {
    if (g != nullptr) g->vertex(x, y, z);
}
void vertex(float x, float y, float z, float u, float v) {
    if (g != nullptr) g->vertex(x, y, z, u, v);
}
// The argument count selects the form: with four floats the last two are texture coordinates, not
// a depth. `vertex(10, 20, 0.5f, 1)` is the position (10, 20) with u = 0.5 and v = 1.
void vertex(float x, float y, float u, float v) {
    if (g != nullptr) g->vertex(x, y, u, v);
}
void curveVertex(float x, float y, float z) {
    if (g != nullptr) g->curveVertex(x, y, z);
}
void curveVertex(float x, float y) {
    if (g != nullptr) g->curveVertex(x, y);
}
// Takes three points, numbered from 2, because the curve's first point is not an argument.
// `bezier` takes all four.
void bezierVertex(float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4, float z4) {
    if (g != nullptr) g->bezierVertex(x2, y2, z2, x3, y3, z3, x4, y4, z4);
}
void bezierVertex(float x2, float y2, float x3, float y3, float x4, float y4) {
    if (g != nullptr) g->bezierVertex(x2, y2, x3, y3, x4, y4);
}
void normal(float x, float y, float z, float w) {
    if (g != nullptr) g->normal(x, y, z, w);
}
void texture(PImage* img) {
    if (g != nullptr) g->texture(img);
}

void point(float x, float y, float z) {
    if (g != nullptr) g->point(x, y, z);
}
void line(float x1, float y1, float x2, float y2) {
    if (g != nullptr) g->line(x1, y1, x2, y2);
}
// Six floats are two points with depth, grouped by point. In `triangle` six floats are three flat
// points, so the same count reads differently there.
void line(float x1, float y1, float z1, float x2, float y2, float z2) {
    if (g != nullptr) g->line(x1, y1, z1, x2, y2, z2);
}
void triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    if (g != nullptr) g->triangle(x1, y1, x2, y2, x3, y3);
}
void triangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3) {
    if (g != nullptr) g->triangle(x1, y1, z1, x2, y2, z2, x3, y3, z3);
}
// Each corner carries its own z, so a flat quad still passes twelve floats, with z as every third
// one.
void quad(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4,
          float z4) {
    if (g != nullptr) g->quad(x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4);
}
void rect(float x, float y, float w, float h) {
    if (g != nullptr) g->rect(x, y, w, h);
}
void square(float x, float y, float extent) {
    if (g != nullptr) g->square(x, y, extent);
}
void circle(float x, float y, float diameter) {
    if (g != nullptr) g->circle(x, y, diameter);
}
void ellipse(float x, float y, float w, float h) {
    if (g != nullptr) g->ellipse(x, y, w, h);
}
void arc(float x, float y, float w, float h, float start, float stop, int mode) {
    if (g != nullptr) g->arc(x, y, w, h, start, stop, mode);
}
void bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    if (g != nullptr) g->bezier(x1, y1, x2, y2, x3, y3, x4, y4);
}
// Twelve floats are four points with depth; the eight-float form above is the flat one.
void bezier(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4,
            float y4, float z4) {
    if (g != nullptr) g->bezier(x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4);
}
void box(float size) {
    if (g != nullptr) g->box(size);
}
void box(float w, float h, float d) {
    if (g != nullptr) g->box(w, h, d);
}
void sphere(float radius) {
    if (g != nullptr) g->sphere(radius);
}
void sphere(float rx, float ry, float rz) {
    if (g != nullptr) g->sphere(rx, ry, rz);
}
void sphereDetail(int detail) {
    if (g != nullptr) g->sphereDetail(detail);
}
void sphereDetail(int u, int v) {
    if (g != nullptr) g->sphereDetail(u, v);
}
// The buffer is handed over as a plain pointer with no null test on this side, as with the images
// below.
void mesh(VertexBuffer* buffer) {
    if (g != nullptr) g->mesh(buffer);
}
void image(PImage* img, float x, float y) {
    if (g != nullptr) g->image(img, x, y);
}
void image(PImage* img, float x, float y, float w, float h) {
    if (g != nullptr) g->image(img, x, y, w, h);
}

// --- text ---

void textFont(PFont* font) {
    if (g != nullptr) g->textFont(font);
}
void textSize(float size) {
    if (g != nullptr) g->textSize(size);
}
void textAlign(int horizontal, int vertical) {
    if (g != nullptr) g->textAlign(horizontal, vertical);
}
void textLeading(float leading) {
    if (g != nullptr) g->textLeading(leading);
}
// The text measures answer 0 without graphics, so layout code can run before there is one. A
// caller can't tell that 0 from a real measurement, and should not cache it.
float textAscent() { return g != nullptr ? g->textAscent() : 0.0f; }
float textDescent() { return g != nullptr ? g->textDescent() : 0.0f; }
float text_cap_height() { return g != nullptr ? g->text_cap_height() : 0.0f; }
// The null test must come before the conversion, because building a `std::string` from a null
// pointer is undefined behaviour. A null text draws nothing; otherwise the string overload takes
// over and tests `g`.
void text(const char* chars, float x, float y, float z) {
    if (chars != nullptr) text(std::string(chars), x, y, z);
}
void text(const std::string& s, float x, float y, float z) {
    if (g != nullptr) g->text(s, x, y, z);
}
// Same guard as the form without a box: null is caught before a string is built from it.
void text(const char* chars, float x, float y, float width, float height, float z) {
    if (chars != nullptr) text(std::string(chars), x, y, width, height, z);
}
// Passes `c_str()`, so the text ends at its first zero byte: a string holding "ab", a zero byte
// and "cd" is laid out as "ab". The overload without a box hands over the whole string object.
void text(const std::string& s, float x, float y, float width, float height, float z) {
    if (g != nullptr) g->text(s.c_str(), x, y, width, height, z);
}
float textWidth(const std::string& s) { return g != nullptr ? g->textWidth(s) : 0.0f; }
// The count comes first: `std::string(1, c)` is one character, while braces would make a string of
// two. One char is one byte, so a multi-byte UTF-8 character has to be measured through the string
// overload.
float textWidth(char c) { return g != nullptr ? g->textWidth(std::string(1, c)) : 0.0f; }
void debug_text(const std::string& s, float x, float y) {
    if (g != nullptr) g->debug_text(s, x, y);
}

// --- transforms, camera and projection ---

void pushMatrix() {
    // As with styles, a push and its pop have to meet the same `g`.
    if (g != nullptr) g->pushMatrix();
}
void popMatrix() {
    if (g != nullptr) g->popMatrix();
}
void translate(float x, float y, float z) {
    if (g != nullptr) g->translate(x, y, z);
}
void rotate(float angle) {
    if (g != nullptr) g->rotate(angle);
}
// Here the angle comes first and the axis after it.
void rotate(float angle, float x, float y, float z) {
    if (g != nullptr) g->rotate(angle, x, y, z);
}
void rotateX(float angle) {
    if (g != nullptr) g->rotateX(angle);
}
void rotateY(float angle) {
    if (g != nullptr) g->rotateY(angle);
}
void rotateZ(float angle) {
    if (g != nullptr) g->rotateZ(angle);
}
void scale(float s) {
    if (g != nullptr) g->scale(s);
}
void scale(float x, float y) {
    if (g != nullptr) g->scale(x, y);
}
void scale(float x, float y, float z) {
    if (g != nullptr) g->scale(x, y, z);
}
void beginCamera() {
    if (g != nullptr) g->beginCamera();
}
void endCamera() {
    if (g != nullptr) g->endCamera();
}
void camera() {
    if (g != nullptr) g->camera();
}
void camera(float eye_x, float eye_y, float eye_z, float center_x, float center_y, float center_z, float up_x,
            float up_y, float up_z) {
    if (g != nullptr) g->camera(eye_x, eye_y, eye_z, center_x, center_y, center_z, up_x, up_y, up_z);
}
// The Windows headers define `near` and `far` as empty macros. Including them ahead of these
// definitions would blank out the names and break the calls below.
void frustum(float left, float right, float bottom, float top, float near, float far) {
    if (g != nullptr) g->frustum(left, right, bottom, top, near, far);
}
void ortho() {
    if (g != nullptr) g->ortho();
}
void ortho(float left, float right, float bottom, float top, float near, float far) {
    if (g != nullptr) g->ortho(left, right, bottom, top, near, far);
}
void perspective() {
    if (g != nullptr) g->perspective();
}
void perspective(float fovy, float aspect, float near, float far) {
    if (g != nullptr) g->perspective(fovy, aspect, near, far);
}
void printCamera() {
    if (g != nullptr) g->printCamera();
}
void printProjection() {
    if (g != nullptr) g->printProjection();
}
// Each coordinate is a separate call into the graphics, so the three results describe one point
// only if the transform is left unchanged between them. Without graphics each is 0.
float modelX(float x, float y, float z) { return g != nullptr ? g->modelX(x, y, z) : 0.0f; }
float modelY(float x, float y, float z) { return g != nullptr ? g->modelY(x, y, z) : 0.0f; }
float modelZ(float x, float y, float z) { return g != nullptr ? g->modelZ(x, y, z) : 0.0f; }
// The same holds for the screen coordinates: ask for x, y and z under one unchanged transform and
// camera.
float screenX(float x, float y, float z) { return g != nullptr ? g->screenX(x, y, z) : 0.0f; }
float screenY(float x, float y, float z) { return g != nullptr ? g->screenY(x, y, z) : 0.0f; }
float screenZ(float x, float y, float z) { return g != nullptr ? g->screenZ(x, y, z) : 0.0f; }

// --- lights and materials ---

void lights() {
    if (g != nullptr) g->lights();
}
void noLights() {
    if (g != nullptr) g->noLights();
}
void ambientLight(float r, float g_, float b, float x, float y, float z) {
    if (g != nullptr) g->ambientLight(r, g_, b, x, y, z);
}
// Colour comes first, then a direction. `ambientLight` and `pointLight` also take six floats but
// end in a position, so the compiler won't notice if one is called in place of another.
void directionalLight(float r, float g_, float b, float nx, float ny, float nz) {
    if (g != nullptr) g->directionalLight(r, g_, b, nx, ny, nz);
}
void pointLight(float r, float g_, float b, float x, float y, float z) {
    if (g != nullptr) g->pointLight(r, g_, b, x, y, z);
}
// Eleven floats in a fixed order: colour, position, direction, then angle and concentration.
void spotLight(float r, float g_, float b, float x, float y, float z, float nx, float ny, float nz, float angle,
               float concentration) {
    if (g != nullptr) g->spotLight(r, g_, b, x, y, z, nx, ny, nz, angle, concentration);
}
void lightFalloff(float constant, float linear, float quadratic) {
    if (g != nullptr) g->lightFalloff(constant, linear, quadratic);
}
void lightSpecular(float r, float g_, float b) {
    if (g != nullptr) g->lightSpecular(r, g_, b);
}
void ambient(float r, float g_, float b) {
    if (g != nullptr) g->ambient(r, g_, b);
}
void specular(float r, float g_, float b) {
    if (g != nullptr) g->specular(r, g_, b);
}
void emissive(float r, float g_, float b) {
    if (g != nullptr) g->emissive(r, g_, b);
}
void shininess(float s) {
    if (g != nullptr) g->shininess(s);
}

// --- shaders, textures, density and flushing ---

void shader(PShader* program) {
    if (g != nullptr) g->shader(program);
}
void resetShader() {
    if (g != nullptr) g->resetShader();
}
void texture_filter(TextureFilter filter) {
    if (g != nullptr) g->texture_filter(filter);
}
// The graphics' second argument is fixed at four zeros; code that needs another value has to call
// `g->texture_wrap` directly.
void texture_wrap(TextureWrap wrap) {
    if (g != nullptr) g->texture_wrap(wrap, glm::vec4(0.0f));
}
void flush() {
    if (g != nullptr) g->flush();
}
// Gives 0 without graphics, so test the result before dividing by it: an integer division such as
// width / 0 is undefined.
int displayDensity() { return g != nullptr ? g->displayDensity() : 0; }
void pixelDensity(int density) {
    // The one function here that reports a missing `g` instead of staying silent. It returns after
    // the message, and the density is not remembered for later.
    if (g == nullptr) {
        error("`pixelDensity` is only available after `settings()` has finished");
        return;
    }
    g->pixelDensity(density);
}

// --- render modes ---

void set_point_render_mode(PointRenderMode mode) {
    // Writes the graphics' field directly, with no method call and no flush. Without `g` the mode
    // is lost, and the getter goes on returning its fallback.
    if (g != nullptr) g->point_render_mode = mode;
}
PointRenderMode get_point_render_mode() {
    // The cast turns the stored field back into the enum. Without graphics the answer is the
    // triangulating mode, whatever was last requested.
    return g != nullptr ? static_cast<PointRenderMode>(g->point_render_mode) : POINT_RENDER_MODE_TRIANGULATE;
}
void set_stroke_render_mode(StrokeRenderMode mode) {
    if (g != nullptr) g->stroke_render_mode = mode;
}
StrokeRenderMode get_stroke_render_mode() {
    // Falls back to the 2D triangulating mode when there is no graphics object to ask.
    return g != nullptr ? static_cast<StrokeRenderMode>(g->stroke_render_mode) : STROKE_RENDER_MODE_TRIANGULATE_2D;
}
void set_render_mode(RenderMode mode) {
    if (g != nullptr) g->render_mode = mode;
}
// Needs no cast, unlike the two getters above. Without graphics it reports submission order.
RenderMode get_render_mode() { return g != nullptr ? g->render_mode : RENDER_MODE_SORTED_BY_SUBMISSION_ORDER; }

}  // namespace ostrel
