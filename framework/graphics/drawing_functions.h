// The sketch's drawing functions: each acts on the current graphics object `ostrel::g`, calling the graphics'
// operation of the same name with the arguments unchanged. While `g` is null they do nothing and value
// functions return 0 (`pixelDensity` alone reports it).
//
// Colours: floats and `int` or `double` values are in the units of the current colour mode, so `fill(255)`
// is white in the default mode; an `unsigned int` is a packed colour (red in the low byte, alpha in the high
// byte). A hex literal that fits an `int` (alpha below 0x80) is an `int`: write packed colours with a `u`
// suffix or use `fill_color`.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

#include "framework/graphics/graphics_constants.h"

namespace ostrel {

class PFont;
class PImage;
class PShader;
class VertexBuffer;

// --- colour, style and modes ---

void colorMode(ColorMode mode, float range);
void colorMode(ColorMode mode, float range1, float range2, float range3);
void colorMode(ColorMode mode, float range1, float range2, float range3, float range_alpha);

void background(float gray);
void background(int gray);
void background(double gray);
void background(float gray, float alpha);
void background(float c1, float c2, float c3);
void background(float c1, float c2, float c3, float alpha);
void background(PImage* img);
void background(unsigned int color);
void background_color(unsigned int color);
void background_f(float gray);
void background_f(float r, float g, float b, float a);

void fill(float gray);
void fill(int gray);
void fill(double gray);
void fill(float gray, float alpha);
void fill(float c1, float c2, float c3);
void fill(float c1, float c2, float c3, float alpha);
void fill(unsigned int color);
void fill_color(unsigned int color);
void fill_f(float r, float g, float b, float a);
void fill_f(float gray, float alpha);
// Opaque gray.
void fill_f(float gray);
void noFill();

void stroke(float gray);
void stroke(int gray);
void stroke(double gray);
void stroke(float gray, float alpha);
void stroke(float c1, float c2, float c3);
void stroke(float c1, float c2, float c3, float alpha);
void stroke(unsigned int color);
void stroke_color(unsigned int color);
void stroke_f(float r, float g, float b, float a);
void stroke_f(float gray, float alpha);
// Opaque gray.
void stroke_f(float gray);
void noStroke();

void tint(unsigned int color);
void tint(float gray);
void tint(int gray);
void tint(double gray);
void tint(float gray, float alpha);
void tint(float c1, float c2, float c3);
void tint(float c1, float c2, float c3, float alpha);
void tint_f(float r, float g, float b, float a);
void tint_f(float gray, float alpha);
void noTint();

void strokeWeight(float weight);
void strokeJoin(int join);
void strokeCap(int cap);
// Round join and cap steps (radians) and the miter limit (degrees).
void stroke_properties(float join_resolution, float cap_resolution, float miter_limit);
void pointSize(float size);
void blendMode(BlendMode mode);
void pushStyle();
void popStyle();
void rectMode(int mode);
void ellipseMode(int mode);
void imageMode(int mode);
void shapeMode(int mode);
void ellipseDetail(int segments);
void bezierDetail(int detail);

// --- shapes and primitives ---

void beginShape(int kind = POLYGON);
void endShape(bool close = false);
void vertex(float x, float y, float z = 0.0f);
void vertex(float x, float y, float z, float u, float v);
// Recorded as vertex(x, y, 0, u, v).
void vertex(float x, float y, float u, float v);
void curveVertex(float x, float y, float z);
void curveVertex(float x, float y);
void bezierVertex(float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4, float z4);
void bezierVertex(float x2, float y2, float x3, float y3, float x4, float y4);
void normal(float x, float y, float z, float w = 0.0f);
void texture(PImage* img);

void point(float x, float y, float z = 0.0f);
void line(float x1, float y1, float x2, float y2);
void line(float x1, float y1, float z1, float x2, float y2, float z2);
void triangle(float x1, float y1, float x2, float y2, float x3, float y3);
void triangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);
void quad(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4, float y4,
          float z4);
void rect(float x, float y, float w, float h);
void square(float x, float y, float extent);
void circle(float x, float y, float diameter);
void ellipse(float x, float y, float w, float h);
void arc(float x, float y, float w, float h, float start, float stop, int mode = OPEN);
void bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
void bezier(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4,
            float y4, float z4);
void box(float size);
void box(float w, float h, float d);
void sphere(float radius);
void sphere(float rx, float ry, float rz);
void sphereDetail(int detail);
void sphereDetail(int u, int v);
void mesh(VertexBuffer* buffer);
void image(PImage* img, float x, float y);
void image(PImage* img, float x, float y, float w, float h);

// --- text ---

void textFont(PFont* font);
void textSize(float size);
void textAlign(int horizontal, int vertical = BASELINE);
void textLeading(float leading);
float textAscent();
float textDescent();
float text_cap_height();
// A null `chars` draws nothing.
void text(const char* chars, float x, float y, float z = 0.0f);
void text(const std::string& s, float x, float y, float z = 0.0f);
// Wrapped into the box (x, y, width, height); a null `chars` draws nothing.
void text(const char* chars, float x, float y, float width, float height, float z = 0.0f);
void text(const std::string& s, float x, float y, float width, float height, float z = 0.0f);
float textWidth(const std::string& s);
float textWidth(char c);
// The built-in bitmap font, whatever font is set.
void debug_text(const std::string& s, float x, float y);

// --- transforms, camera and projection ---

void pushMatrix();
void popMatrix();
void translate(float x, float y, float z = 0.0f);
void rotate(float angle);
void rotate(float angle, float x, float y, float z);
void rotateX(float angle);
void rotateY(float angle);
void rotateZ(float angle);
void scale(float s);
void scale(float x, float y);
void scale(float x, float y, float z);
void beginCamera();
void endCamera();
void camera();
void camera(float eye_x, float eye_y, float eye_z, float center_x, float center_y, float center_z, float up_x,
            float up_y, float up_z);
void frustum(float left, float right, float bottom, float top, float near, float far);
void ortho();
void ortho(float left, float right, float bottom, float top, float near, float far);
void perspective();
void perspective(float fovy, float aspect, float near, float far);
void printCamera();
void printProjection();
float modelX(float x, float y, float z);
float modelY(float x, float y, float z);
float modelZ(float x, float y, float z);
float screenX(float x, float y, float z = 0.0f);
float screenY(float x, float y, float z = 0.0f);
float screenZ(float x, float y, float z = 0.0f);

// --- lights and materials ---

void lights();
void noLights();
void ambientLight(float r, float g, float b, float x, float y, float z);
void directionalLight(float r, float g, float b, float nx, float ny, float nz);
void pointLight(float r, float g, float b, float x, float y, float z);
void spotLight(float r, float g, float b, float x, float y, float z, float nx, float ny, float nz, float angle,
               float concentration);
void lightFalloff(float constant, float linear, float quadratic);
void lightSpecular(float r, float g, float b);
void ambient(float r, float g, float b);
void specular(float r, float g, float b);
void emissive(float r, float g, float b);
void shininess(float s);

// --- shaders, textures, density and flushing ---

void shader(PShader* program);
void resetShader();
void texture_filter(TextureFilter filter);
// With a transparent black border colour.
void texture_wrap(TextureWrap wrap);
void flush();
int displayDensity();
void pixelDensity(int density);

// --- render modes: stored as given; fallbacks apply when shapes are processed ---

void set_point_render_mode(PointRenderMode mode);
PointRenderMode get_point_render_mode();
void set_stroke_render_mode(StrokeRenderMode mode);
StrokeRenderMode get_stroke_render_mode();
void set_render_mode(RenderMode mode);
RenderMode get_render_mode();

}  // namespace ostrel
