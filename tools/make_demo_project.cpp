// Writes the demo project (project.json and the bell sample it plays) from the scene's own entity
// classes, so the shipped project always matches what the program reads and writes. With
// --preview it also renders the written project through the audio pass into a stereo WAV file.
//
//   make_demo_project [--out FOLDER] [--preview FILE.wav SECONDS]
//
// The default folder is "examples/demo.kelvane" below the working folder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/comment_box.h"
#include "app/entities/entity.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/musical_tables.h"
#include "app/scene/reverb.h"
#include "app/scene/room.h"
#include "framework/audio/adsr.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/sample_loading.h"
#include "framework/audio/wav_writer.h"
#include "framework/audio/wavetable.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"

namespace {

constexpr float rate = 44100.0f;
const std::string bell_name = "demo_bell";

// A short mallet tone on A4 from the program's own oscillator and envelope: four harmonic sine
// partials, the higher ones dying sooner, with the envelope squared for a natural decay.
std::vector<float> render_bell() {
    struct Partial {
        float ratio, amplitude, decay;
    };
    const Partial partials[] = {{1, 0.62f, 1.2f}, {2, 0.22f, 0.6f}, {3, 0.08f, 0.35f}, {4, 0.12f, 0.18f}};
    std::vector<float> out(static_cast<size_t>(rate * 1.25f), 0.0f);
    for (const Partial& p : partials) {
        ostrel::Wavetable oscillator(rate);
        oscillator.set_waveform(ostrel::Wavetable::SINE);
        oscillator.set_frequency(440.0f * p.ratio);
        oscillator.set_amplitude(1.0f);
        ostrel::ADSR envelope(rate);
        envelope.set_attack(0.004f);
        envelope.set_decay(p.decay);
        envelope.set_sustain(0.0f);
        envelope.set_release(0.05f);
        envelope.start();
        for (float& x : out) {
            envelope.tick();
            x += p.amplitude * envelope.level * envelope.level * oscillator.tick();
        }
    }
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    const float gain = peak > 0 ? 0.89f / peak : 0.0f;
    // The tail is silent already; the last 10 ms fade guarantees the sample ends on zero.
    const size_t fade = static_cast<size_t>(rate * 0.01f);
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t left = out.size() - 1 - i;
        out[i] *= gain * (left < fade ? static_cast<float>(left) / static_cast<float>(fade) : 1.0f);
    }
    return out;
}

// Writes float frames to a new WAV file; every step is checked, so a short file is an error.
bool write_wav(const std::string& path, const float* samples, uint64_t frames, uint32_t channels) {
    ostrel::WavWriter writer;
    const bool ok = writer.open(path, channels, static_cast<uint32_t>(rate), frames) && writer.write(samples, frames) &&
                    writer.close();
    if (!ok) ostrel::error("cannot write '", path, "'");
    return ok;
}

// The point of a circle transporter at `phase` (0 straight above the centre, clockwise), in
// whole units: the file then does not depend on the last bit of the platform's sine.
ostrel::PVector circle_point(const ostrel::PVector& center, float r, float phase) {
    const double a = phase * 2.0 * 3.14159265358979;
    return {std::round(center.x + r * static_cast<float>(std::sin(a))),
            std::round(center.y - r * static_cast<float>(std::cos(a))), 0};
}

// A continuous oscillator voice at a place, with its hearing radius and volume.
KelvaneGeneratorOscillator* oscillator(int waveform, float hz, const ostrel::PVector& p, float radius, float volume) {
    auto* g = new KelvaneGeneratorOscillator(rate);
    g->set_waveform(waveform);
    g->set_frequency(hz);
    g->set_position(p);
    g->set_radius(radius);
    g->volume.value = volume;
    return g;
}

// A plucked note: played once per trigger and left to ring out.
void make_triggered(KelvaneGeneratorOscillator& g, float decay) {
    g.playback = TRIGGERED;
    g.envelope.set_attack(0.005f);
    g.envelope.set_decay(decay);
    g.envelope.set_sustain(0.0f);
    g.envelope.set_release(0.4f);
    g.apply_playback(true);
}

// A manipulator zone of kind M: place, radius, offset at the centre and curve.
template <typename M>
M* manipulator(const ostrel::PVector& p, float radius, float offset, float curve) {
    auto* m = new M();
    m->set_position(p);
    m->set_radius(radius);
    m->max_offset = offset;
    m->set_curve(curve);
    return m;
}

// Locks the transporter to the beat clock with one cycle per `beats` (a cycle-length name).
void sync_to(KelvaneTransporter& t, const char* beats) {
    t.set_sync(true);
    t.set_beats_index(kelvane_beats_index_by_name(kelvane_beats_values(), beats));
}

// A circle transporter synced to the beat clock.
KelvaneTransporterCircle* circle(const ostrel::PVector& center, float r, const char* beats) {
    auto* t = new KelvaneTransporterCircle(rate);
    t->set_position(center);
    t->set_radius(r);
    sync_to(*t, beats);
    return t;
}

// The nested room: four bells along a line, struck in turn by a trigger that an AB transporter
// sweeps across them every eight beats; the room is heard by its own mono listener.
KelvaneGeneratorRoom* make_bell_room(const std::vector<float>& bell) {
    auto* room_generator = new KelvaneGeneratorRoom(rate);
    room_generator->text = "BELLS";
    room_generator->set_radius(520);
    room_generator->volume.value = 2.0f;
    KelvaneRoom& room = room_generator->room;

    std::shared_ptr<float[]> frames(new float[bell.size()]);
    std::copy(bell.begin(), bell.end(), frames.get());
    // Where along the line (fraction of the sweep) and how fast (pitch) each bell sounds:
    // A4, E5, C5 and E4 of the A minor pentatonic scale.
    const float strikes[][2] = {{0.0625f, 1.0f}, {0.375f, 1.5f}, {0.5625f, 1.2f}, {0.75f, 0.75f}};
    const float ax = -150, bx = 150;
    for (const auto& s : strikes) {
        auto player = std::make_unique<ostrel::SamplerT<float>>(frames, static_cast<int32_t>(bell.size()), rate);
        player->name = bell_name;
        auto* g = new KelvaneGeneratorSampler(std::move(player), bell_name, rate);
        g->playback = TRIGGERED;
        g->apply_playback(true);
        g->set_speed(s[1]);
        g->set_position({ax + (bx - ax) * s[0], 0, 0});
        g->set_radius(300);
        g->volume.value = 1.0f;
        room.generators.push_back(g);
    }

    auto* ear = new KelvaneListener();
    ear->set_position({0, 60, 0});
    room.listeners.push_back(ear);

    auto* sweep = new KelvaneTransporterAB(rate);
    sweep->handle_a.set_position({ax, 0, 0});
    sweep->set_position({bx, 0, 0});
    sync_to(*sweep, "8");
    room.transporters.push_back(sweep);

    auto* striker = manipulator<KelvaneManipulatorTrigger>({ax, 0, 0}, 15, 0.2f, 0);
    room.manipulators.push_back(striker);
    sweep->add_passenger(striker);
    room.view.scale = 1.5f;
    return room_generator;
}

// The top-level scene around one stereo listener at the origin.
void build_scene(KelvaneRoom& room, const std::vector<float>& bell) {
    const ostrel::PVector origin{0, 0, 0};

    auto* ear = new KelvaneListenerStereo();
    ear->set_position(origin);
    ear->set_orientation(0);
    room.listeners.push_back(ear);

    // Drone: A2 standing behind the listener, E3 circling it every 32 beats.
    auto* root = oscillator(ostrel::Wavetable::TRIANGLE_HARMONICS, 110.0f, {0, 70, 0}, 420, 0.45f);
    root->cutoff.value = 700;
    room.generators.push_back(root);
    auto* fifth = oscillator(ostrel::Wavetable::SAWTOOTH_HARMONICS, 164.81f, circle_point(origin, 170, 0), 420, 0.25f);
    fifth->cutoff.value = 1400;
    room.generators.push_back(fifth);

    // Arpeggio: five plucked notes on an eight-step ring around the listener, so the figure
    // moves through the stereo field as a trigger runs round it every four beats.
    const float ring = 100;
    const std::pair<int, float> steps[] = {{0, 440.0f}, {2, 523.25f}, {3, 329.63f}, {5, 587.33f}, {6, 392.0f}};
    for (const auto& [step, hz] : steps) {
        auto* note = oscillator(ostrel::Wavetable::TRIANGLE, hz,
                                circle_point(origin, ring, static_cast<float>(step) / 8.0f), 220, 0.8f);
        make_triggered(*note, 0.7f);
        room.generators.push_back(note);
    }

    // Speech: a voice circling outside everything else every 64 beats, spoken on the right at its
    // own pitch and on the left slower and a fourth lower, where a pitch zone holds it. The zone
    // stays clear of the drone's orbit, which it would pull off the scale.
    const float voice_ring = 320;
    auto* voice = new KelvaneGeneratorSAM(rate);
    voice->text = "listen to the room.";
    voice->speed = 80;
    voice->pitch = 70;
    voice->playback = TRIGGERED;
    voice->replace_sample(voice->render_sample());
    voice->apply_playback(true);
    voice->set_position(circle_point(origin, voice_ring, 0));
    voice->set_radius(500);
    voice->volume.value = 1.5f;
    room.generators.push_back(voice);

    // The bell room, carried along a square path round the scene every 64 beats.
    auto* bells = make_bell_room(bell);
    const ostrel::PVector corners[] = {{-260, -160, 0}, {260, -160, 0}, {260, 200, 0}, {-260, 200, 0}};
    bells->set_position(corners[0]);
    room.generators.push_back(bells);

    auto* drone_orbit = circle(origin, 170, "32");
    room.transporters.push_back(drone_orbit);
    drone_orbit->add_passenger(fifth);

    auto* arp_clock = circle(origin, ring, "4");
    room.transporters.push_back(arp_clock);
    // A second, slow trigger runs the other way round the ring and adds a shifting counter-rhythm,
    // so the figure only repeats after 24 beats.
    auto* arp_echo = circle(origin, ring, "-24");
    room.transporters.push_back(arp_echo);

    auto* voice_orbit = circle(origin, voice_ring, "64");
    room.transporters.push_back(voice_orbit);
    voice_orbit->add_passenger(voice);

    auto* tour = new KelvaneTransporterPath(rate);
    for (const ostrel::PVector& c : corners) tour->add_point(c);
    sync_to(*tour, "64");
    room.transporters.push_back(tour);
    tour->add_passenger(bells);

    auto* pluck = manipulator<KelvaneManipulatorTrigger>(circle_point(origin, ring, 0), 22, 0.2f, 0);
    room.manipulators.push_back(pluck);
    arp_clock->add_passenger(pluck);
    auto* echo = manipulator<KelvaneManipulatorTrigger>(circle_point(origin, ring, 0), 22, 0.2f, 0);
    room.manipulators.push_back(echo);
    arp_echo->add_passenger(echo);
    room.manipulators.push_back(
        manipulator<KelvaneManipulatorTrigger>(circle_point(origin, voice_ring, 0.25f), 25, 0.2f, 0));
    room.manipulators.push_back(
        manipulator<KelvaneManipulatorTrigger>(circle_point(origin, voice_ring, 0.75f), 25, 0.2f, 0));
    // -0.25 slows the voice to three quarters: a fourth down. The zone sits a little ahead of the
    // trigger and its steep curve keeps the whole spoken phrase on its flat top.
    room.manipulators.push_back(
        manipulator<KelvaneManipulatorPitch>(circle_point(origin, voice_ring, 0.76f), 110, -0.25f, 10));
    // The circling drone darkens at the bottom of its orbit and rings on the right.
    room.manipulators.push_back(manipulator<KelvaneManipulatorCutoff>(circle_point(origin, 170, 0.5f), 110, -2.5f, 0));
    room.manipulators.push_back(manipulator<KelvaneManipulatorQ>(circle_point(origin, 170, 0.25f), 90, 2, 0));
    // The touring bells swell at the upper right corner, carry further at the lower right one and
    // recede at the lower left.
    room.manipulators.push_back(manipulator<KelvaneManipulatorVolume>(corners[1], 140, 0.8f, 0));
    room.manipulators.push_back(manipulator<KelvaneManipulatorRadius>(corners[2], 140, 0.6f, 0));
    room.manipulators.push_back(manipulator<KelvaneManipulatorVolume>(corners[3], 140, -0.5f, 0));

    auto* about = new KelvaneCommentBox();
    about->text =
        "demo: a minor pentatonic at 64 bpm. a drone, plucked notes on a ring round the listener, bells in a "
        "room touring the square and a voice on the outer orbit. move the listener to hear it from elsewhere.";
    about->set_position({-720, -330, 0});
    room.comments.push_back(about);
}

// The project settings: A minor pentatonic, a slow tempo, a large soft reverb.
void build_settings(KelvaneGlobalSettings& settings) {
    settings.sample = bell_name;
    settings.scale = scale_index("MINOR_PENTATONIC");
    settings.root = 9;  // A
    settings.bpm = 64;
    settings.master = 1.0f;
    settings.reverb_wet = 0.35f;
    settings.reverb_room = 0.8f;
    settings.reverb_damp = 0.4f;
}

// The project document: version, id counter, settings, view and the room's entity arrays.
bool write_project(const std::string& folder, const std::vector<float>& bell) {
    KelvaneEntity::set_id_counter(1);
    KelvaneRoom room;
    build_scene(room, bell);
    KelvaneGlobalSettings settings;
    build_settings(settings);

    ostrel::JSONObject doc;
    doc.setInt("version", 4);
    doc.setInt("id_counter", KelvaneEntity::id_counter);
    ostrel::JSONObject global;
    settings.serialize(global);
    doc.setJSONObject("global", &global);
    ostrel::JSONObject view;
    write_room_view(room.view, view, true);
    doc.setJSONObject("view", &view);
    room.serialize(doc);
    const std::string path = (std::filesystem::path(folder) / "project.json").string();
    if (!ostrel::saveJSONObject(&doc, path, 2)) {
        ostrel::error("cannot write '", path, "'");
        return false;
    }
    ostrel::console("wrote '", path, "'");
    return true;
}

// Reads the written project back into the live scene and renders it the way the offline
// renderer does: reverb targets and next_block per 1024-frame block, the scene in 64-frame chunks.
bool render_preview(const std::string& folder, const std::string& out, float seconds) {
    const std::string project = (std::filesystem::path(folder) / "project.json").string();
    std::unique_ptr<ostrel::JSONObject> doc(ostrel::loadJSONObject(project));
    if (!doc) return false;
    KelvaneStateContext context;
    context.sample_rate = rate;
    // Absolute, since the loader places relative paths under the program's data folder. A sample
    // that does not load fails the preview: a silent bell would go unnoticed in the figures.
    const std::filesystem::path samples = std::filesystem::absolute(folder) / "samples";
    bool samples_ok = true;
    context.sample_lookup = [&samples, &samples_ok](const std::string& name) -> ostrel::SamplerT<float>* {
        ostrel::SamplerT<float>* s = ostrel::loadSample((samples / (name + ".wav")).string(), false);
        samples_ok = samples_ok && s;
        return s;
    };
    if (!root_room.deserialize(*doc, context) || !samples_ok) {
        ostrel::error("cannot read '", project, "'");
        root_room.clear();
        return false;
    }
    if (const ostrel::JSONObject* g = doc->getJSONObject("global")) global_settings.deserialize(*g);
    if (const ostrel::JSONObject* v = doc->getJSONObject("view")) read_room_view(root_room.view, *v);
    playing = root_room.view.play;

    constexpr uint32_t block = 1024;
    std::unique_ptr<Reverb> reverb_owner = std::make_unique<Reverb>();
    reverb = reverb_owner.get();
    kelvane_prepare_audio(block);
    root_room.update_capacity();

    ostrel::WavWriter writer;
    const auto blocks = static_cast<uint64_t>(std::ceil(seconds * rate / static_cast<float>(block)));
    if (!writer.open(out, 2, static_cast<uint32_t>(rate), blocks * block)) {
        ostrel::error("cannot write '", out, "'");
        reverb = nullptr;
        return false;
    }
    std::vector<float> left(block), right(block), interleaved(2 * block);
    bool ok = true;
    for (uint64_t b = 0; b < blocks && ok; ++b) {
        kelvane_render_block(left.data(), right.data(), block, static_cast<uint32_t>(rate), nullptr);
        ostrel::merge_interleaved_stereo(left.data(), right.data(), interleaved.data(), block);
        ok = writer.write(interleaved.data(), block);
    }
    ok = writer.close() && ok;
    reverb = nullptr;
    root_room.clear();
    if (!ok) {
        ostrel::error("cannot write '", out, "'");
        return false;
    }
    ostrel::console("wrote '", out, "'");
    return true;
}

// Prints the command line.
void usage() { std::fputs("usage: make_demo_project [--out FOLDER] [--preview FILE.wav SECONDS]\n", stderr); }

}  // namespace

int main(int argc, char** argv) {
    std::string folder = "examples/demo.kelvane";
    std::string preview;
    float seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            folder = argv[++i];
        } else if (a == "--preview" && i + 2 < argc) {
            preview = argv[++i];
            char* end = nullptr;
            seconds = std::strtof(argv[++i], &end);
            if (*end != '\0' || !(seconds > 0) || seconds > 3600) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }

    const std::string samples = (std::filesystem::path(folder) / "samples").string();
    std::error_code ec;
    std::filesystem::create_directories(samples, ec);
    if (ec) {
        ostrel::error("cannot create '", samples, "': ", ec.message());
        return 1;
    }
    const std::vector<float> bell = render_bell();
    const std::string bell_path = (std::filesystem::path(samples) / (bell_name + ".wav")).string();
    if (!write_wav(bell_path, bell.data(), bell.size(), 1)) return 1;
    ostrel::console("wrote '", bell_path, "'");
    if (!write_project(folder, bell)) return 1;
    if (!preview.empty() && !render_preview(folder, preview, seconds)) return 1;
    return 0;
}
