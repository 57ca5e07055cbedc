/*
 * Plays a nested room as one generator voice. Each frame, process moves a gate level towards 0 or
 * 1, runs the room while the voice is active or still fading, and passes the mono sum times that
 * level to finish_sample. note_on leaves a restart for process to carry out, so a retrigger fades
 * before the room jumps back, while rewind and apply_playback act on the state at once. Drawing
 * reads the peak and keeps a timed warning beside the caption. The nested scene is saved under the
 * "room" key and read into a separate room, which replaces the current one only when the reading
 * succeeds.
 */
#include "app/entities/generator_room.h"

#include <algorithm>
#include <utility>

#include "app/entities/entity_drawing.h"
#include "app/entities/generator_sampler.h"
#include "framework/api/color.h"
#include "framework/api/format.h"
#include "framework/api/time.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

ostrel::PFont* KelvaneGeneratorRoom::font = nullptr;
uint32_t KelvaneGeneratorRoom::peak_color = ostrel::color_pack_f(1.0f, 0.25f, 0.25f, 1.0f);

KelvaneGeneratorRoom::KelvaneGeneratorRoom(float rate,
                                           std::function<ostrel::SamplerT<float>*(const std::string&)> lookup)
    : KelvaneGenerator(rate), sample_lookup(std::move(lookup)) {}

KelvaneGeneratorRoom::~KelvaneGeneratorRoom() = default;

std::string KelvaneGeneratorRoom::label() const { return text.empty() ? "ROOM[" + ostrel::nf(id, 3) + "]" : text; }

void KelvaneGeneratorRoom::collect_contained_entities(std::vector<KelvaneEntity*>& out) {
    room.collect_contained_entities(out);
}

void KelvaneGeneratorRoom::process() {
    KelvaneGenerator::process();
    // A full fade takes 5 ms: at 48000 Hz that is 240 frames, each moving the level by 1/240.
    const float step = 1.0f / (sample_rate * 0.005f);
    const bool active = playback == CONTINUOUS || gate_on;
    // A restart first fades to silence, because rewinding at an audible level would make the sound
    // jump. Retriggered at full level, 48000 Hz takes 240 frames down, rewinds, then 240 up; at
    // level 0 the rewind comes on the first frame.
    if (restart_pending) {
        level = std::max(level - step, 0.0f);
        if (level <= 0.0f) {
            room.rewind();
            restart_pending = false;
        }
    } else {
        const float target = active && !mute ? 1.0f : 0.0f;
        // The min and max stop the ramp exactly on the target, so a last partial step cannot
        // overshoot and make the level swing around it.
        level = level < target ? std::min(level + step, target) : std::max(level - step, target);
    }

    float x = 0;
    // A muted voice that is still active keeps running its room at level 0, so the nested scene
    // moves on and unmuting joins it where it has got to.
    if (active || level > 0.0f) {
        float l = 0, r = 0, mono = 0;
        // A closing gate freezes the nested transport while the sound fades.
        room.process(active && transport_playing, l, r, mono, nullptr);
        x = mono;
    } else {
        // The room is not run on this path, so values left from an earlier frame would otherwise
        // stay in place while the voice is silent.
        room.last_left = room.last_right = 0;
    }
    // The limit applies to the nested sum before the gate: a sum of 1.6 at level 0.5 gives 0.5,
    // not 0.8.
    if (clamp) x = std::clamp(x, -1.0f, 1.0f);
    output_ = finish_sample(x * level);
}

// Null tells the caller that this generator has no pitch to modulate; the other kinds are left to
// the base class.
ModulatedValue* KelvaneGeneratorRoom::parameter_modulation(int kind) {
    return kind == PARAMETER_PITCH ? nullptr : KelvaneGenerator::parameter_modulation(kind);
}

// Rewinds at once, without the fade of note_on, and drops a pending restart since the room is
// already at its start. A triggered voice then stays silent until its next note, while a
// continuous one keeps its level.
void KelvaneGeneratorRoom::rewind() {
    KelvaneGenerator::rewind();
    room.rewind();
    gate_on = restart_pending = false;
    if (playback == TRIGGERED) level = 0;
}

// If note_off comes before the fade ends, the restart still runs: the room rewinds, and a
// triggered voice then stays silent.
void KelvaneGeneratorRoom::note_on() {
    gate_on = true;
    restart_pending = true;
}

void KelvaneGeneratorRoom::apply_playback(bool reset) {
    gate_on = restart_pending = false;
    // With reset the level jumps straight to its resting value; without it, process ramps from
    // wherever the level stands.
    if (reset) level = playback == TRIGGERED || mute ? 0.0f : 1.0f;
}

void KelvaneGeneratorRoom::draw(ostrel::PGraphics* g) {
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    g->pushStyle();
    draw_radius_circles(g);
    draw_curve_ring(g);
    const float p = take_peak();
    // Turning the clamp on ends a running warning at once. Otherwise a peak above 1 at 5000 ms
    // keeps it up until 6000 ms, and every further peak extends it.
    if (clamp) {
        peak_warning_until = 0;
    } else if (p > 1.0f) {
        peak_warning_until = ostrel::millis() + 1000;
    }
    const bool warning = ostrel::millis() < peak_warning_until;
    draw_level_ring(g, warning ? kelvane_fade_color(peak_color, a) : get_foreground_color(a), p);
    g->popStyle();
    draw_entity_icon(g, this, icon_position, a, 48);
    draw_label(g, a, warning);
}

void KelvaneGeneratorRoom::draw_label(ostrel::PGraphics* g, float a, bool warning) {
    const float x = display_position.x;
    g->pushStyle();
    g->textFont(font);
    g->noStroke();
    const float asc = g->textAscent();
    const float desc = g->textDescent();
    float baseline = display_position.y + 24 + 4 + asc;
    // Centred by the font, which takes the half width in double: the glyphs of a name millions of pixels wide
    // would not keep their pixels at a float position that far from the name's middle.
    const int horizontal = font != nullptr ? font->horizontal_align : ostrel::LEFT;
    // Both alignments are read before textAlign changes them and put back at the end; without a
    // font, LEFT and BASELINE stand in.
    const int vertical = font != nullptr ? font->vertical_align : ostrel::BASELINE;
    g->textAlign(ostrel::CENTER, ostrel::BASELINE);
    // Moves the baseline down one line after drawing, so the optional lines stack without a gap
    // whichever of them appear.
    auto centred = [&](const std::string& line) {
        g->text_str(line, x, baseline);
        baseline += asc + desc;
    };
    g->fill_color(get_foreground_color(a));
    // The name itself, not a copy of it: it may be long.
    if (text.empty()) {
        centred(label());
    } else {
        centred(text);
    }
    if (room.listeners.empty()) centred("NO LISTENER");
    if (warning) {
        g->fill_color(kelvane_fade_color(peak_color, a));
        centred("PEAK >0dB");
    }
    g->textAlign(horizontal, vertical);
    g->textFont(nullptr);
    g->popStyle();
}

std::vector<TweakParameter> KelvaneGeneratorRoom::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    TweakParameter name;
    name.name = "NAME";
    name.kind = TWEAK_TEXT;
    // Edited in place through the text part; the callables only keep generic callers simple.
    name.get = [] { return 0.0f; };
    name.set = [](float) {};
    // The dash marks an empty name only outside editing, so it never shows up as text in the field
    // being typed into.
    name.format = [this] { return text.empty() && !editing ? std::string("-") : text; };
    list.push_back(std::move(name));
    list.push_back(playback_tweak_parameter());
    list.push_back(TweakParameter::make_bool(
        "CLAMP", [this] { return clamp; }, [this](bool on) { clamp = on; }));
    for (TweakParameter& p : generator_tweak_parameters()) list.push_back(std::move(p));
    return list;
}

void KelvaneGeneratorRoom::serialize(ostrel::JSONObject& json) const {
    KelvaneGenerator::serialize(json);
    json.setString("name", text);
    json.setBoolean("clamp", clamp);
    // Written in place: setting a finished tree would copy the whole nested scene once more.
    ostrel::JSONObject no_keys;
    json.setJSONObject("room", &no_keys);
    ostrel::JSONObject& nested = *json.getJSONObject("room");
    ostrel::JSONObject view;
    write_room_view(room.view, view, false);
    nested.setJSONObject("view", &view);
    room.serialize(nested);
}

void KelvaneGeneratorRoom::deserialize(const ostrel::JSONObject& json) {
    KelvaneGenerator::deserialize(json);
    if (json.hasKey("name")) text = json.getString("name");
    if (json.hasKey("clamp")) clamp = json.getBoolean("clamp");
    const ostrel::JSONObject* in = json.hasKey("room") ? json.getJSONObject("room") : nullptr;
    if (!in) return;
    KelvaneStateContext context;
    context.sample_rate = sample_rate;
    // The lookup serves one reading only. It is set to null explicitly because a moved-from
    // std::function has no defined content; a later reading then falls back to the sampler
    // library.
    context.sample_lookup = sample_lookup ? std::move(sample_lookup) : KelvaneGeneratorSampler::library_clone_sampler;
    sample_lookup = nullptr;
    KelvaneRoom fresh;
    room_loaded = fresh.deserialize(*in, context);
    // On failure the current room stays as it was and nested_load_ok reports false, though the
    // name and clamp read above are already taken over.
    if (!room_loaded) return;
    const ostrel::JSONObject* view = in->hasKey("view") ? in->getJSONObject("view") : nullptr;
    if (view) read_room_view(fresh.view, *view);
    room.swap(fresh);
}

void write_room_view(const RoomView& view, ostrel::JSONObject& json, bool with_play) {
    ostrel::JSONObject pan;
    pan.setFloat("x", view.pan.x);
    pan.setFloat("y", view.pan.y);
    json.setJSONObject("pan", &pan);
    json.setFloat("scale", view.scale);
    if (with_play) json.setBoolean("play", view.play);
}

void read_room_view(RoomView& view, const ostrel::JSONObject& json) {
    view = RoomView{};
    if (json.hasKey("pan")) {
        if (const ostrel::JSONObject* pan = json.getJSONObject("pan")) {
            if (pan->hasKey("x")) view.pan.x = pan->getFloat("x");
            if (pan->hasKey("y")) view.pan.y = pan->getFloat("y");
        }
    }
    if (json.hasKey("scale")) {
        const float s = json.getFloat("scale");
        // Written so that NaN, which fails the comparison, also becomes 0.1.
        view.scale = s >= 0.1f ? s : 0.1f;
    }
    if (json.hasKey("play")) view.play = json.getBoolean("play");
}
