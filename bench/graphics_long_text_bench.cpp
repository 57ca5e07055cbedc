// A frame's entity drawing with room generators and a comment box whose names and comment are millions of
// characters long, against the same scene with short ones: letters only, words between blanks, and lines between
// line feeds. Three scenes: a room named with a million characters beside a comment of a million, a room named
// with five million, and five rooms each named with a different million. The scene is drawn as the scene canvas
// draws it (the window's centre at the scene origin, scale 1) with the interface font, into the OpenGL 3.3 graphics
// on the X display (Xvfb's Mesa: drawing, flush and glFinish) and into the recording graphics (drawing only, on
// the CPU). Every frame also draws a line of figures that is new each time, as the window's info panel does with
// the same font. Each iteration times one frame of the short scene, of the long one, and of one whose texts are
// cut to about what shows of the long ones; the counters give each, the ratios, the first two long frames (which
// lay the texts out), the allocations of a long frame, the memory the long scene holds and the process's peak.
// The typing benchmarks time one key typed into the middle of the comment or the name, with the frame that shows
// it, against the same typed into a short one.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/graphics_long_text_bench
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/listener_stereo.h"
#include "app/scene/room.h"
#include "app/shell/interface_fonts.h"
#include "framework/api/loading.h"
#include "framework/graphics/opengl/opengl_window.h"
#include "framework/graphics/opengl/pgraphics_opengl_3.h"
#include "framework/graphics/pfont.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/recording_graphics.h"

namespace {

constexpr float rate = 48000;
constexpr float window_width = 1920;
constexpr float window_height = 1080;
constexpr size_t long_length = 1000000;

enum TextKind { letters, words, lines };

// A deterministic text of `length` characters: letters only, or words of 1 to 9 letters between blanks,
// or such words in lines of about 60 characters between line feeds; each variant another.
std::string make_text(TextKind kind, size_t length, size_t variant = 0) {
    std::string text;
    text.reserve(length);
    size_t word = 0, line = 0;
    for (size_t i = 0; text.size() < length; ++i) {
        const char letter = static_cast<char>('a' + (i * 7 + variant * 3) % 26);
        if (kind != letters && word >= 1 + (i * 5 + variant) % 9) {
            const bool feed = kind == lines && line >= 60;
            text.push_back(feed ? '\n' : ' ');
            line = feed ? 0 : line + 1;
            word = 0;
            continue;
        }
        text.push_back(letter);
        ++word;
        ++line;
    }
    return text;
}

std::unique_ptr<ostrel::PFont> interface_font() {
    const std::string path = std::string("/usr/share/fonts/truetype/jetbrains-mono/") + kelvane_font_regular_file;
    if (!std::filesystem::exists(path)) return nullptr;
    std::unique_ptr<ostrel::PFont> f(
        ostrel::loadFont(path, kelvane_interface_font_size, kelvane_interface_characters()));
    if (f) f->snap_to_pixels = true;
    return f;
}

// The long texts of a scene.
struct Texts {
    std::vector<std::string> names;
    std::string comment;
};

enum SceneKind { name_and_comment, five_million_name, five_names };

Texts long_texts(SceneKind scene, TextKind kind) {
    switch (scene) {
        case name_and_comment: {
            std::string text = make_text(kind, long_length);
            return {{text}, text};
        }
        case five_million_name:
            return {{make_text(kind, 5 * long_length)}, "a short comment"};
        case five_names: {
            Texts t{{}, "a short comment"};
            for (size_t i = 0; i < 5; ++i) t.names.push_back(make_text(kind, long_length, i + 1));
            return t;
        }
    }
    return {};
}

// The texts cut to about what shows of them: each name's middle 200 characters (wider than the window) and the
// comment's first 60 lines.
Texts shown_texts(const Texts& long_ones) {
    Texts t;
    for (const std::string& name : long_ones.names) t.names.push_back(name.substr(name.size() / 2 - 100, 200));
    t.comment = long_ones.comment.substr(0, 60 * KelvaneCommentBox::line_length);
    return t;
}

// Room generators in a row through the origin (the first at the origin) and a comment box above and to the left of
// them, with a listener and an oscillator beside them.
struct Scene {
    KelvaneRoom room;
    KelvaneGeneratorRoom* generator = nullptr;  // the first
    KelvaneCommentBox* comment = nullptr;
    std::vector<KelvaneEntity*> entities;

    Scene(const std::string& name, const std::string& text) : Scene(Texts{{name}, text}) {}

    explicit Scene(const Texts& texts) {
        for (size_t i = 0; i < texts.names.size(); ++i) {
            auto* room_generator = new KelvaneGeneratorRoom(rate);
            room_generator->text = texts.names[i];
            room_generator->set_radius(120);
            const float step = i % 2 == 1 ? -1.0f : 1.0f;
            room_generator->set_position({step * 350.0f * static_cast<float>((i + 1) / 2), 150.0f * (i % 2), 0});
            room.generators.push_back(room_generator);
        }
        generator = static_cast<KelvaneGeneratorRoom*>(room.generators.front());
        auto* oscillator = new KelvaneGeneratorOscillator(rate);
        oscillator->set_position({300, 200, 0});
        room.generators.push_back(oscillator);
        auto* listener = new KelvaneListenerStereo;
        listener->set_position({200, -100, 0});
        room.listeners.push_back(listener);
        comment = new KelvaneCommentBox;
        comment->text = texts.comment;
        comment->set_position({-700, -400, 0});
        room.comments.push_back(comment);
        room.update_capacity();
        room.collect_entities(entities);
    }

    int frames = 0;

    // The entities, and a line of figures new every frame in the same font, as the info panel draws.
    void draw(ostrel::PGraphics& g) {
        g.pushMatrix();
        g.translate(window_width / 2, window_height / 2, 0);
        for (KelvaneEntity* e : entities) e->update_display_state();
        for (KelvaneEntity* e : entities) e->draw(&g);
        g.popMatrix();
        g.pushStyle();
        g.fill(255.0f);
        g.textFont(KelvaneGeneratorRoom::font);
        g.text_str("FRAME " + std::to_string(++frames), 20, 40);
        g.textFont(nullptr);
        g.popStyle();
    }
};

int64_t peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int64_t resident_kib() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Times `frame` on the short, the long and the shown scene (the long texts cut to about what shows of them)
// once per iteration and reports each, the ratios, the first two long frames, the long frame's allocations, the
// memory the long scene holds and the process's peak. The arguments: the kind of text, and the scene.
template <typename Frame>
void short_against_long(benchmark::State& state, Frame frame) {
    std::unique_ptr<ostrel::PFont> font = interface_font();
    if (!font) {
        state.SkipWithError("JetBrains Mono is not installed");
        return;
    }
    KelvaneGeneratorRoom::font = font.get();
    KelvaneCommentBox::font = font.get();
    const auto kind = static_cast<TextKind>(state.range(0));
    const Texts texts = long_texts(static_cast<SceneKind>(state.range(1)), kind);
    Texts short_texts{std::vector<std::string>(texts.names.size(), "a room"), "a short comment"};
    Scene short_scene(short_texts);
    frame(short_scene);
    Scene shown_scene(shown_texts(texts));
    frame(shown_scene);
    const int64_t resident_before = resident_kib();
    {
        Scene long_scene(texts);
        using clock = std::chrono::steady_clock;
        // The first frames lay the texts out; later ones reuse the layouts.
        double first_seconds[2] = {};
        for (double& seconds : first_seconds) {
            const clock::time_point t0 = clock::now();
            frame(long_scene);
            seconds = std::chrono::duration<double>(clock::now() - t0).count();
        }
        double short_seconds = 0, shown_seconds = 0, long_seconds = 0;
        int64_t allocations = 0, frames = 0;
        for (auto _ : state) {
            const clock::time_point t0 = clock::now();
            frame(short_scene);
            const clock::time_point t1 = clock::now();
            frame(shown_scene);
            const clock::time_point t2 = clock::now();
            {
                kelvane_test::AllocationScope scope;
                frame(long_scene);
                allocations += scope.count();
            }
            short_seconds += std::chrono::duration<double>(t1 - t0).count();
            shown_seconds += std::chrono::duration<double>(t2 - t1).count();
            long_seconds += std::chrono::duration<double>(clock::now() - t2).count();
            ++frames;
        }
        const double n = static_cast<double>(frames);
        state.counters["short_ms"] = short_seconds * 1000 / n;
        state.counters["shown_ms"] = shown_seconds * 1000 / n;
        state.counters["long_ms"] = long_seconds * 1000 / n;
        state.counters["long/short"] = long_seconds / short_seconds;
        state.counters["long/shown"] = long_seconds / shown_seconds;
        state.counters["first_ms"] = first_seconds[0] * 1000;
        state.counters["second_ms"] = first_seconds[1] * 1000;
        state.counters["long_allocs/frame"] = static_cast<double>(allocations) / n;
        state.counters["held_MiB"] = static_cast<double>(resident_kib() - resident_before) / 1024;
        state.counters["peak_MiB"] = static_cast<double>(peak_resident_kib()) / 1024;
        benchmark::DoNotOptimize(long_scene.comment->box_height);
    }
    KelvaneGeneratorRoom::font = nullptr;
    KelvaneCommentBox::font = nullptr;
}

// Drawing only, into the recording graphics; the shapes are dropped after each frame.
void long_text_recorded(benchmark::State& state) {
    kelvane_test::RecordingGraphics g(window_width, window_height, kelvane_test::RecordingGraphics::Lists::reserved);
    ostrel::g = &g;
    short_against_long(state, [&](Scene& scene) {
        scene.draw(g);
        g.renderer.clear();
    });
    ostrel::g = nullptr;
}
BENCHMARK(long_text_recorded)
    ->ArgNames({"letters/words/lines", "name+comment/5M_name/five_names"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The whole frame through the OpenGL 3.3 graphics in a 1920 × 1080 offscreen surface.
void long_text_opengl(benchmark::State& state) {
    ostrel::print_console_info_during_initialization = false;
    ostrel::config.antialiasing(1);
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ostrel::OpenGLGraphicsInfo info;
    info.width = static_cast<int>(window_width);
    info.height = static_cast<int>(window_height);
    if (!ostrel::backend::platform_init({.video = true}) ||
        !ostrel::SUBSYSTEM_GRAPHICS_OPENGL::init(&window, &context, info)) {
        state.SkipWithError("no OpenGL 3.3 graphics on this display");
        return;
    }
    const auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    {
        ostrel::PGraphicsOpenGL_3 g(true);
        g.init(nullptr, static_cast<int>(window_width), static_cast<int>(window_height), false);
        ostrel::g = &g;
        short_against_long(state, [&](Scene& scene) {
            g.beginDraw();
            g.background(0.2f * 255.0f);
            scene.draw(g);
            g.endDraw();
            finish();
        });
        ostrel::g = nullptr;
    }
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    ostrel::backend::platform_quit();
}
BENCHMARK(long_text_opengl)
    ->ArgNames({"letters/words/lines", "name+comment/5M_name/five_names"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

KelvaneTextEditable& comment_of(Scene& scene) { return *scene.comment; }
KelvaneTextEditable& name_of(Scene& scene) { return *scene.generator; }

// One key typed into the middle of a text while it is edited, and the frame that shows it, into the recording
// graphics; each iteration types into the text of a scene of short texts and of the scene of `long_texts`.
void time_typing(benchmark::State& state, const Texts& long_texts, KelvaneTextEditable& (*edited)(Scene&)) {
    std::unique_ptr<ostrel::PFont> font = interface_font();
    if (!font) {
        state.SkipWithError("JetBrains Mono is not installed");
        return;
    }
    KelvaneCommentBox::font = font.get();
    KelvaneGeneratorRoom::font = font.get();
    kelvane_test::RecordingGraphics g(window_width, window_height, kelvane_test::RecordingGraphics::Lists::reserved);
    ostrel::g = &g;
    const int64_t resident_before = resident_kib();
    Scene short_scene("a room", "a short comment");
    Scene long_scene(long_texts);
    for (Scene* scene : {&short_scene, &long_scene}) {
        edited(*scene).editing = true;
        edited(*scene).cursor = edited(*scene).text.size() / 2;
        scene->draw(g);
        g.renderer.clear();
    }
    using clock = std::chrono::steady_clock;
    double short_seconds = 0, long_seconds = 0;
    int64_t keys = 0;
    for (auto _ : state) {
        const clock::time_point t0 = clock::now();
        edited(short_scene).insert_char('k');
        short_scene.draw(g);
        g.renderer.clear();
        const clock::time_point t1 = clock::now();
        edited(long_scene).insert_char('k');
        long_scene.draw(g);
        g.renderer.clear();
        short_seconds += std::chrono::duration<double>(t1 - t0).count();
        long_seconds += std::chrono::duration<double>(clock::now() - t1).count();
        ++keys;
    }
    const double n = static_cast<double>(keys);
    state.counters["short_ms"] = short_seconds * 1000 / n;
    state.counters["long_ms"] = long_seconds * 1000 / n;
    state.counters["long/short"] = long_seconds / short_seconds;
    state.counters["held_MiB"] = static_cast<double>(resident_kib() - resident_before) / 1024;
    ostrel::g = nullptr;
    KelvaneCommentBox::font = nullptr;
    KelvaneGeneratorRoom::font = nullptr;
}

// Typing into a long comment.
void typing_into_comment(benchmark::State& state) {
    time_typing(state, Texts{{"a room"}, make_text(static_cast<TextKind>(state.range(0)), long_length)}, comment_of);
}
BENCHMARK(typing_into_comment)->ArgName("letters/words/lines")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Typing into a room's name of a million or five million characters.
void typing_into_room_name(benchmark::State& state) {
    const std::string name = make_text(static_cast<TextKind>(state.range(0)), static_cast<size_t>(state.range(1)));
    time_typing(state, Texts{{name}, "a short comment"}, name_of);
}
BENCHMARK(typing_into_room_name)
    ->ArgNames({"letters/words/lines", "characters"})
    ->ArgsProduct({{0, 1, 2}, {1000000, 5000000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
