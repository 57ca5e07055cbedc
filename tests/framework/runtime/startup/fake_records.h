// Fake graphics and audio records for start-up and frame-loop tests: every operation appends its name to one
// journal, so tests can check what ran and in which order.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"
#include "framework/runtime/startup.h"
#include "framework/runtime/subsystem.h"

namespace fakes {

// What the test's `settings()` and `arguments()` entry points run (sketch_hooks.cpp).
extern std::function<void()> on_settings;
extern std::function<void(const std::vector<std::string>&)> on_arguments;

// SDL without a display or a sound card, unless the environment chose drivers.
inline void use_headless_drivers() {
    setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
}

// Runs start-up with a program name and `args`.
int start(std::vector<std::string> args = {});

inline std::vector<std::string>& journal() {
    static std::vector<std::string> entries;
    return entries;
}
inline void note(const std::string& entry) { journal().push_back(entry); }

// Entries of the journal that start with `prefix`, in order.
inline std::vector<std::string> entries_with(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : journal()) {
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
}

// A graphics object without a back end: a real `PGraphics` whose init, hint and per-frame state reset
// journal themselves. Its pixel mirror is the graphics core's own.
struct FakeGraphics : ostrel::PGraphics {
    bool offscreen = false;

    FakeGraphics() : ostrel::PGraphics(true) {
        width = 320;
        height = 200;
    }
    // Like a real back end, it makes its own surface of the size: no pixel array is adopted.
    void init(uint32_t*, int w, int h, bool) override {
        width = static_cast<float>(w);
        height = static_cast<float>(h);
        note("g.init " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(pixel_format));
    }
    void hint(uint16_t code) override {
        note("g.hint " + std::to_string(code));
        ostrel::PGraphics::hint(code);
    }
    void set_default_graphics_state() override { note("g.set_default_graphics_state"); }
};
inline FakeGraphics* as_fake(ostrel::PGraphics* g) { return static_cast<FakeGraphics*>(g); }

// The render mode, stroke render mode and point render mode of a graphics object, as "r s p".
inline std::string render_modes(const ostrel::PGraphics* g) {
    return std::to_string(g->render_mode) + " " + std::to_string(g->stroke_render_mode) + " " +
           std::to_string(g->point_render_mode);
}

inline FakeGraphics*& created_graphics() {
    static FakeGraphics* graphics = nullptr;
    return graphics;
}
inline bool& pacing_answer() {
    static bool answer = false;
    return answer;
}
inline std::vector<float>& pacing_requests() {
    static std::vector<float> requests;
    return requests;
}
inline int& next_density() {
    static int density = 1;
    return density;
}

// A graphics record whose operations journal themselves; its shutdown deletes the main graphics it created.
inline ostrel::Subsystem* new_graphics_record(ostrel::SubsystemCapabilities caps = {}) {
    auto* s = new ostrel::Subsystem;
    static ostrel::SubsystemCapabilities flags;
    flags = caps;
    s->get_flags = [] { return flags; };
    s->init = [] {
        note("gfx.init");
        return true;
    };
    s->setup_pre = [] { note("gfx.setup_pre"); };
    s->setup_post = [] { note("gfx.setup_post"); };
    s->update_loop = [] { note("gfx.update_loop"); };
    s->draw_pre = [] { note("gfx.draw_pre"); };
    s->draw_post = [] { note("gfx.draw_post"); };
    s->shutdown = [] {
        note("gfx.shutdown");
        delete created_graphics();
        created_graphics() = nullptr;
    };
    s->event = [](const ostrel::OstrelEvent*) { note("gfx.event"); };
    s->event_in_update_loop = [](const ostrel::OstrelEvent*) { note("gfx.event_in_update_loop"); };
    s->name = [] { return "Fake Graphics"; };
    s->hint = [](uint16_t code) { note("gfx.hint " + std::to_string(code)); };
    s->create_native_graphics = [](bool offscreen) {
        auto* f = new FakeGraphics;
        f->offscreen = offscreen;
        f->pixel_density = static_cast<uint8_t>(next_density());
        note(std::string("gfx.create_native_graphics ") + (offscreen ? "offscreen" : "direct"));
        // The first one is the main graphics, which the record owns; later ones belong to their callers.
        if (created_graphics() == nullptr) created_graphics() = f;
        return static_cast<ostrel::PGraphics*>(f);
    };
    s->frame_pacing = [](float rate) {
        pacing_requests().push_back(rate);
        return pacing_answer();
    };
    return s;
}

// An audio record that journals its operations and makes units from the description it is given.
inline ostrel::Subsystem* new_audio_record(ostrel::SubsystemCapabilities caps = {}) {
    auto* s = new ostrel::Subsystem;
    static ostrel::SubsystemCapabilities flags;
    flags = caps;
    s->get_flags = [] { return flags; };
    s->setup_pre = [] { note("audio.setup_pre"); };
    s->setup_post = [] { note("audio.setup_post"); };
    s->update_loop = [] { note("audio.update_loop"); };
    s->shutdown = [] { note("audio.shutdown"); };
    s->name = [] { return "Fake Audio"; };
    s->create_audio = [](ostrel::AudioUnitInfo* info) {
        note(std::string("audio.create_audio ") + (info->threaded ? "threaded" : "pumped"));
        static std::vector<std::unique_ptr<ostrel::PAudio>> units;
        units.push_back(std::make_unique<ostrel::PAudio>(info));
        return units.back().get();
    };
    s->start = [](ostrel::PAudio* unit) { note(unit != nullptr ? "audio.start" : "audio.start null"); };
    s->stop = [](ostrel::PAudio* unit) { note(unit != nullptr ? "audio.stop" : "audio.stop null"); };
    return s;
}

// Sketch callbacks that journal themselves.
inline void install_journaling_sketch() {
    ostrel::set_setup_callback([] { note("setup"); });
    ostrel::set_draw_callback([] { note("draw"); });
    ostrel::set_update_callback([] { note("update"); });
    ostrel::set_post_callback([] { note("post"); });
    ostrel::set_shutdown_callback([] { note("sketch.shutdown"); });
    ostrel::set_windowClosed_callback([] { note("windowClosed"); });
    ostrel::set_windowResized_callback(
        [](int w, int h) { note("windowResized " + std::to_string(w) + "x" + std::to_string(h)); });
}

// Captures log lines without headers.
class Log {
public:
    std::vector<std::string> console_lines, warnings, errors;
    Log() {
        ostrel::console_emit_timestamp = ostrel::warning_emit_timestamp = ostrel::error_emit_timestamp = false;
        ostrel::set_console_output_function([this](const std::string& l) { console_lines.push_back(l); });
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(l); });
    }
    ~Log() {
        ostrel::set_console_output_function({});
        ostrel::set_warning_output_function({});
        ostrel::set_error_output_function({});
        ostrel::console_emit_timestamp = ostrel::warning_emit_timestamp = ostrel::error_emit_timestamp = true;
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace fakes
