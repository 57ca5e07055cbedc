// The sketch's global drawing functions: each reaches the graphics operation of the same name with its
// arguments unchanged, and without a graphics does nothing.
#include "framework/graphics/drawing_functions.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_graphics.h"

namespace {

using namespace ostrel;

// Journals the virtual operations the global functions reach, as "name(arguments)", without running them.
// Value operations answer with recognisable values.
class Journal : public kelvane_test::RecordingGraphics {
public:
    Journal() : RecordingGraphics(800.0f, 600.0f) {}

    // Entries are in call order. The table test clears the list before each forward, so it holds
    // what one entry caused.
    std::vector<std::string> calls;

    // Every argument becomes a double, which holds any 32-bit colour exactly. Enums are written as
    // their numbers and bools as 0 or 1, so endShape(true) leaves "endShape(1)".
    template <typename... Args>
    void note(const char* name, Args... args) {
        std::string call = std::string(name) + "(";
        // The leading 0.0 keeps the array from being empty when there are no arguments. The loop
        // therefore starts at 1 and runs to the argument count inclusive.
        const double values[] = {0.0, static_cast<double>(args)...};
        for (size_t i = 1; i < sizeof...(Args) + 1; i++) {
            char number[32];
            // Whole numbers in full (packed colours), fractions as the floats they came from.
            const bool whole = values[i] == static_cast<double>(static_cast<int64_t>(values[i]));
            // %g keeps six significant digits, so 0.1f, which is 0.10000000149 as a double, prints
            // as 0.1. The same format would turn 4278190335 into 4.27819e+09, so whole numbers use
            // %.0f. A comma goes before the second argument and later ones.
            std::snprintf(number, sizeof number, whole ? "%s%.0f" : "%s%g", i > 1 ? "," : "", values[i]);
            call += number;
        }
        // An empty name leaves a bare "(1,2,3)", which joined() attaches to the entry before it.
        // The text operations below use this to put a string and its numbers into one expected
        // value.
        calls.push_back(call + ")");
    }
    // Only null or not null is written, because the pointers in the table are made-up addresses
    // that must not be followed.
    void note_pointer(const char* name, const void* p) { calls.push_back(std::string(name) + (p ? "(p)" : "(null)")); }

    // Colour, style and modes.
    void colorMode(ColorMode m, float a) override { note("colorMode", m, a); }
    void colorMode(ColorMode m, float a, float b, float c) override { note("colorMode", m, a, b, c); }
    void colorMode(ColorMode m, float a, float b, float c, float d) override { note("colorMode", m, a, b, c, d); }
    void background(PImage* img) override { note_pointer("background", img); }
    // The background forms in colour-mode units are not overridden in this class. The inherited
    // conversion runs and ends here, so background(51.0f, 51.0f) arrives as four times 51 / 255 =
    // 0.2. The parameter is g_ so that it does not hide the global g.
    void background_f(float r, float g_, float b, float a) override { note("background_f", r, g_, b, a); }
    void background_f(float gray) override { note("background_f", gray); }
    void background_color(uint32_t c) override { note("background_color", c); }
    void fill_f(float r, float g_, float b, float a) override { note("fill_f", r, g_, b, a); }
    void fill_f(float gray, float a) override { note("fill_f", gray, a); }
    void fill_color(uint32_t c) override { note("fill_color", c); }
    void noFill() override { note("noFill"); }
    void stroke_f(float r, float g_, float b, float a) override { note("stroke_f", r, g_, b, a); }
    void stroke_f(float gray, float a) override { note("stroke_f", gray, a); }
    void stroke_color(uint32_t c) override { note("stroke_color", c); }
    void noStroke() override { note("noStroke"); }
    // The tint overloads for one value get different names in the journal. Without them tint(255)
    // as an int, a float or a packed colour would leave the same text, and a call resolved to the
    // wrong overload would go unnoticed.
    void tint(uint32_t c) override { note("tint_packed", c); }
    void tint(float gray) override { note("tint", gray); }
    void tint(int gray) override { note("tint_int", gray); }
    void tint(double gray) override { note("tint_double", gray); }
    void tint(float gray, float a) override { note("tint", gray, a); }
    void tint(float a, float b, float c) override { note("tint", a, b, c); }
    void tint(float a, float b, float c, float d) override { note("tint", a, b, c, d); }
    void tint_f(float r, float g_, float b, float a) override { note("tint_f", r, g_, b, a); }
    void tint_f(float gray, float a) override { note("tint_f", gray, a); }
    void noTint() override { note("noTint"); }
    void strokeWeight(float w) override { note("strokeWeight", w); }
    void strokeJoin(int j) override { note("strokeJoin", j); }
    void strokeCap(int c) override { note("strokeCap", c); }
    void pointSize(float s) override { note("pointSize", s); }
    void blendMode(BlendMode m) override { note("blendMode", m); }
    void pushStyle() override { note("pushStyle"); }
    void popStyle() override { note("popStyle"); }
    void rectMode(int m) override { note("rectMode", m); }
    void ellipseMode(int m) override { note("ellipseMode", m); }
    void imageMode(int m) override { note("imageMode", m); }
    void shapeMode(int m) override { note("shapeMode", m); }
    void ellipseDetail(int d) override { note("ellipseDetail", d); }
    void bezierDetail(int d) override { note("bezierDetail", d); }

    // Shapes and primitives.
    void beginShape(int k) override { note("beginShape", k); }
    void endShape(bool c) override { note("endShape", c); }
    void vertex(float x, float y, float z) override { note("vertex", x, y, z); }
    // The five-argument form has z before u and v, and the four-argument form below has none. Only
    // the argument count tells them apart in the journal, so "vertex(1,2,3,4)" means u = 3 and v =
    // 4.
    void vertex(float x, float y, float z, float u, float v) override { note("vertex", x, y, z, u, v); }
    void vertex(float x, float y, float u, float v) override { note("vertex", x, y, u, v); }
    void curveVertex(float x, float y, float z) override { note("curveVertex", x, y, z); }
    // This form is an operation of its own and leaves two numbers, while the global vertex(x, y)
    // arrives at the three-argument vertex with z = 0.
    void curveVertex(float x, float y) override { note("curveVertex", x, y); }
    // The letters go from f to h, here and in the other long signatures, so that no parameter
    // hides the global g.
    void bezierVertex(float a, float b, float c, float d, float e, float f, float h, float i, float j) override {
        note("bezierVertex", a, b, c, d, e, f, h, i, j);
    }
    void bezierVertex(float a, float b, float c, float d, float e, float f) override {
        note("bezierVertex", a, b, c, d, e, f);
    }
    void normal(float x, float y, float z, float w) override { note("normal", x, y, z, w); }
    void texture(PImage* img) override { note_pointer("texture", img); }
    void point(float x, float y, float z) override { note("point", x, y, z); }
    void line(float a, float b, float c, float d) override { note("line", a, b, c, d); }
    void line(float a, float b, float c, float d, float e, float f) override { note("line", a, b, c, d, e, f); }
    void triangle(float a, float b, float c, float d, float e, float f) override { note("triangle", a, b, c, d, e, f); }
    void triangle(float a, float b, float c, float d, float e, float f, float h, float i, float j) override {
        note("triangle", a, b, c, d, e, f, h, i, j);
    }
    void quad(float a, float b, float c, float d, float e, float f, float h, float i, float j, float k, float l,
              float m) override {
        note("quad", a, b, c, d, e, f, h, i, j, k, l, m);
    }
    void rect(float x, float y, float w, float h) override { note("rect", x, y, w, h); }
    void square(float x, float y, float e) override { note("square", x, y, e); }
    void circle(float x, float y, float d) override { note("circle", x, y, d); }
    void ellipse(float x, float y, float w, float h) override { note("ellipse", x, y, w, h); }
    void arc(float a, float b, float c, float d, float e, float f, int m) override { note("arc", a, b, c, d, e, f, m); }
    void bezier(float a, float b, float c, float d, float e, float f, float h, float i) override {
        note("bezier", a, b, c, d, e, f, h, i);
    }
    void bezier(float a, float b, float c, float d, float e, float f, float h, float i, float j, float k, float l,
                float m) override {
        note("bezier", a, b, c, d, e, f, h, i, j, k, l, m);
    }
    void box(float s) override { note("box", s); }
    void box(float w, float h, float d) override { note("box", w, h, d); }
    void sphere(float r) override { note("sphere", r); }
    void sphere(float a, float b, float c) override { note("sphere", a, b, c); }
    void sphereDetail(int n) override { note("sphereDetail", n); }
    void sphereDetail(int u, int v) override { note("sphereDetail", u, v); }
    void mesh(VertexBuffer* b) override { note_pointer("mesh", b); }
    // note() takes only numbers, so the image is written as 1 when it is not null. The expected
    // "image(1,2,3)" is thus an image at (2, 3), not three coordinates.
    void image(PImage* img, float x, float y) override { note("image", img != nullptr, x, y); }
    void image(PImage* img, float x, float y, float w, float h) override { note("image", img != nullptr, x, y, w, h); }

    // Text.
    void textFont(PFont* f) override { note_pointer("textFont", f); }
    void textSize(float s) override { note("textSize", s); }
    void textAlign(int h, int v) override { note("textAlign", h, v); }
    void textLeading(float l) override { note("textLeading", l); }
    // The three text measures return fixed values and leave no journal entry. Their table entry
    // expects an empty journal and checks the values inside its own call.
    float textAscent() override { return 11.5f; }
    float textDescent() override { return 12.5f; }
    float text_cap_height() override { return 13.5f; }
    // Two entries are made, "text_str[abc]" and "(1,2,3)", and joined() writes them as
    // "text_str[abc](1,2,3)". The global text(x, y) form shows z as 0 here.
    void text_str(const std::string& s, float x, float y, float z) override {
        calls.push_back("text_str[" + s + "]");
        note("", x, y, z);
    }
    // Appending a null s to a std::string is undefined, so a null text must be stopped before this
    // point. The table has null entries for both text forms, and they expect an empty journal.
    void text(const char* s, float x, float y, float w, float h, float z) override {
        calls.push_back(std::string("text_box[") + s + "]");
        note("", x, y, w, h, z);
    }
    // The string is journalled as well as answered, which shows that the char form textWidth('W')
    // arrives as the one-letter string "W".
    float textWidth(const std::string& s) override {
        calls.push_back("textWidth[" + s + "]");
        return 14.5f;
    }
    void debug_text(const std::string& s, float x, float y) override {
        calls.push_back("debug_text[" + s + "]");
        note("", x, y);
    }

    // Transforms, camera and projection.
    void pushMatrix() override { note("pushMatrix"); }
    void popMatrix() override { note("popMatrix"); }
    void translate(float x, float y, float z) override { note("translate", x, y, z); }
    void rotate(float a) override { note("rotate", a); }
    void rotate(float a, float x, float y, float z) override { note("rotate", a, x, y, z); }
    void rotateX(float a) override { note("rotateX", a); }
    void rotateY(float a) override { note("rotateY", a); }
    void rotateZ(float a) override { note("rotateZ", a); }
    void scale(float s) override { note("scale", s); }
    void scale(float x, float y) override { note("scale", x, y); }
    void scale(float x, float y, float z) override { note("scale", x, y, z); }
    void beginCamera() override { note("beginCamera"); }
    void endCamera() override { note("endCamera"); }
    void camera() override { note("camera"); }
    void camera(float a, float b, float c, float d, float e, float f, float h, float i, float j) override {
        note("camera", a, b, c, d, e, f, h, i, j);
    }
    void frustum(float a, float b, float c, float d, float e, float f) override { note("frustum", a, b, c, d, e, f); }
    void ortho() override { note("ortho"); }
    void ortho(float a, float b, float c, float d, float e, float f) override { note("ortho", a, b, c, d, e, f); }
    void perspective() override { note("perspective"); }
    void perspective(float a, float b, float c, float d) override { note("perspective", a, b, c, d); }
    void printCamera() override { note("printCamera"); }
    void printProjection() override { note("printProjection"); }
    // The weights 1, 2 and 4 make the result depend on the argument order: (1, 2, 3) gives 1 + 4 +
    // 12 = 17, and every other order of these three gives a different sum. The added thousands
    // differ for each of the six functions, so a call sent to the wrong one shows up too.
    float modelX(float x, float y, float z) override { return x + 2 * y + 4 * z + 1000; }
    float modelY(float x, float y, float z) override { return x + 2 * y + 4 * z + 2000; }
    float modelZ(float x, float y, float z) override { return x + 2 * y + 4 * z + 3000; }
    float screenX(float x, float y, float z) override { return x + 2 * y + 4 * z + 4000; }
    float screenY(float x, float y, float z) override { return x + 2 * y + 4 * z + 5000; }
    float screenZ(float x, float y, float z) override { return x + 2 * y + 4 * z + 6000; }

    // Lights and materials.
    void lights() override { note("lights"); }
    void noLights() override { note("noLights"); }
    void ambientLight(float a, float b, float c, float d, float e, float f) override {
        note("ambientLight", a, b, c, d, e, f);
    }
    void directionalLight(float a, float b, float c, float d, float e, float f) override {
        note("directionalLight", a, b, c, d, e, f);
    }
    void pointLight(float a, float b, float c, float d, float e, float f) override {
        note("pointLight", a, b, c, d, e, f);
    }
    void spotLight(float a, float b, float c, float d, float e, float f, float h, float i, float j, float k,
                   float l) override {
        note("spotLight", a, b, c, d, e, f, h, i, j, k, l);
    }
    void lightFalloff(float a, float b, float c) override { note("lightFalloff", a, b, c); }
    void lightSpecular(float a, float b, float c) override { note("lightSpecular", a, b, c); }
    void ambient(float a, float b, float c) override { note("ambient", a, b, c); }
    void specular(float a, float b, float c) override { note("specular", a, b, c); }
    void emissive(float a, float b, float c) override { note("emissive", a, b, c); }
    void shininess(float s) override { note("shininess", s); }

    // Shaders, textures, density and flushing.
    void shader(PShader* s) override { note_pointer("shader", s); }
    void resetShader() override { note("resetShader"); }
    void texture_filter(TextureFilter f) override { note("texture_filter", f); }
    // The border is written as four numbers. The table's texture_wrap(REPEAT) gives none, so its
    // expected zeros check the default border.
    void texture_wrap(TextureWrap w, glm::vec4 border) override {
        note("texture_wrap", w, border.r, border.g, border.b, border.a);
    }
    void flush() override { note("flush"); }
    int displayDensity() override { return 3; }
    void pixelDensity(int d) override { note("pixelDensity", d); }
};

// One row of the table: a call to global functions and the journal it must leave. A row may make
// several calls, and a row whose expected text is empty either reaches nothing or checks returned
// values itself.
struct Forward {
    const char* expected;  // the journal the call leaves, entries joined by " "
    std::function<void()> call;
};

PImage* const IMAGE = reinterpret_cast<PImage*>(0x10);  // only passed on, never used
// The addresses differ only to be distinct. An expected "(p)" shows that a non-null pointer
// arrived, not which one.
PFont* const FONT = reinterpret_cast<PFont*>(0x20);
PShader* const SHADER = reinterpret_cast<PShader*>(0x30);
VertexBuffer* const BUFFER = reinterpret_cast<VertexBuffer*>(0x40);

// The table is built at the first call and shared by the tests. Its lambdas capture nothing and
// act on whatever g is when they run, so the same rows serve with and without a graphics.
// Constants appear as their numeric values, for instance ROUND as 50, so changing an enum value
// means changing the row as well.
const std::vector<Forward>& forwards() {
    static const std::vector<Forward> table = {
        // Colour, style and modes.
        {"colorMode(2,100)", [] { colorMode(HSB, 100); }},
        {"colorMode(0,1,2,3)", [] { colorMode(RGB, 1, 2, 3); }},
        {"colorMode(0,1,2,3,4)", [] { colorMode(RGB, 1, 2, 3, 4); }},
        {"background(p)", [] { background(IMAGE); }},
        {"background_color(4278190335)", [] { background(0xFF0000FFu); }},
        {"background_color(16909060)", [] { background_color(0x01020304u); }},
        {"background_f(0.5)", [] { background_f(0.5f); }},
        {"background_f(0.1,0.2,0.3,0.4)", [] { background_f(0.1f, 0.2f, 0.3f, 0.4f); }},
        // The colour-mode forms reach background_f through the graphics, in [0, 1].
        {"background_f(1,0,0,1)", [] { background(255.0f, 0.0f, 0.0f); }},
        {"background_f(0,0,0,1)", [] { background(0); }},
        {"background_f(1,1,1,1)", [] { background(255); }},
        {"background_f(0.2,0.2,0.2,0.2)", [] { background(51.0f, 51.0f); }},
        {"fill_color(4278190335)", [] { fill(0xFF0000FFu); }},
        {"fill_color(7)", [] { fill_color(7u); }},
        {"fill_f(0.1,0.2,0.3,0.4)", [] { fill_f(0.1f, 0.2f, 0.3f, 0.4f); }},
        {"fill_f(0.25,0.5)", [] { fill_f(0.25f, 0.5f); }},
        {"fill_f(0.5,1)", [] { fill_f(0.5f); }},
        {"noFill()", [] { noFill(); }},
        {"stroke_color(4278190335)", [] { stroke(0xFF0000FFu); }},
        {"stroke_color(8)", [] { stroke_color(8u); }},
        {"stroke_f(0.1,0.2,0.3,0.4)", [] { stroke_f(0.1f, 0.2f, 0.3f, 0.4f); }},
        {"stroke_f(0.75,0.5)", [] { stroke_f(0.75f, 0.5f); }},
        {"stroke_f(0.25,1)", [] { stroke_f(0.25f); }},
        {"noStroke()", [] { noStroke(); }},
        {"tint_packed(4278190335)", [] { tint(0xFF0000FFu); }},
        {"tint(0.5)", [] { tint(0.5f); }},
        {"tint_int(255)", [] { tint(255); }},
        {"tint_double(0.5)", [] { tint(0.5); }},
        {"tint(1,2)", [] { tint(1.0f, 2.0f); }},
        {"tint(1,2,3)", [] { tint(1.0f, 2.0f, 3.0f); }},
        {"tint(1,2,3,4)", [] { tint(1.0f, 2.0f, 3.0f, 4.0f); }},
        {"tint_f(0.1,0.2,0.3,0.4)", [] { tint_f(0.1f, 0.2f, 0.3f, 0.4f); }},
        {"tint_f(0.1,0.2)", [] { tint_f(0.1f, 0.2f); }},
        {"noTint()", [] { noTint(); }},
        {"strokeWeight(3)", [] { strokeWeight(3); }},
        {"strokeJoin(50)", [] { strokeJoin(ROUND); }},
        {"strokeCap(65)", [] { strokeCap(SQUARE); }},
        {"pointSize(6)", [] { pointSize(6); }},
        {"blendMode(129)", [] { blendMode(ADD); }},
        {"pushStyle()", [] { pushStyle(); }},
        {"popStyle()", [] { popStyle(); }},
        {"rectMode(0)", [] { rectMode(CENTER); }},
        {"ellipseMode(34)", [] { ellipseMode(RADIUS); }},
        {"imageMode(33)", [] { imageMode(CORNERS); }},
        {"shapeMode(0)", [] { shapeMode(CENTER); }},
        {"ellipseDetail(12)", [] { ellipseDetail(12); }},
        {"bezierDetail(7)", [] { bezierDetail(7); }},
        // Shapes and primitives.
        {"beginShape(24)", [] { beginShape(LINES); }},
        {"endShape(1)", [] { endShape(true); }},
        {"vertex(1,2,3)", [] { vertex(1, 2, 3); }},
        {"vertex(1,2,0)", [] { vertex(1, 2); }},
        {"vertex(1,2,3,4,5)", [] { vertex(1, 2, 3, 4, 5); }},
        {"vertex(1,2,3,4)", [] { vertex(1, 2, 3, 4); }},
        {"curveVertex(1,2,3)", [] { curveVertex(1, 2, 3); }},
        {"curveVertex(1,2)", [] { curveVertex(1, 2); }},
        {"bezierVertex(1,2,3,4,5,6,7,8,9)", [] { bezierVertex(1, 2, 3, 4, 5, 6, 7, 8, 9); }},
        {"bezierVertex(1,2,3,4,5,6)", [] { bezierVertex(1, 2, 3, 4, 5, 6); }},
        {"normal(1,2,3,4)", [] { normal(1, 2, 3, 4); }},
        {"texture(p)", [] { texture(IMAGE); }},
        {"point(1,2,3)", [] { point(1, 2, 3); }},
        {"line(1,2,3,4)", [] { line(1, 2, 3, 4); }},
        {"line(1,2,3,4,5,6)", [] { line(1, 2, 3, 4, 5, 6); }},
        {"triangle(1,2,3,4,5,6)", [] { triangle(1, 2, 3, 4, 5, 6); }},
        {"triangle(1,2,3,4,5,6,7,8,9)", [] { triangle(1, 2, 3, 4, 5, 6, 7, 8, 9); }},
        {"quad(1,2,3,4,5,6,7,8,9,10,11,12)", [] { quad(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); }},
        {"rect(1,2,3,4)", [] { rect(1, 2, 3, 4); }},
        {"square(1,2,3)", [] { square(1, 2, 3); }},
        {"circle(1,2,3)", [] { circle(1, 2, 3); }},
        {"ellipse(1,2,3,4)", [] { ellipse(1, 2, 3, 4); }},
        {"arc(1,2,3,4,5,6,27)", [] { arc(1, 2, 3, 4, 5, 6, PIE); }},
        {"bezier(1,2,3,4,5,6,7,8)", [] { bezier(1, 2, 3, 4, 5, 6, 7, 8); }},
        {"bezier(1,2,3,4,5,6,7,8,9,10,11,12)", [] { bezier(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); }},
        {"box(2)", [] { box(2); }},
        {"box(1,2,3)", [] { box(1, 2, 3); }},
        {"sphere(2)", [] { sphere(2); }},
        {"sphere(1,2,3)", [] { sphere(1, 2, 3); }},
        {"sphereDetail(5)", [] { sphereDetail(5); }},
        {"sphereDetail(5,6)", [] { sphereDetail(5, 6); }},
        {"mesh(p)", [] { mesh(BUFFER); }},
        {"image(1,2,3)", [] { image(IMAGE, 2, 3); }},
        {"image(1,2,3,4,5)", [] { image(IMAGE, 2, 3, 4, 5); }},
        // Text.
        {"textFont(p)", [] { textFont(FONT); }},
        {"textSize(12)", [] { textSize(12); }},
        {"textAlign(79,176)", [] { textAlign(RIGHT, TOP); }},
        {"textLeading(3)", [] { textLeading(3); }},
        {"text_str[abc](1,2,3)", [] { text("abc", 1, 2, 3); }},
        {"text_str[xyz](1,2,0)", [] { text(std::string("xyz"), 1, 2); }},
        {"text_box[abc](1,2,3,4,5)", [] { text("abc", 1, 2, 3, 4, 5); }},
        {"text_box[xyz](1,2,3,4,0)", [] { text(std::string("xyz"), 1, 2, 3, 4); }},
        {"", [] { text(static_cast<const char*>(nullptr), 1, 2, 3); }},
        {"", [] { text(static_cast<const char*>(nullptr), 1, 2, 3, 4, 5); }},
        {"textWidth[W]", [] { EXPECT_EQ(textWidth('W'), 14.5f); }},
        {"textWidth[Wo]", [] { EXPECT_EQ(textWidth("Wo"), 14.5f); }},
        {"debug_text[dbg](4,5)", [] { debug_text("dbg", 4, 5); }},
        {"", [] { EXPECT_EQ(textAscent() + textDescent() + text_cap_height(), 11.5f + 12.5f + 13.5f); }},
        // Transforms, camera and projection.
        {"pushMatrix()", [] { pushMatrix(); }},
        {"popMatrix()", [] { popMatrix(); }},
        {"translate(1,2,3)", [] { translate(1, 2, 3); }},
        {"translate(1,2,0)", [] { translate(1, 2); }},
        {"rotate(1)", [] { rotate(1); }},
        {"rotate(1,2,3,4)", [] { rotate(1, 2, 3, 4); }},
        {"rotateX(1) rotateY(2) rotateZ(3)", [] { rotateX(1), rotateY(2), rotateZ(3); }},
        {"scale(2) scale(2,3) scale(2,3,4)", [] { scale(2), scale(2, 3), scale(2, 3, 4); }},
        {"beginCamera() endCamera()", [] { beginCamera(), endCamera(); }},
        {"camera()", [] { camera(); }},
        {"camera(1,2,3,4,5,6,7,8,9)", [] { camera(1, 2, 3, 4, 5, 6, 7, 8, 9); }},
        {"frustum(1,2,3,4,5,6)", [] { frustum(1, 2, 3, 4, 5, 6); }},
        {"ortho() ortho(1,2,3,4,5,6)", [] { ortho(), ortho(1, 2, 3, 4, 5, 6); }},
        {"perspective() perspective(1,2,3,4)", [] { perspective(), perspective(1, 2, 3, 4); }},
        {"printCamera() printProjection()", [] { printCamera(), printProjection(); }},
        {"",
         [] {
             // These checks hold only with a Journal behind g. The empty expected text of this row
             // is also what makes the test without a graphics pass over it.
             EXPECT_EQ(modelX(1, 2, 3), 1017.0f);
             EXPECT_EQ(modelY(1, 2, 3), 2017.0f);
             EXPECT_EQ(modelZ(1, 2, 3), 3017.0f);
             EXPECT_EQ(screenX(1, 2, 3), 4017.0f);
             EXPECT_EQ(screenY(1, 2, 3), 5017.0f);
             EXPECT_EQ(screenZ(1, 2, 3), 6017.0f);
         }},
        // Lights and materials.
        {"lights() noLights()", [] { lights(), noLights(); }},
        {"ambientLight(1,2,3,4,5,6)", [] { ambientLight(1, 2, 3, 4, 5, 6); }},
        {"directionalLight(1,2,3,4,5,6)", [] { directionalLight(1, 2, 3, 4, 5, 6); }},
        {"pointLight(1,2,3,4,5,6)", [] { pointLight(1, 2, 3, 4, 5, 6); }},
        {"spotLight(1,2,3,4,5,6,7,8,9,10,11)", [] { spotLight(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11); }},
        {"lightFalloff(1,2,3) lightSpecular(4,5,6)", [] { lightFalloff(1, 2, 3), lightSpecular(4, 5, 6); }},
        {"ambient(1,2,3) specular(4,5,6) emissive(7,8,9) shininess(10)",
         [] { ambient(1, 2, 3), specular(4, 5, 6), emissive(7, 8, 9), shininess(10); }},
        // Shaders, textures, density and flushing.
        {"shader(p) resetShader()", [] { shader(SHADER), resetShader(); }},
        {"texture_filter(192)", [] { texture_filter(NEAREST); }},
        {"texture_wrap(208,0,0,0,0)", [] { texture_wrap(REPEAT); }},
        {"flush()", [] { flush(); }},
        {"pixelDensity(2)", [] { pixelDensity(2); }},
        {"", [] { EXPECT_EQ(displayDensity(), 3); }},
    };
    return table;
}

// Entries are separated by a blank, except that one starting with "(" is attached to the entry
// before it. "scale(2)" and "scale(2,3)" become "scale(2) scale(2,3)", while "debug_text[dbg]" and
// "(4,5)" become "debug_text[dbg](4,5)".
std::string joined(const std::vector<std::string>& calls) {
    std::string s;
    for (const std::string& c : calls) s += (s.empty() || c[0] == '(' ? "" : " ") + c;
    return s;
}

// The errors and warnings that the tests read come from LogCapture.
class DrawingFunctions : public LogCapture {};

TEST_F(DrawingFunctions, EveryFunctionReachesItsOperationWithItsArguments) {
    Journal journal;
    // The global functions draw through g. Each test here sets it before its first call, since it
    // may still hold the pointer to an earlier test's local object.
    g = &journal;
    for (const Forward& f : forwards()) {
        // Without this the entries of earlier rows would be compared again with the present one.
        journal.calls.clear();
        f.call();
        EXPECT_EQ(joined(journal.calls), f.expected);
    }
    // Checked once after the whole table, so it also covers the null strings and pixelDensity,
    // which does report an error when there is no graphics.
    EXPECT_TRUE(errors.empty());
}

TEST_F(DrawingFunctions, WithoutGraphicsNothingHappensAndValuesAreZero) {
    g = nullptr;
    // Standard output is captured because the table includes printCamera and printProjection,
    // which must print nothing here.
    testing::internal::CaptureStdout();
    for (const Forward& f : forwards()) {
        // Rows with an empty expected text and the textWidth rows are passed over, because several
        // of them check a Journal's answers, such as 14.5 or 1017, inside the call. Comparing
        // rfind(..., 0) with 0 tests for a prefix, so both textWidth rows match. Their values
        // without a graphics are checked below instead.
        if (std::string(f.expected).empty() || std::string(f.expected).rfind("textWidth", 0) == 0) continue;
        // This call does report an error without a graphics, which would break the check on errors
        // below. The next test covers it.
        if (std::string(f.expected) == "pixelDensity(2)") continue;
        f.call();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(textWidth("W") + textWidth('W') + textAscent() + textDescent() + text_cap_height(), 0.0f);
    EXPECT_EQ(modelX(1, 2, 3) + modelY(1, 2, 3) + modelZ(1, 2, 3), 0.0f);
    EXPECT_EQ(screenX(1, 2, 3) + screenY(1, 2, 3) + screenZ(1, 2, 3), 0.0f);
    EXPECT_EQ(displayDensity(), 0);
    // With no graphics to ask, the getters answer with fixed defaults rather than zero.
    EXPECT_EQ(get_point_render_mode(), POINT_RENDER_MODE_TRIANGULATE);
    EXPECT_EQ(get_stroke_render_mode(), STROKE_RENDER_MODE_TRIANGULATE_2D);
    EXPECT_EQ(get_render_mode(), RENDER_MODE_SORTED_BY_SUBMISSION_ORDER);
    // There is nowhere to store the mode, so the setter drops it and the getter still gives the
    // default.
    set_point_render_mode(POINT_RENDER_MODE_NATIVE);
    EXPECT_EQ(get_point_render_mode(), POINT_RENDER_MODE_TRIANGULATE);
}

TEST_F(DrawingFunctions, PixelDensityWithoutGraphicsReportsAtEveryCall) {
    g = nullptr;
    pixelDensity(2);
    pixelDensity(2);
    ASSERT_EQ(errors.size(), 2u);
    // Looking at the second message shows that the report is not limited to the first call. Only a
    // part of the text is matched, so what surrounds it may change.
    EXPECT_NE(errors[1].find("`pixelDensity` is only available after `settings()` has finished"), std::string::npos);
}

// Integers and doubles are colour-mode units; unsigned values are packed colours.
TEST_F(DrawingFunctions, IntegerColoursAreInColourModeUnits) {
    // A RecordingGraphics is used instead of a Journal, because the colour functions have to run
    // for the resulting fill and stroke to be read back.
    kelvane_test::RecordingGraphics graphics(100, 100);
    g = &graphics;
    struct Case {
        const char* name;
        std::function<void()> call;
        // Red, green, blue and alpha in [0, 1], after conversion from the units of the colour
        // mode.
        glm::vec4 fill;
    };
    // With a range of 255, 51 becomes 51 / 255 = 0.2. In a packed colour the highest byte is alpha
    // and the lowest is red, so 0xFF0000FFu is opaque red. The uint8_t row is the exception among
    // unsigned types: 255 must give white as a colour-mode unit, whereas read as packed it would
    // be red with zero alpha.
    const Case cases[] = {
        {"fill(255)", [] { fill(255); }, {1, 1, 1, 1}},
        {"fill(51.0)", [] { fill(51.0); }, {0.2f, 0.2f, 0.2f, 1}},
        {"fill(0)", [] { fill(0); }, {0, 0, 0, 1}},
        {"fill(255, 0, 0)", [] { fill(255, 0, 0); }, {1, 0, 0, 1}},
        {"fill(255, 51)", [] { fill(255, 51); }, {1, 1, 1, 0.2f}},
        {"fill(0xFF0000FFu)", [] { fill(0xFF0000FFu); }, {1, 0, 0, 1}},
        {"fill(uint8_t)", [] { fill(uint8_t{255}); }, {1, 1, 1, 1}},
        {"colorMode(RGB, 1) fill(1)", [] { colorMode(RGB, 1), fill(1); }, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The last case changes the range to 1, so the range is set again before every case and
        // none depends on its position in the list.
        graphics.colorMode(RGB, 255);
        // No colour has components of -1, so a call that leaves the fill untouched fails, even
        // where black is expected.
        graphics.color_fill = glm::vec4(-1);
        c.call();
        for (int i = 0; i < 4; i++) EXPECT_NEAR(graphics.color_fill[i], c.fill[i], 1e-6f) << c.name;
    }
    // The last case has left the range at 1, and the strokes below count in units of 255.
    graphics.colorMode(RGB, 255);
    stroke(255);
    EXPECT_EQ(graphics.color_stroke, glm::vec4(1));
    // The literal is a double, which takes another overload than the int above. Black must come
    // out opaque.
    stroke(0.0);
    EXPECT_EQ(graphics.color_stroke, glm::vec4(0, 0, 0, 1));
    stroke(0x800000FFu);
    // The top byte 0x80 is 128, so alpha is 128 / 255, about 0.502.
    EXPECT_NEAR(graphics.color_stroke.a, 128.0f / 255.0f, 1e-6f);
    // The member form settles background(0) against background(PImage*) too.
    graphics.background(0);
    // Three different values make sure that a mix-up of the join, cap and miter arguments is
    // noticed.
    stroke_properties(0.5f, 0.25f, 90.0f);
    EXPECT_EQ(graphics.stroke_state.join_resolution, 0.5f);
    EXPECT_EQ(graphics.stroke_state.cap_resolution, 0.25f);
    EXPECT_EQ(graphics.stroke_state.miter_limit, 90.0f);
}

TEST_F(DrawingFunctions, RenderModeSettersStoreTheValueAsGiven) {
    kelvane_test::RecordingGraphics graphics(100, 100);
    g = &graphics;
    set_point_render_mode(POINT_RENDER_MODE_GEOMETRY_SHADER);
    // 77 is cast to the enum to show that the setter does not check or replace what it is given:
    // the getter must return the same number.
    set_stroke_render_mode(static_cast<StrokeRenderMode>(77));
    set_render_mode(RENDER_MODE_SORTED_BY_Z_ORDER);
    EXPECT_EQ(get_point_render_mode(), POINT_RENDER_MODE_GEOMETRY_SHADER);
    // The field is read directly as well as through the getter, so the value is known to be stored
    // in the graphics behind g. POINT_RENDER_MODE_GEOMETRY_SHADER has the numeric value 99.
    EXPECT_EQ(graphics.point_render_mode, 99);
    EXPECT_EQ(get_stroke_render_mode(), 77);
    EXPECT_EQ(get_render_mode(), RENDER_MODE_SORTED_BY_Z_ORDER);
    EXPECT_EQ(graphics.render_mode, RENDER_MODE_SORTED_BY_Z_ORDER);
}

}  // namespace
