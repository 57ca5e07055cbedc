/*
 * Takes the program from its command line to a main graphics, an audio unit and a set of
 * registered subsystems. `ostrel_init` runs the sketch's `arguments` and `settings` first, then
 * locks `config`, makes or adopts the standard records, brings up the platform for the
 * capabilities they ask for, runs their `init` and has them create `g` and `audio_device`. The
 * steps share the global record pointers, the registry and the ownership flags that later tell
 * `release_subsystems` what to delete. The last part keeps the global `pixels` matched to `g`,
 * borrowing or allocating the array by display density.
 */
#include "framework/runtime/startup.h"

#include <string>
#include <vector>

#include "framework/api/format.h"
#include "framework/api/settings_calls.h"
#include "framework/audio/audio_subsystem_sdl.h"
#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/graphics/capture.h"
#include "framework/graphics/opengl/subsystem_graphics_opengl33.h"
#include "framework/graphics/pgraphics.h"
#include "framework/graphics/sdl2d/subsystem_graphics_sdl2d.h"
#include "framework/platform/backend.h"
#include "framework/runtime/hid_events.h"
#include "framework/runtime/libraries.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"

namespace ostrel {

namespace {

// The project's version, given by the build.
constexpr const char* framework_version = "v" KELVANE_VERSION;

// True only while `pixels` came from `new[]` in `reallocate_pixel_buffers`. At density 1 the array
// belongs to `g`, and deleting it here would free memory this code does not own.
bool pixels_owned = false;

// Report lines are printed only while the start-up report is on; warnings and errors always.
template <typename... Args>
void report(Args&&... args) {
    if (print_console_info_during_initialization) console(std::forward<Args>(args)...);
}

// A switch nobody has set counts as off for graphics and audio, while libraries and events fall
// back to `settings_default`.
bool graphics_enabled() { return config.enable_graphics.value_or(false); }
bool audio_enabled() { return config.enable_audio.value_or(false); }

const char* unspecified_name(const Subsystem* s) { return subsystem_name(s, "( no name specified )"); }

// Renderer ids of OpenGL versions this framework is not built with.
struct UnbuiltRenderer {
    int id;
    const char* name;
    const char* option;
};
constexpr UnbuiltRenderer unbuilt_renderers[] = {{181, "RENDERER_OPENGL_2_0", "OPENGL_2_0"},
                                                 {182, "RENDERER_OPENGL_ES_3_0", "OPENGL_ES_3_0"},
                                                 {183, "RENDERER_OPENGL_ES_2_0", "OPENGL_ES_2_0"}};

// Renderer ids of 180 and above choose or reject a back end before the default choice.
void choose_renderer_record() {
    // Lower ids leave the back end alone; 176 and 177 are read again in `create_main_graphics`,
    // once `g` exists.
    if (renderer < 180) return;
    report("setting renderer from parameter `size()` ( or `ostrel::renderer` ).");
    BuiltinBackends& builtin = builtin_backends();
    Subsystem* made = nullptr;
    if (renderer == 180) {
        made = ostrel_create_subsystem_graphics_openglv33();
    } else if (renderer == 184) {
        // An unset option counts as on, so only an explicit false passes without the warning.
        if (!config.render_to_offscreen.is_set || config.render_to_offscreen.value) {
            // Past the lock on purpose: this back end cannot draw the main graphics into a buffer.
            config.render_to_offscreen.value = false;
            config.render_to_offscreen.is_set = true;
            warning("RENDERER_SDL_2D: rendering main graphics to buffer is not supported, disabling.");
        }
        // Without a factory `made` stays null, and `create_graphics_record` goes on to the hook or
        // the default unless a record is already in place.
        if (builtin.graphics_sdl_2d != nullptr) made = builtin.graphics_sdl_2d();
    } else if (renderer > 184) {
        warning("using custom renderer: ", renderer);
    }
    // This only reports. Id 181, for example, names `OPENGL_2_0` in the error and leaves `made`
    // null, so the choice is still open when this function returns.
    for (const UnbuiltRenderer& r : unbuilt_renderers) {
        if (r.id != renderer) continue;
        error(r.name, " requires `", r.option, "` to be defined ( add `-D", r.option,
              "` to the framework's compile definitions )", "; falling back to the compiled-in default renderer.");
    }
    // A record made here from the renderer id is ours to delete, like one from a factory.
    if (made != nullptr) {
        // A record made from the renderer id takes precedence over one already in the pointer, and
        // also over the creation hook, which is then not called.
        subsystem_graphics = made;
        framework_created_subsystems().graphics = true;
    }
}

void create_graphics_record() {
    if (!graphics_enabled()) {
        report("graphics disabled.");
        return;
    }
    choose_renderer_record();
    if (subsystem_graphics != nullptr) {
        report("client provided graphics subsystem ( including `size()` ).");
    } else {
        if (create_subsystem_graphics != nullptr) {
            report("creating graphics subsystem with callback.");
            subsystem_graphics = create_subsystem_graphics();
        } else {
            report("using default graphics subsystem ( no custom graphics subsystem provided ).");
            subsystem_graphics = ostrel_create_subsystem_graphics_openglv33();
        }
        // Set even when the factory returned null; `release_subsystems` checks the pointer as
        // well, so the flag alone deletes nothing.
        framework_created_subsystems().graphics = true;
        if (subsystem_graphics == nullptr) report("did not create graphics subsystem.");
    }
    if (subsystem_graphics != nullptr) {
        report(fl("created subsystem graphics"), unspecified_name(subsystem_graphics));
        // Registration order is the order in which later phases walk the records: graphics, audio,
        // libraries, then HID events, after whatever was registered before them.
        add_subsystem(subsystem_graphics);
    }
}

void create_audio_record() {
    if (!audio_enabled()) {
        report("audio disabled.");
        return;
    }
    if (subsystem_audio != nullptr) {
        report("client provided audio subsystem.");
    } else {
        if (create_subsystem_audio != nullptr) {
            report("creating audio subsystem via callback.");
            subsystem_audio = create_subsystem_audio();
        } else {
            report("no audio subsystem provided, using default ( SDL ).");
            if (builtin_backends().audio_sdl != nullptr) subsystem_audio = builtin_backends().audio_sdl();
        }
        framework_created_subsystems().audio = true;
        if (subsystem_audio == nullptr) report("did not create audio subsystem.");
    }
    report("adding audio subsystem.");
    if (subsystem_audio != nullptr) {
        report(fl("created subsystem audio"), unspecified_name(subsystem_audio));
        add_subsystem(subsystem_audio);
    }
}

void create_standard_records() {
    if (config.enable_libraries.value_or(settings_default::enable_libraries)) {
        if (subsystem_libraries != nullptr) {
            report("client provided library subsystem.");
        } else {
            subsystem_libraries = ostrel_create_subsystem_libraries();
            framework_created_subsystems().libraries = true;
        }
        report(fl("created subsystem libraries"), unspecified_name(subsystem_libraries));
        add_subsystem(subsystem_libraries);
    } else {
        report("libraries disabled.");
    }
    if (config.enable_events.value_or(settings_default::enable_events)) {
        if (subsystem_hid_events != nullptr) {
            report("client provided HID events subsystem.");
        } else {
            subsystem_hid_events = ostrel_create_subsystem_hid();
            framework_created_subsystems().hid_events = true;
        }
        report(fl("created subsystem HID events"), unspecified_name(subsystem_hid_events));
        add_subsystem(subsystem_hid_events);
    } else {
        report("HID events disabled.");
    }
}

// Brings up SDL for one record; false when that failed.
bool init_backend_for(const Subsystem* s) {
    // Callers must have checked that the record and its `get_flags` are not null.
    if (backend::platform_init_subsystem(s->get_flags())) {
        report(fl(""), "- ", unspecified_name(s));
        return true;
    }
    error(fl("couldn't initialize platform backend"), "@(", subsystem_name(s), ")");
    return false;
}

// False when start-up must end.
bool init_platform_backends() {
    // At once, the needs of all records are merged into a single request: one record asking for
    // video and events and another for audio give one call with those three set. Its failure ends
    // start-up, as no record can then be told apart from the others.
    if (!initialize_client_side_subsystems_deferred) {
        report(fl("init subsystems"), "initializing all subsystems at once.");
        SubsystemCapabilities all;
        for (const Subsystem* s : subsystems) {
            if (s == nullptr || s->get_flags == nullptr) continue;
            const SubsystemCapabilities c = s->get_flags();
            all.video |= c.video;
            all.audio |= c.audio;
            all.events |= c.events;
            all.gamepad |= c.gamepad;
            all.camera |= c.camera;
        }
        if (!backend::platform_init(all)) {
            error(fl("couldn't initialize platform backend"));
            return false;
        }
        return true;
    }
    report(fl("init subsystems"), "deferred initialization of client-side subsystems.");
    // The standard records come first, in this fixed order. Only a failure of the graphics record
    // ends start-up; without audio or input the program still goes on.
    const Subsystem* const first[] = {subsystem_graphics, subsystem_audio, subsystem_hid_events};
    for (const Subsystem* s : first) {
        if (s == nullptr || s->get_flags == nullptr) continue;
        if (!init_backend_for(s) && s == subsystem_graphics) return false;
    }
    report(fl(""), "(client-side subsystems)");
    for (size_t i = 0; i < subsystems.size(); ++i) {
        const Subsystem* s = subsystems[i];
        if (s == nullptr || s->get_flags == nullptr) continue;
        // These three had their turn above; the libraries record is not among them and is brought
        // up here with the client ones.
        if (s == subsystem_graphics || s == subsystem_audio || s == subsystem_hid_events) continue;
        init_backend_for(s);
    }
    return true;
}

void measure_display() {
    report(separator(true, 78));
    report("VIDEO CAPABILITIES");
    report(separator(true, 78));
    int w = 0;
    int h = 0;
    backend::get_display_size(w, h);
    // A side below 1 means the size is unknown, and the window size has to stand in for it.
    if (w >= 1 && h >= 1) {
        display_width = w;
        display_height = h;
        report(fl("display resolution"), w, " x ", h, " px");
    } else {
        warning(fl("setting display size to window size"), width, " x ", height, " px");
        display_width = static_cast<int>(width);
        display_height = static_cast<int>(height);
    }
    backend::print_video_diagnostics();
    // A side of -1 asks for the full display: with a 1920 x 1080 display, a width of -1 becomes
    // 1920. The exact comparison works because -1 is representable as a float. It must follow the
    // measuring above and come before the main graphics is created.
    if (width == -1.0f) width = static_cast<float>(display_width);
    if (height == -1.0f) height = static_cast<float>(display_height);
}

void init_records() {
    // Walking by index and reading the size each turn stays valid if an `init` registers another
    // record, which an iterator would not survive; that record is then initialised too. A failed
    // `init` is only warned about, and the record stays registered.
    for (size_t i = 0; i < subsystems.size(); ++i) {
        Subsystem* s = subsystems[i];
        if (s != nullptr && s->init != nullptr && !s->init()) warning("couldn't initialize subsystem.");
    }
}

void create_main_graphics() {
    if (!graphics_enabled() || subsystem_graphics == nullptr) return;
    if (subsystem_graphics->create_native_graphics != nullptr) {
        // Unset means offscreen here too, matching the test in `choose_renderer_record`, which has
        // stored false by now if the SDL 2D back end was picked.
        g = subsystem_graphics->create_native_graphics(config.render_to_offscreen.value_or(true));
    }
    if (renderer == 177) profile(0);
    if (renderer == 176) profile(1);
    backend::set_window_title(application_title);
}

void create_main_audio_unit() {
    if (!audio_enabled()) return;
    // This must happen before `create_audio`, which receives the address of `audio_unit_info`.
    if (!graphics_enabled() && !audio_unit_info.threaded) {
        warning(
            "headless mode forces audio onto a dedicated thread ( non-threaded audio cannot be pumped without "
            "a frame loop ).");
        audio_unit_info.threaded = true;
    }
    if (subsystem_audio != nullptr && subsystem_audio->create_audio != nullptr) {
        audio_device = subsystem_audio->create_audio(&audio_unit_info);
    }
}

void report_registered_subsystems() {
    report(fl("registered subsystems"));
    for (const Subsystem* s : subsystems) {
        if (s == nullptr) {
            report("    ", "(null subsystem)");
        } else {
            report("    ", "SUBSYS(", nf(static_cast<int>(s->id), 2), ") ", subsystem_name(s));
        }
    }
}

}  // namespace

BuiltinBackends& builtin_backends() {
    // Filled once, on first use, and returned by reference, so a caller can replace or clear an
    // entry before start-up reads it.
    static BuiltinBackends backends = [] {
        BuiltinBackends b;
        b.graphics_sdl_2d = ostrel_create_subsystem_graphics_sdl2d;
        b.audio_sdl = ostrel_create_subsystem_audio_sdl;
        return b;
    }();
    return backends;
}

int ostrel_init(int argc, char** argv) {
    // Has to come first: the `run_..._callback` calls below go through the slots this fills.
    install_sketch_callbacks();
    std::vector<std::string> args;
    // The program name is left out, so `app a b` yields `a` and `b`. A null entry becomes an empty
    // string, because building a `std::string` from null is undefined.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    run_arguments_callback(args);
    // Only now: `arguments` may have done the program's whole work already (an offline render) and ended it.
    backend::catch_interrupts();
    run_settings_callback();

    // An explicit borderless choice is kept and at most warned about; only an unset one is
    // switched on. This stands before the lock because it uses the option's setter.
    if (config.shaped_window.value_or(false)) {
        if (config.borderless.is_set && !config.borderless.value) {
            warning("shaped_window + explicit borderless(false): titlebar on a shaped window is degenerate");
        } else if (!config.borderless.is_set) {
            config.borderless(true);
        }
    }

    report(separator(true, 78));
    report(fl("Ostrel version"), framework_version);
    report(separator(false, 78));
    config.locked = true;

    // The records must be registered before the platform comes up, since `init_platform_backends`
    // reads their `get_flags`, and their `init` runs only after that.
    create_graphics_record();
    create_audio_record();
    create_standard_records();
    if (!init_platform_backends()) return 1;
    if (subsystem_graphics != nullptr) measure_display();
    backend::set_app_metadata(application_title, "1.0", application_identifier);
    init_records();
    create_main_graphics();
    create_main_audio_unit();
    report(fl("'Vertex' struct size"), vertex_struct_size, " bytes");
    set_initialized(true);
    // By now `g` and `audio_device` have been created where enabled, so `setup_pre` operations can
    // use them after a null check.
    for_each_subsystem(&Subsystem::setup_pre);
    if (g != nullptr && graphics_enabled()) {
        // The size `g` really has replaces the requested one, and the pixel mirror is then built
        // from it.
        width = g->width;
        height = g->height;
        reallocate_pixel_buffers();
    }
    report_registered_subsystems();
    Capture::flush_pending_opens();
    return 0;
}

void release_pixel_mirror() {
    // Clearing the pointer, length and flag together makes a repeated call harmless.
    if (pixels_owned) delete[] pixels;
    pixels = nullptr;
    pixels_length = 0;
    pixels_owned = false;
}

bool pixel_mirror_owned() { return pixels_owned; }

void reallocate_pixel_buffers() {
    if (g == nullptr) {
        release_pixel_mirror();
        return;
    }
    const int reported_density = g->displayDensity();
    // Any reported density below 2, including zero or a negative one, counts as 1, which also
    // keeps the cast to `size_t` in range.
    const size_t density = reported_density >= 2 ? static_cast<size_t>(reported_density) : 1;
    const float w = g->width;
    const float h = g->height;
    // Each side is cut to whole pixels before multiplying: 640.5 x 360 gives 640 * 360 = 230400. A
    // zero, negative or NaN side gives 0 and empties the mirror.
    const size_t length = (w > 0.0f && h > 0.0f) ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    if (length == 0) {
        release_pixel_mirror();
        return;
    }
    const size_t device_length = g->pixels != nullptr ? g->pixel_buffer_length : 0;
    // Nothing changes if both arrays already fit, so the pixel contents survive. At density 2,
    // 230400 logical pixels need 2 * 2 * 230400 = 921600 device pixels; a missing device array
    // counts as 0 and forces a rebuild.
    if (pixels != nullptr && pixels_length == length && device_length == density * density * length) return;
    // Dropped before `g` is asked for its buffer, so a failure below leaves `pixels` empty instead
    // of pointing at an outdated array.
    release_pixel_mirror();
    if (!g->ensure_pixel_buffer()) return;
    if (density == 1) {
        if (g->pixels == nullptr) return;
        pixels = g->pixels;
    } else {
        // `g` holds density squared device pixels per logical one, so its array cannot serve as
        // the logical one. The trailing parentheses zero the new array.
        pixels = new uint32_t[length]();
        pixels_owned = true;
    }
    // Set last, so every early return above leaves a null `pixels` with length 0.
    pixels_length = length;
}

}  // namespace ostrel
