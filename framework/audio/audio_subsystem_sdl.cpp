/*
 * Creates audio units on SDL devices and fills the function table of the audio subsystem.
 * `create_audio` looks up a device for each side, settles channel counts, rate and block size from
 * the request and the device formats, opens and binds the streams, allocates the buffers and, for
 * a threaded unit, registers a callback. The finished record goes into `audio_unit_streams()`,
 * where `start` and `stop` find it again and `audio_shutdown` frees it. A side that fails to open
 * is logged and does not stop the unit from being made.
 */
#include "framework/audio/audio_subsystem_sdl.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "framework/api/format.h"
#include "framework/audio/audio_streams.h"
#include "framework/console/console.h"
#include "framework/platform/audio_calls.h"
#include "framework/runtime/settings.h"

namespace ostrel {
namespace {

using backend::audio_calls;

constexpr uint32_t unsigned_default = static_cast<uint32_t>(DEFAULT);

SubsystemCapabilities audio_flags() {
    SubsystemCapabilities c;
    c.audio = true;
    return c;
}

// Logs the drivers and devices but opens none, which is left to `create_audio`. It returns true
// even when no device is found.
bool audio_init() {
    console(separator(true, 78));
    console("initializing SDL audio system");
    console(separator(true, 78));
    subsystem::get_audio_info();
    return true;
}

const char* audio_name() { return "SDL Audio"; }

const char* error_text() {
    const char* e = audio_calls().GetError();
    return e != nullptr ? e : "";
}

// Appends one entry per SDL device id; a device whose format cannot be read is skipped.
void collect_audio_devices(const SDL_AudioDeviceID* ids, int count, bool recording, std::vector<AudioUnitInfo>& out) {
    if (ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const char* given = audio_calls().GetAudioDeviceName(ids[i]);
        if (given == nullptr) warning("failed to acquire audio device name for device ID:", ids[i]);
        const std::string name = given != nullptr ? given : "(unknown)";
        SDL_AudioSpec spec{};
        int frames = 0;
        if (!audio_calls().GetAudioDeviceFormat(ids[i], &spec, &frames)) {
            warning("failed to acquire audio device info for device:", name);
            // A skipped device shifts the indexes after it: with SDL ids 12, 13 and 14, and 13
            // unreadable, index 1 is the device with id 14. `find_audio_device` takes such an
            // index, so `physical_id` has to carry the SDL id along.
            continue;
        }
        AudioUnitInfo e;
        e.sample_rate = static_cast<uint32_t>(spec.freq);
        e.input_channels = recording ? static_cast<int8_t>(spec.channels) : 0;
        e.output_channels = recording ? 0 : static_cast<int8_t>(spec.channels);
        (recording ? e.input_device_name : e.output_device_name) = name;
        e.physical_id = static_cast<int32_t>(ids[i]);
        out.push_back(std::move(e));
    }
}

void print_audio_device(const AudioUnitInfo& e, size_t i) {
    std::string label = "- [" + std::to_string(i) + "]" + (i < 10 ? "  " : " ") + e.input_device_name;
    if (!e.input_device_name.empty() && !e.output_device_name.empty()) label += " + ";
    label += e.output_device_name;
    std::string in_part;
    std::string out_part;
    if (!e.input_device_name.empty()) in_part = "input channels: " + std::to_string(e.input_channels) + ", ";
    if (!e.output_device_name.empty()) out_part = "output channels: " + std::to_string(e.output_channels) + ", ";
    console(fl(label), in_part, out_part, e.sample_rate, " Hz (physical id: ", e.physical_id, ")");
}

void print_rule_heading(const char* heading) {
    console(separator(false, 78));
    console(heading);
    console(separator(false, 78));
}

struct DeviceFormat {
    SDL_AudioSpec spec{};
    int frames = 0;
    bool ok = false;
};

DeviceFormat query_format(SDL_AudioDeviceID device, const char* failure, const char* label) {
    DeviceFormat f;
    f.ok = audio_calls().GetAudioDeviceFormat(device, &f.spec, &f.frames);
    if (!f.ok) {
        // Zeroed, so that an unread device loses against the other side in `settle_value`, which
        // takes the larger number, and gives 0 channels in `settle_channels`.
        f.spec = SDL_AudioSpec{};
        f.frames = 0;
        warning(failure, error_text());
    }
    const char* format_name = SDL_GetAudioFormatName(f.spec.format);
    console(fl(label), f.spec.channels, " channels, ", f.spec.freq, " Hz, ", format_name != nullptr ? format_name : "",
            " block size: ", f.frames);
    return f;
}

// A `DEFAULT` channel count takes the device's; a device whose format is unknown leaves the side without channels,
// which is said aloud rather than reported later as a healthy unit.
void settle_channels(int8_t& channels, const DeviceFormat& f, const char* label, const char* side) {
    // An explicit count is kept as it is, including 0, which switches the side off.
    if (channels != DEFAULT) return;
    console(fl(label), f.spec.channels);
    channels = static_cast<int8_t>(f.spec.channels);
    if (!f.ok) {
        warning("'create_audio' :: the ", side,
                " device format could not be read, so its DEFAULT channel count is 0 "
                ":: this unit will have no ",
                side, ".");
    }
}

// Rate or block size: DEFAULT and 0 take the larger device value; a value that was negative before it became
// unsigned is invalid and treated the same way, with a warning.
uint32_t settle_value(uint32_t requested, int in_value, int out_value, uint32_t lo, uint32_t hi, const char* what,
                      const char* differ, const char* default_label, const char* sanitized_label) {
    uint32_t v = requested;
    // A request of -44100 arrives here as 4294923196, above the int32 maximum, and is turned into
    // 0. `DEFAULT` is excluded first, because the steps below handle it.
    if (v != unsigned_default && v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        warning("'create_audio' :: invalid ", what, " ( ", static_cast<int32_t>(v), " ). using the devices' value.");
        v = 0;
    }
    if (v == unsigned_default) {
        if (in_value != out_value) {
            warning("input and output ", differ, " differ (", in_value, " != ", out_value, ") using max value");
        }
        console(fl(default_label), "in(", in_value, ") out(", out_value, ")");
    }
    // For a default rate with devices at 44100 and 48000 this gives 48000. The 0 in the list keeps
    // negative device values from wrapping, and the clamp covers unread ones: with both at 0, a
    // rate becomes 11025 and a block 32 frames. An explicit rate of 384000 is cut to 192000.
    if (v == unsigned_default || v == 0) v = static_cast<uint32_t>(std::max({in_value, out_value, 0}));
    v = std::clamp(v, lo, hi);
    console(fl(sanitized_label), v);
    return v;
}

// Opens the side's device, creates its float stream and binds it; what fails is logged and left unbound.
void open_side(AudioUnitStreams& r, PAudio& u, bool input) {
    SDL_AudioDeviceID& device = input ? r.input_device : r.output_device;
    SDL_AudioStream*& stream = input ? r.input_stream : r.output_stream;
    const char* side = input ? "input" : "output";
    // `device` goes in as the looked-up id and comes out as the id of the opened device, or 0 on
    // failure. The record keeps the new one, because that is the id to bind and later to close.
    device = audio_calls().OpenAudioDevice(device, nullptr);
    const SDL_AudioSpec app{SDL_AUDIO_F32LE, input ? u.input_channels : u.output_channels,
                            static_cast<int>(u.sample_rate)};
    // Both ends start with the unit's format. Binding makes SDL set the device end to the device's
    // own format, so the stream converts between the two.
    stream = audio_calls().CreateAudioStream(&app, &app);
    // Whichever of the two was made stays in the record, and `audio_shutdown` releases it.
    if (stream == nullptr || device == 0) {
        error("couldn't create audio ", side, " stream: ", error_text(), "[", device, "]");
        return;
    }
    console("created audio ", side, ": ", device);
    if (!audio_calls().BindAudioStream(device, stream)) {
        error("could not bind ", side, " stream to device: ", error_text());
        if (input) audio_calls().ResumeAudioDevice(device);
        return;
    }
    SDL_AudioSpec src{};
    SDL_AudioSpec dst{};
    const bool read = audio_calls().GetAudioStreamFormat(stream, &src, &dst);
    if (!read) {
        src = dst = SDL_AudioSpec{};
        if (input) error("could not read audio stream channels: ", error_text());
    } else {
        const auto line = [](const char* text, const SDL_AudioSpec& s) {
            const char* n = SDL_GetAudioFormatName(s.format);
            console(text, s.channels, ", ", s.freq, ", ", n != nullptr ? n : "");
        };
        console("audio ", side, " stream info:");
        // Input streams read from the device (source); output streams write to it (destination).
        if (input) {
            line("    driver side channels ( physical or 'dst' )   : ", src);
            line("    client side channels ( application or 'src' ): ", dst);
        } else {
            line("    client side channels ( application or 'src' ): ", src);
            line("    driver side channels ( physical or 'dst' )   : ", dst);
        }
    }
    console("binding audio ", side, " stream to device: [", device, "]");
    if (src.freq != dst.freq) {
        console("sample rate conversion from ", src.freq, " to ", dst.freq, " Hz is done by the audio stream");
    }
    if (input) audio_calls().ResumeAudioDevice(device);
}

// Replaces the name the caller asked for, which may be empty or just a part, with the one SDL
// reports, or with `NOOP` when SDL gives none.
void update_name(SDL_AudioDeviceID device, std::string& name, const char* side) {
    const char* given = audio_calls().GetAudioDeviceName(device);
    if (given == nullptr) {
        name = "NOOP";
        return;
    }
    if (name != given) console("updating ", side, " device name from '", name, "' to '", given, "'");
    name = given;
}

AudioUnitStreams* find_record(const PAudio* unit) {
    for (AudioUnitStreams* r : audio_unit_streams()) {
        if (r != nullptr && r->audio == unit) return r;
    }
    return nullptr;
}

}  // namespace

// `setup_post` has to run before threaded units can exchange samples, because it raises `running`;
// `update_loop` has to be called regularly for the others, which have no callback.
Subsystem* ostrel_create_subsystem_audio_sdl() {
    auto* s = new Subsystem();
    s->get_flags = audio_flags;
    s->init = audio_init;
    s->setup_post = audio_setup_post;
    s->update_loop = audio_update_loop;
    s->shutdown = audio_shutdown;
    s->event = audio_event;
    s->name = audio_name;
    s->start = subsystem::start;
    s->stop = subsystem::stop;
    s->create_audio = create_audio;
    return s;
}

std::vector<AudioUnitInfo> list_audio_devices(bool recording) {
    std::vector<AudioUnitInfo> out;
    int count = 0;
    SDL_AudioDeviceID* ids =
        recording ? audio_calls().GetAudioRecordingDevices(&count) : audio_calls().GetAudioPlaybackDevices(&count);
    collect_audio_devices(ids, count, recording, out);
    // SDL hands over the array, so it is freed here once its entries are copied. A failed call
    // gives null, which yields an empty list.
    if (ids != nullptr) audio_calls().free(ids);
    return out;
}

SDL_AudioDeviceID find_audio_device(const std::vector<AudioUnitInfo>& devices, int32_t id, const std::string& name,
                                    bool recording, SDL_AudioDeviceID default_id) {
    const auto entry_name = [&](const AudioUnitInfo& e) -> const std::string& {
        return recording ? e.input_device_name : e.output_device_name;
    };
    // -2 asks for a search by name, where the first entry that passes `begins_with` wins, so of
    // several matching devices the one listed first is taken. An empty name means the default
    // device.
    if (id == -2) {
        if (name.empty()) return default_id;
        for (const AudioUnitInfo& e : devices) {
            if (begins_with(entry_name(e), name)) {
                console("found audio device by name: '", entry_name(e), "' [", e.physical_id, "]");
                return static_cast<SDL_AudioDeviceID>(e.physical_id);
            }
        }
        warning("could not find audio device by name: '", name, "' using default device");
        return default_id;
    }
    // The id is an index into `devices`, not an SDL id: in a list of 3, id 2 picks the last entry
    // and id 3 falls back to the default with a warning. Negative ids other than -2 get the
    // default without one.
    if (id >= 0) {
        if (static_cast<size_t>(id) < devices.size()) {
            const AudioUnitInfo& e = devices[static_cast<size_t>(id)];
            console("found audio device by id: ", id, " '", entry_name(e), "' [", e.physical_id, "]");
            return static_cast<SDL_AudioDeviceID>(e.physical_id);
        }
        warning("could not find audio device by id '", id, "' using default device");
    }
    return default_id;
}

// The returned unit belongs to its record: `audio_shutdown` deletes it, so the caller must not.
// The channel check looks at the request; `DEFAULT` counts can still settle to 0 further down, and
// the unit is then made without streams.
PAudio* create_audio(AudioUnitInfo* info) {
    if (info == nullptr) return nullptr;
    if (info->input_channels == 0 && info->output_channels == 0) {
        // Nothing would own or drive such a unit, so none is made.
        error("either input channels or output channels must be greater than 0 or set to `DEFAULT`. ",
              "not creating audio device: ", info->input_device_name, "/", info->output_device_name);
        return nullptr;
    }
    auto* u = new PAudio(info);
    auto* r = new AudioUnitStreams();
    r->input_device = find_audio_device(list_audio_devices(true), u->input_device_id, u->input_device_name, true,
                                        SDL_AUDIO_DEVICE_DEFAULT_RECORDING);
    r->output_device = find_audio_device(list_audio_devices(false), u->output_device_id, u->output_device_name, false,
                                         SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK);

    // Both formats are read before either side is opened, because the unit's rate is chosen from
    // the two devices and each stream is created with it.
    const DeviceFormat in = query_format(r->input_device, "Get input format failed:", "input device format");
    const DeviceFormat out = query_format(r->output_device, "Get output format failed: ", "output device format");
    settle_channels(u->input_channels, in, "input channels set to DEFAULT", "input");
    settle_channels(u->output_channels, out, "output channels set to default", "output");

    // A single rate serves both sides, so that an input block and an output block of equal frames
    // cover the same time; a device with another rate is bridged by its stream.
    u->sample_rate =
        settle_value(u->sample_rate, in.spec.freq, out.spec.freq, 11025, 192000, "sample rate", "sample rate",
                     "sample rate set to default", "sanitized sample rate for input/output");
    u->buffer_size = settle_value(u->buffer_size, in.frames, out.frames, 32, 8192, "buffer size", "block size",
                                  "buffer size set to default", "sanitized buffer size for input/output");

    if (u->input_channels >= 1) open_side(*r, *u, true);
    if (u->output_channels >= 1) open_side(*r, *u, false);

    update_name(r->input_device, u->input_device_name, "input");
    update_name(r->output_device, u->output_device_name, "output");

    // The callbacks dereference `audio` and use the buffers, so both must be in place before a
    // callback is registered. The buffers come after the settling, as blocks are measured with the
    // settled counts.
    r->audio = u;
    u->allocate_buffers();
    u->unique_id = config.audio_unit_id_counter++;

    if (u->threaded) {
        // A threaded unit gets one callback. With an output stream that is the output callback,
        // which reads the matching input itself; the input callback serves units that have no
        // output stream, including those whose output stream could not be created.
        if (r->output_stream != nullptr && u->output_channels >= 1) {
            if (!audio_calls().SetAudioStreamGetCallback(r->output_stream, audio_output_stream_callback, r)) {
                error("could not set audio output stream callback: ", error_text());
            }
        } else if (r->input_stream != nullptr && u->input_channels >= 1) {
            if (!audio_calls().SetAudioStreamPutCallback(r->input_stream, audio_input_stream_callback, r)) {
                error("could not set audio input stream callback: ", error_text());
            }
        }
    } else {
        console(fl("audio in main-loop mode"),
                "audio is pumped once per frame. buffer size should be >= sample_rate / frame_rate ( e.g 48000 Hz / "
                "60 fps = 800 frames ) to avoid underruns");
    }
    if (u->output_channels >= 1 && r->output_stream == nullptr) {
        warning("audio OUTPUT requested (", static_cast<int>(u->output_channels),
                " ch) but no output stream was created :: this unit will produce no output.");
    }
    if (u->input_channels >= 1 && r->input_stream == nullptr) {
        warning("audio INPUT requested (", static_cast<int>(u->input_channels),
                " ch) but no input stream was created :: this unit will deliver no input.");
    }
    audio_unit_streams().push_back(r);
    // Raising `running` comes last, so that a callback starts on a finished unit. Before the
    // subsystem has started the flag stays down, and `audio_setup_post` raises it for the records
    // in the list.
    if (audio_subsystem_started()) r->running.store(true, std::memory_order_release);
    return u;
}

namespace subsystem {

// Prints both directions but returns the playback list alone. The bracketed device indexes are
// those `find_audio_device` accepts, as long as the set of devices does not change.
std::vector<AudioUnitInfo> get_audio_info() {
    console(separator(true, 78));
    console("AUDIO INFO");
    print_rule_heading("AUDIO DEVICE DRIVERS");
    const int drivers = audio_calls().GetNumAudioDrivers();
    for (int i = 0; i < drivers; ++i) {
        const char* n = audio_calls().GetAudioDriver(i);
        console("- [", i, "]", verbatim("\t"), n != nullptr ? n : "");
    }
    if (const char* current = audio_calls().GetCurrentAudioDriver()) {
        console("( current audio driver: '", current, "' )");
    }
    print_rule_heading("AUDIO INPUT DEVICES");
    const std::vector<AudioUnitInfo> recording = list_audio_devices(true);
    for (size_t i = 0; i < recording.size(); ++i) print_audio_device(recording[i], i);
    print_rule_heading("AUDIO OUTPUT DEVICES");
    std::vector<AudioUnitInfo> playback = list_audio_devices(false);
    for (size_t i = 0; i < playback.size(); ++i) print_audio_device(playback[i], i);
    console(separator(true, 78));
    return playback;
}

// Each side is resumed on its own, so a failure on one is logged and the other is still tried. The
// unit must come from `create_audio`; one without a record is reported and left alone.
void start(PAudio* unit) {
    if (unit == nullptr) return;
    AudioUnitStreams* r = find_record(unit);
    if (r == nullptr) {
        error("could not start audio device: ", unit->input_device_name, "+", unit->output_device_name);
        return;
    }
    if (r->input_stream != nullptr && !audio_calls().ResumeAudioStreamDevice(r->input_stream)) {
        error("could not start audio device input stream: ", unit->input_device_name);
    }
    if (r->output_stream != nullptr && !audio_calls().ResumeAudioStreamDevice(r->output_stream)) {
        error("could not start audio device output stream: ", unit->output_device_name);
    }
}

// Pausing the device leaves the streams bound, so `start` can carry on with them. The main-loop
// pumps test for the pause and leave a stopped unit alone meanwhile.
void stop(PAudio* unit) {
    if (unit == nullptr) return;
    AudioUnitStreams* r = find_record(unit);
    if (r == nullptr) {
        error("could not stop audio device: could not find ", unit->input_device_name, "/", unit->output_device_name);
        return;
    }
    if (r->input_stream != nullptr && !audio_calls().PauseAudioStreamDevice(r->input_stream)) {
        error("could not stop audio device input stream: ", unit->input_device_name);
    }
    if (r->output_stream != nullptr && !audio_calls().PauseAudioStreamDevice(r->output_stream)) {
        error("could not stop audio device output stream: ", unit->output_device_name);
    }
}

}  // namespace subsystem
}  // namespace ostrel
