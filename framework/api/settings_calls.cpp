/*
 * Carries out the sketch's settings calls by writing shared globals or forwarding to the platform
 * backend and the subsystems. `size`, `profile(HEADLESS)` and the `audio` forms fill `config`, the
 * main size, `renderer` and `audio_unit_info`. `size` and `audio` refuse to act once
 * `is_initialized()` is true, and the headless switch stops at `config.locked`. The offscreen and
 * audio creation calls go through function pointers in the subsystem records, which are tested for
 * null before use. Misuse mostly ends in a warning and an ignored call, not a failure the sketch
 * must handle.
 */
#include "framework/api/settings_calls.h"

#include <cmath>
#include <span>

#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/graphics/obj/pgraphics_obj.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/startup.h"
#include "framework/runtime/subsystem.h"

namespace ostrel {

// A replaceable hook, not a fixed call: `createGraphics` reads it on each OBJ request, so storing
// null here turns those requests into an error message and a null result.
PGraphics* (*obj_graphics_factory)(const std::string&, float, float) = make_obj_graphics;

namespace {

// One flag per message that could otherwise repeat every frame. They are set on the first warning
// and stay set for the life of the process; the call is still ignored or answered as before, only
// silently.
bool warned_other_renderers = false;
bool warned_headless_after_lock = false;
bool warned_profile_without_g = false;
bool warned_sample_rate = false;
bool warned_input_channels = false;
bool warned_output_channels = false;
bool warned_buffer_size = false;

// The render modes, stroke modes, point modes and hint of the two profiles.
struct ProfileModes {
    int render;
    int stroke;
    int point;
    uint16_t hint;
};
// Indexed directly by the profile number, row 0 for PROFILE_2D and row 1 for PROFILE_3D, so a
// caller must rule out other values, HEADLESS (2) included, before reading it.
constexpr ProfileModes profile_modes[2] = {{145, 80, 97, 160}, {144, 83, 98, 162}};

// Returns true when the size is refused, so callers leave on true. A side of -1, which `size`
// accepts, is refused here like 0.
bool refuse_bad_size(int width, int height) {
    if (width > 0 && height > 0) return false;
    warning("'createGraphics' :: width and height must be greater than 0 ( got ", width, " x ", height,
            " ). no graphics created.");
    return true;
}

// The common offscreen path of the createGraphics forms.
PGraphics* create_offscreen(int width, int height, int pixel_format) {
    // Both the subsystem and its factory pointer can be absent; either case gives null without a
    // message.
    if (subsystem_graphics == nullptr || subsystem_graphics->create_native_graphics == nullptr) return nullptr;
    PGraphics* graphics = subsystem_graphics->create_native_graphics(true);
    if (graphics == nullptr) return nullptr;
    // A negative `pixel_format` means no choice was made and keeps what the factory set. The
    // format is stored before `init` runs, so it is already in place when the graphics is
    // initialised.
    if (pixel_format >= 0) graphics->pixel_format = static_cast<PixelFormat>(pixel_format);
    graphics->init(nullptr, width, height, false);
    return graphics;
}

// The gate shared by the `audio` forms. A refusal leaves both `config` and `audio_unit_info`
// untouched; success has the side effect of switching audio on, so call it only when the
// description is about to be written.
bool audio_call_allowed(int input_channels, int output_channels) {
    if (is_initialized()) {
        warning("`audio()` must be called before or within `settings()`.");
        return false;
    }
    // The description stores channel counts in 8 bits; a wider value would silently become another count.
    const auto valid = [](int channels) { return channels >= -1 && channels <= 127; };
    // Must run on the full ints, before the callers narrow them to `int8_t`: 300 channels would
    // otherwise be stored as 44.
    if (!valid(input_channels) || !valid(output_channels)) {
        warning("'audio' :: channel counts must lie in -1..127 ( got ", input_channels, " in, ", output_channels,
                " out ). call ignored.");
        return false;
    }
    config.enable_audio(true);
    return true;
}

// Common body of the four getters. `warned` is the calling getter's own flag, so each getter warns
// once on its own account. An early call still goes on to the device check and gives 0 while there
// is no main unit.
int audio_getter(const char* name, bool& warned, int (*field)(const PAudio&)) {
    if (!is_initialized() && !warned) {
        warning("'", name, "' :: ", "only call function after `settings()` e.g in `setup()` or later");
        warned = true;
    }
    return audio_device != nullptr ? field(*audio_device) : 0;
}

}  // namespace

void size(int width_, int height_, int renderer_) {
    if (is_initialized()) {
        warning("`size()` must be called before or within `settings()`.");
        return;
    }
    // Reached only before initialisation finishes, so a late call changes neither the config nor
    // the stored size. A later call within `settings()` overwrites an earlier one.
    config.enable_graphics(true);
    width = static_cast<float>(width_);
    height = static_cast<float>(height_);
    renderer = renderer_;
}

void profile(int p) {
    // HEADLESS has to be handled before the test of `g`, because it belongs in `settings()`, where
    // there is no main graphics yet.
    if (p == HEADLESS) {
        if (config.locked) {
            if (!warned_headless_after_lock) {
                warning("'profile' :: 'profile(HEADLESS)' must be called in 'settings()' :: call ignored.");
                warned_headless_after_lock = true;
            }
            return;
        }
        // An `enable_graphics` that was never set counts as false, so the override warning appears
        // only if graphics had been switched on explicitly, as `size` does.
        if (config.enable_graphics.value_or(false)) {
            warning("'profile' :: 'profile(HEADLESS)' overrides 'size()' :: graphics disabled ( last-wins ).");
        }
        config.enable_graphics(false);
        config.enable_events(false);
        set_frame_rate(1.0f);
        return;
    }
    if (g == nullptr) {
        if (!warned_profile_without_g) {
            warning("'profile' :: use 'profile' only in 'setup()' or 'draw()' ( not in 'settings()' ).");
            warned_profile_without_g = true;
        }
        return;
    }
    profile(p, g);
}

void profile(int p, PGraphics* graphics) {
    // This range check protects the table lookup below. Other profile numbers are dropped without
    // a message, including those passed on by the one-argument form.
    if (graphics == nullptr || (p != PROFILE_2D && p != PROFILE_3D)) return;
    const ProfileModes& modes = profile_modes[p];
    graphics->render_mode = static_cast<RenderMode>(modes.render);
    graphics->stroke_render_mode = modes.stroke;
    graphics->point_render_mode = modes.point;
    hint(modes.hint);
}

void hint(uint16_t code) {
    // Subsystems get the hint first and the main graphics after them; without a main graphics the
    // subsystems still receive it.
    for_each_subsystem(&Subsystem::hint, code);
    if (g != nullptr) g->hint(code);
}

PGraphics* createGraphics(int width_, int height_, int renderer_) {
    if (subsystem_graphics == nullptr) return nullptr;
    if (refuse_bad_size(width_, height_)) return nullptr;
    if (!warned_other_renderers && renderer_ != RENDERER_DEFAULT && renderer_ != PDF) {
        warning("'createGraphics' :: other renderers are not supported yet");
        warned_other_renderers = true;
    }
    if (renderer_ == PDF) {
        error("PDF renderer requires a filename. Use createGraphics(width, height, PDF, filename)");
        return nullptr;
    }
    if (renderer_ == OBJ) {
        error("OBJ renderer requires a filename. Use createGraphics(width, height, OBJ, filename)");
        return nullptr;
    }
    // -1 asks `create_offscreen` to keep the pixel format the factory chose.
    return create_offscreen(width_, height_, -1);
}

PGraphics* createGraphics(int width_, int height_, PixelFormat format) {
    if (subsystem_graphics == nullptr) return nullptr;
    if (refuse_bad_size(width_, height_)) return nullptr;
    return create_offscreen(width_, height_, static_cast<int>(format));
}

PGraphics* createGraphics(int width_, int height_, int renderer_, const std::string& filename) {
    if (renderer_ == OBJ) {
        // The OBJ path does not touch `subsystem_graphics`, so an exporter can be made without a
        // graphics subsystem. Only the size and the hook are checked.
        if (refuse_bad_size(width_, height_)) return nullptr;
        if (obj_graphics_factory == nullptr) {
            error("'createGraphics' :: the OBJ exporter is not part of this build. no graphics created.");
            return nullptr;
        }
        return obj_graphics_factory(filename, static_cast<float>(width_), static_cast<float>(height_));
    }
    if (renderer_ == PDF) {
        error("'createGraphics' :: no PDF renderer is available; cannot write '", filename, "'.");
        return nullptr;
    }
    // Any other renderer falls back to the form without a file name: `filename` is dropped and the
    // result is an ordinary offscreen graphics or null.
    warning("createGraphics with filename only supports PDF and OBJ renderers");
    return createGraphics(width_, height_, renderer_);
}

void fullScreen(int width_, int height_, int display) {
    // Records the size as `size` does, but leaves `config` and `renderer` alone.
    width = static_cast<float>(width_);
    height = static_cast<float>(height_);
    backend::set_fullscreen(true, display);
}

void windowed() { backend::set_fullscreen(false, -1); }

void cursor() { backend::set_cursor_visible(true); }
void noCursor() { backend::set_cursor_visible(false); }

void cursor(const PImage* image, int x, int y, float density) {
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // values.
    if (!(density > 0.0f)) {
        warning("cursor: density must be greater than 0 (", density, "); ignoring");
        return;
    }
    if (image == nullptr || image->pixels == nullptr) {
        // An image without pixels is passed on as a null image of size 0 by 0, so the backend, not
        // this function, decides what that request does.
        backend::set_cursor_image(nullptr, 0, 0, x, y, density);
        return;
    }
    backend::set_cursor_image(image->pixels, static_cast<int>(image->width), static_cast<int>(image->height), x, y,
                              density);
}

void window_shape(PImage* mask, bool auto_scale) {
    // An unset `shaped_window` counts as false. This test comes first, so even a reset with a null
    // mask needs the setting.
    if (!config.shaped_window.value_or(false)) {
        warning("window_shape: config.shaped_window(true) was not set in settings(). Call ignored.");
        return;
    }
    if (mask == nullptr) {
        backend::set_window_shape({}, 0, 0, false);
        return;
    }
    if (mask->pixels == nullptr) {
        warning("window_shape: mask has no pixel data (null pixels). Use loadImage() or ensure pixels are allocated.");
        return;
    }
    const int w = static_cast<int>(mask->width);
    const int h = static_cast<int>(mask->height);
    // The span carries this count as its length, so `pixels` must hold at least that many values.
    // It is a view of the mask's own memory, not a copy.
    const size_t count = checked_pixel_count(w, h);
    backend::set_window_shape(std::span<const uint32_t>(mask->pixels, count), w, h, auto_scale);
}

void cursor(int kind) {
    // The cast turns negative kinds into huge values, so one comparison covers both ends: -1
    // becomes 4294967295 and is rejected, and 0..117 pass.
    if (static_cast<unsigned>(kind) >= 118u) {
        warning("cursor: unknown cursor kind (", kind, "); ignoring");
        return;
    }
    // Choosing a kind also undoes an earlier `noCursor`, unlike the image form, which leaves
    // visibility alone.
    backend::set_cursor_visible(true);
    backend::set_cursor_kind(kind);
}

void audio(int input_channels, int output_channels, int sample_rate, int buffer_size, int input_device_id,
           int output_device_id, bool threaded) {
    if (!audio_call_allowed(input_channels, output_channels)) return;
    audio_unit_info.input_channels = static_cast<int8_t>(input_channels);
    audio_unit_info.output_channels = static_cast<int8_t>(output_channels);
    audio_unit_info.sample_rate = static_cast<uint32_t>(sample_rate);
    audio_unit_info.buffer_size = static_cast<uint32_t>(buffer_size);
    audio_unit_info.input_device_id = input_device_id;
    audio_unit_info.output_device_id = output_device_id;
    audio_unit_info.threaded = threaded;
}

void audio(int input_channels, int output_channels, int sample_rate, int buffer_size,
           const std::string& input_device_name, const std::string& output_device_name, bool threaded) {
    if (!audio_call_allowed(input_channels, output_channels)) return;
    audio_unit_info.input_channels = static_cast<int8_t>(input_channels);
    audio_unit_info.output_channels = static_cast<int8_t>(output_channels);
    audio_unit_info.sample_rate = static_cast<uint32_t>(sample_rate);
    audio_unit_info.buffer_size = static_cast<uint32_t>(buffer_size);
    // Both ids are set to -2 whenever names are given, which replaces any ids stored by an earlier
    // `audio` call.
    audio_unit_info.input_device_id = -2;
    audio_unit_info.output_device_id = -2;
    audio_unit_info.input_device_name = input_device_name;
    audio_unit_info.output_device_name = output_device_name;
    audio_unit_info.threaded = threaded;
}

void audio(const AudioUnitInfo& info) {
    if (!audio_call_allowed(info.input_channels, info.output_channels)) return;
    // The whole description is replaced by `info` except `physical_id`, which is saved here and
    // put back afterwards, so the caller's value for that field has no effect.
    const int32_t physical_id = audio_unit_info.physical_id;
    audio_unit_info = info;
    audio_unit_info.physical_id = physical_id;
}

PAudio* createAudio(const AudioUnitInfo* info) {
    if (info == nullptr || subsystem_audio == nullptr || subsystem_audio->create_audio == nullptr) return nullptr;
    // The factory takes a pointer to non-const, so it gets a local copy: nothing it writes there
    // reaches the caller's `info`, and the pointer is valid only during the call.
    AudioUnitInfo copy = *info;
    return subsystem_audio->create_audio(&copy);
}

void audio_start(PAudio* unit) {
    if (subsystem_audio != nullptr && subsystem_audio->start != nullptr) {
        // If there is no main unit either, the subsystem's function receives null.
        subsystem_audio->start(unit != nullptr ? unit : audio_device);
    }
}

void audio_stop(PAudio* unit) {
    if (subsystem_audio != nullptr && subsystem_audio->stop != nullptr) {
        subsystem_audio->stop(unit != nullptr ? unit : audio_device);
    }
}

// The lambda captures nothing, which is what lets it convert to the plain function pointer
// `audio_getter` expects.
int get_audio_sample_rate() {
    return audio_getter("get_audio_sample_rate", warned_sample_rate,
                        [](const PAudio& a) { return static_cast<int>(a.sample_rate); });
}
int get_audio_input_channels() {
    return audio_getter("get_audio_input_channels", warned_input_channels,
                        [](const PAudio& a) { return static_cast<int>(a.input_channels); });
}
int get_audio_output_channels() {
    return audio_getter("get_audio_output_channels", warned_output_channels,
                        [](const PAudio& a) { return static_cast<int>(a.output_channels); });
}
int get_audio_buffer_size() {
    return audio_getter("get_audio_buffer_size", warned_buffer_size,
                        [](const PAudio& a) { return static_cast<int>(a.buffer_size); });
}

}  // namespace ostrel
