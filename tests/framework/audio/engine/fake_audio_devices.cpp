/*
 * Fills the table of SDL audio calls with lambdas that act on one shared World, so tests can steer
 * devices, failures and stream contents without hardware. Installing clears that world; a test
 * then lists devices and sets failure flags, and code calling through the table opens logical
 * devices, binds streams to them and moves bytes through plain buffers. Stream handles given out
 * here are really Stream objects owned by the world, so they die when it is reset. Stream
 * callbacks are stored but never run here, and nothing is locked. Log captures console lines for
 * as long as it lives.
 */
#include "fake_audio_devices.h"

#include <algorithm>
#include <cstring>

#include "framework/platform/audio_calls.h"

namespace fake_audio {
namespace {

// Resolves in steps: a default id becomes the chosen physical id, a logical id such as 1000
// becomes the device it was opened on, and the result is looked up in the list. Physical ids must
// stay below 1000, where logical ids begin, or the two would be confused. Unknown ids give null.
Device* find_physical(SDL_AudioDeviceID id) {
    World& w = world();
    if (id == SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK) id = w.default_playback;
    if (id == SDL_AUDIO_DEVICE_DEFAULT_RECORDING) id = w.default_recording;
    for (auto& [logical, physical] : w.logical_to_physical) {
        if (logical == id) id = physical;
    }
    for (Device& d : w.devices) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

SDL_AudioDeviceID* list(bool recording, int* count) {
    std::vector<SDL_AudioDeviceID> ids;
    for (const Device& d : world().devices) {
        if (d.recording == recording) ids.push_back(d.id);
    }
    *count = static_cast<int>(ids.size());
    // Allocated with SDL_malloc because callers release it through the table's free, which is
    // SDL_free. The extra slot holds the closing 0, so an empty list is still a valid array.
    auto* out = static_cast<SDL_AudioDeviceID*>(SDL_malloc(sizeof(SDL_AudioDeviceID) * (ids.size() + 1)));
    std::copy(ids.begin(), ids.end(), out);
    out[ids.size()] = 0;
    return out;
}

bool is_paused(SDL_AudioDeviceID id) {
    const auto& p = world().paused;
    return std::find(p.begin(), p.end(), id) != p.end();
}

}  // namespace

// The caller must stay within capacity. Space already read is not reused, so 1 << 20 bytes, or
// 262144 floats, is the limit for the whole life of a stream.
void Stream::push(const float* samples, size_t count) {
    std::memcpy(bytes.get() + tail, samples, count * sizeof(float));
    tail += count * sizeof(float);
}

// Looks without consuming: head stays put, so a later read still gets the same samples.
std::vector<float> Stream::floats() const {
    std::vector<float> out(queued() / sizeof(float));
    std::memcpy(out.data(), bytes.get() + head, out.size() * sizeof(float));
    return out;
}

World& world() {
    static World w;
    return w;
}

// Valid only for handles made by the fake CreateAudioStream; a real SDL stream must never come
// through here.
Stream* stream(SDL_AudioStream* s) { return reinterpret_cast<Stream*>(s); }

void install() {
    world() = World{};
    auto& c = ostrel::backend::audio_calls();
    c.GetNumAudioDrivers = [] { return static_cast<int>(world().drivers.size()); };
    c.GetAudioDriver = [](int i) { return world().drivers[static_cast<size_t>(i)].c_str(); };
    c.GetCurrentAudioDriver = []() -> const char* { return world().drivers.empty() ? nullptr : "fakedriver"; };
    c.GetAudioRecordingDevices = [](int* n) { return list(true, n); };
    c.GetAudioPlaybackDevices = [](int* n) { return list(false, n); };
    c.free = SDL_free;
    c.GetAudioDeviceName = [](SDL_AudioDeviceID id) -> const char* {
        const Device* d = find_physical(id);
        return d != nullptr ? d->name.c_str() : nullptr;
    };
    c.GetAudioDeviceFormat = [](SDL_AudioDeviceID id, SDL_AudioSpec* spec, int* frames) {
        const Device* d = find_physical(id);
        // SDL_SetError returns false, so one statement both records the text and reports the
        // failure.
        if (d == nullptr || d->format_fails) return SDL_SetError("no format for device %u", id);
        *spec = SDL_AudioSpec{SDL_AUDIO_S16LE, d->channels, d->rate};
        *frames = d->frames;
        return true;
    };
    c.OpenAudioDevice = [](SDL_AudioDeviceID id, const SDL_AudioSpec*) -> SDL_AudioDeviceID {
        World& w = world();
        const Device* d = find_physical(id);
        if (w.open_fails || d == nullptr) {
            SDL_SetError("cannot open device %u", id);
            return 0;
        }
        // Each open gets a fresh id, so two opens of device 20 give 1000 and 1001. Mappings are
        // kept after a close, which lets a closed id still be resolved to its name.
        const SDL_AudioDeviceID logical = w.next_logical++;
        w.logical_to_physical.emplace_back(logical, d->id);
        w.opened.push_back(logical);
        return logical;
    };
    c.CloseAudioDevice = [](SDL_AudioDeviceID id) { world().closed.push_back(id); };
    c.ResumeAudioDevice = [](SDL_AudioDeviceID id) {
        auto& p = world().paused;
        p.erase(std::remove(p.begin(), p.end(), id), p.end());
        return true;
    };
    c.AudioDevicePaused = is_paused;
    c.CreateAudioStream = [](const SDL_AudioSpec* src, const SDL_AudioSpec* dst) -> SDL_AudioStream* {
        if (world().create_stream_fails) {
            SDL_SetError("no stream");
            return nullptr;
        }
        auto s = std::make_unique<Stream>();
        s->src = *src;
        s->dst = *dst;
        // The vector holds pointers, so a Stream keeps its address when the vector grows, and the
        // handle returned below depends on that.
        world().streams.push_back(std::move(s));
        return reinterpret_cast<SDL_AudioStream*>(world().streams.back().get());
    };
    c.DestroyAudioStream = [](SDL_AudioStream* s) { stream(s)->destroyed = true; };
    c.BindAudioStream = [](SDL_AudioDeviceID id, SDL_AudioStream* s) {
        if (world().bind_fails) return SDL_SetError("bind refused");
        Stream* f = stream(s);
        f->device = id;
        if (const Device* d = find_physical(id)) {
            // A recording device feeds the stream's source side and a playback device takes its
            // destination side. Binding to a stereo 44100 Hz device therefore rewrites dst to S16,
            // 2 channels, 44100, and leaves src as created.
            SDL_AudioSpec& device_side = d->recording ? f->src : f->dst;
            device_side = SDL_AudioSpec{SDL_AUDIO_S16LE, d->channels, d->rate};
        }
        return true;
    };
    c.UnbindAudioStream = [](SDL_AudioStream* s) { stream(s)->device = 0; };
    c.GetAudioStreamDevice = [](SDL_AudioStream* s) { return stream(s)->device; };
    c.GetAudioStreamFormat = [](SDL_AudioStream* s, SDL_AudioSpec* src, SDL_AudioSpec* dst) {
        if (world().stream_format_fails) return SDL_SetError("format unknown");
        *src = stream(s)->src;
        *dst = stream(s)->dst;
        return true;
    };
    c.SetAudioStreamGetCallback = [](SDL_AudioStream* s, SDL_AudioStreamCallback cb, void* ud) {
        stream(s)->get_callback = cb;
        stream(s)->userdata = ud;
        return true;
    };
    c.SetAudioStreamPutCallback = [](SDL_AudioStream* s, SDL_AudioStreamCallback cb, void* ud) {
        stream(s)->put_callback = cb;
        // Both setters share one userdata field, so the pointer set last serves both callbacks.
        stream(s)->userdata = ud;
        return true;
    };
    c.ResumeAudioStreamDevice = [](SDL_AudioStream* s) {
        auto& p = world().paused;
        p.erase(std::remove(p.begin(), p.end(), stream(s)->device), p.end());
        return true;
    };
    c.PauseAudioStreamDevice = [](SDL_AudioStream* s) {
        // Pausing is recorded per device, so it holds for every stream bound to it. Repeated
        // pauses add repeated entries, and one resume removes them all.
        world().paused.push_back(stream(s)->device);
        return true;
    };
    c.GetAudioStreamData = [](SDL_AudioStream* s, void* buf, int len) {
        Stream* f = stream(s);
        // A countdown: with 2, the next two reads return -1 and the third succeeds, with no queued
        // bytes lost.
        if (f->read_failures_left > 0) {
            --f->read_failures_left;
            return -1;
        }
        const size_t n = std::min(f->queued(), static_cast<size_t>(len));
        std::memcpy(buf, f->bytes.get() + f->head, n);
        f->head += n;
        return static_cast<int>(n);
    };
    c.PutAudioStreamData = [](SDL_AudioStream* s, const void* buf, int len) {
        Stream* f = stream(s);
        if (f->put_failures_left > 0) {
            --f->put_failures_left;
            return false;
        }
        // Counted even when the bytes are discarded, but not when the put fails. Discarding leaves
        // tail alone, so long runs never fill the buffer.
        f->put_bytes += len;
        if (!f->discard_puts) {
            std::memcpy(f->bytes.get() + f->tail, buf, static_cast<size_t>(len));
            f->tail += static_cast<size_t>(len);
        }
        return true;
    };
    c.GetAudioStreamAvailable = [](SDL_AudioStream* s) { return static_cast<int>(stream(s)->queued()); };
    c.GetAudioStreamQueued = [](SDL_AudioStream* s) { return static_cast<int>(stream(s)->queued()); };
    c.GetError = SDL_GetError;
}

void uninstall() {
    // The real calls go back first, so nothing can reach a fake stream through the table once the
    // world is cleared.
    ostrel::backend::reset_audio_calls();
    world() = World{};
}

namespace {
std::string without_newline(std::string l) {
    while (!l.empty() && l.back() == '\n') l.pop_back();
    return l;
}
}  // namespace

Log::Log() {
    // The lambdas hold this object's address, so a Log must stay where it was built, and its
    // destructor has to replace them. Only one should live at a time, since a second takes over
    // the outputs.
    ostrel::set_console_output_function([this](const std::string& l) { console.push_back(without_newline(l)); });
    ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(without_newline(l)); });
    ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(without_newline(l)); });
}

Log::~Log() {
    ostrel::set_console_output_function({});
    ostrel::set_warning_output_function({});
    ostrel::set_error_output_function({});
}

bool Log::has(const std::vector<std::string>& lines, const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace fake_audio
