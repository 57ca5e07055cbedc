/*
 * Mixes a room's generators into one mono signal, each weighted by a gain from its distance.
 * Target gains are recomputed every 32 frames, and the gains in use glide towards them in between.
 * mix() does this a frame at a time; begin_frame(), hold_targets() and mix_chunk() do it for whole
 * chunks. update_capacity() must have laid out the tables first, and the block calls index them
 * unchecked, so they need covers() to hold. Drawing uses copies of the peak and the heard list
 * taken by update_display_state().
 */
#include "app/entities/listener.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/entities/entity_drawing.h"
#include "app/entities/frame_lanes.h"
#include "app/entities/generator.h"
#include "framework/api/random.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

KelvaneListener::KelvaneListener() = default;

KelvaneListener::~KelvaneListener() = default;

float KelvaneListener::distance_gain(const KelvaneGenerator& g, bool record) {
    const ostrel::PVector& p = g.position();
    const float r = g.radius();
    // Written as a negated test so that a NaN radius is silent too; the distance test below does
    // the same.
    if (!(r > 0.0f)) return 0.0f;
    const float dx = position_.x - p.x;
    const float dy = position_.y - p.y;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < r * r)) return 0.0f;
    // At dx 15 and dy 20 the distance is 25, so a radius of 100 gives 0.75. Height plays no part.
    float t = std::clamp(1.0f - std::sqrt(d2) / r, 0.0f, 1.0f);
    // A curve close to 0 keeps the linear gain.
    if (std::fabs(g.curve) >= 0.0001f) {
        t = std::min(std::expm1(-g.curve * t) / g.curve_norm, 1.0f);
        if (t < 0.0f) t = 0.0f;
    }
    // Checking the capacity keeps push_back from allocating on the audio thread; update_capacity()
    // reserves the room.
    if (record && t > 0.0f && heard.size() < heard.capacity()) heard.push_back({p.x, p.y, p.z, t});
    return t;
}

bool KelvaneListener::next_frame() {
    // The test uses the count before the step, so the first call recomputes, then the 33rd, and so
    // on.
    const int32_t n = frame_counter;
    frame_counter = (n + 1) % 32;
    if (n != 0) return false;
    heard.clear();  // keeps the capacity
    return true;
}

float KelvaneListener::smoothed_gain(const KelvaneGenerator& g, size_t k, bool in_place, bool recompute) {
    // Heard unsmoothed, every frame; recorded for drawing on the refill frames only, or its line
    // would be drawn once per frame since the last refill.
    if (!in_place) return distance_gain(g, recompute);
    if (recompute) gain_targets[k] = distance_gain(g);
    // With smoothing 0.001 and target 1, a gain of 0 becomes 0.001, then 0.001999.
    gains[k] = smoothing * gain_targets[k] + (1.0f - smoothing) * gains[k];
    return gains[k];
}

void KelvaneListener::smooth_volume() {
    // Muting moves the target to 0, so the sound glides out instead of being cut.
    const float target = mute ? 0.0f : volume;
    current_volume += smoothing * (target - current_volume);
}

void KelvaneListener::mix(const std::vector<KelvaneGenerator*>& generators, float& left, float& right) {
    const bool recompute = next_frame();
    float sum = 0.0f;
    for (size_t k = 0; k < generators.size(); ++k) {
        const KelvaneGenerator* g = generators[k];
        if (g) sum += g->output() * smoothed_gain(*g, k, placed(g, k), recompute);
    }
    smooth_volume();
    const float out = sum * current_volume;
    peak = std::max(peak, std::fabs(out));
    left = right = out;
}

bool KelvaneListener::covers(const std::vector<KelvaneGenerator*>& generators) const {
    // places leaves nulls out, so a list containing one is not covered. begin_frame() relies on
    // this when it dereferences each entry.
    if (generators.size() != places.size()) return false;
    for (size_t k = 0; k < generators.size(); ++k) {
        if (!generators[k] || !placed(generators[k], k)) return false;
    }
    return true;
}

void KelvaneListener::begin_frame(const std::vector<KelvaneGenerator*>& generators) {
    if (!next_frame()) return;
    // distance_gain() also refills heard here, which next_frame() has just emptied.
    for (size_t k = 0; k < generators.size(); ++k) gain_targets[k] = distance_gain(*generators[k]);
}

void KelvaneListener::copy_targets(int set) {
    std::vector<float>& held = held_gain_targets[static_cast<size_t>(set)];
    std::copy_n(gain_targets.begin(), std::min(held.size(), gain_targets.size()), held.begin());
}

// Has to be called before begin_frame() overwrites the targets, with frames in rising order, since
// each one ends the stretch mix_chunk() gives that set.
bool KelvaneListener::hold_targets(unsigned frame) {
    if (held_count >= held_sets) return false;
    copy_targets(held_count);
    held_until[static_cast<size_t>(held_count)] = frame;
    ++held_count;
    return true;
}

void KelvaneListener::mix_chunk(const std::vector<KelvaneGenerator*>& generators, const float* outputs, unsigned stride,
                                unsigned frames, float* left, float* right) {
    unsigned from = 0;
    // If a 64-frame chunk recomputes at frames 10 and 42, set 0 covers frames 0 to 9, set 1 covers
    // 10 to 41 and the current targets cover 42 to 63.
    for (int set = 0; set < held_count; ++set) {
        const unsigned to = std::min(held_until[static_cast<size_t>(set)], frames);
        mix_block(generators, outputs, stride, from, to, left, right, set);
        from = to;
    }
    mix_block(generators, outputs, stride, from, frames, left, right, -1);
    held_count = 0;
}

void KelvaneListener::mix_block(const std::vector<KelvaneGenerator*>& generators, const float* outputs, unsigned stride,
                                unsigned from, unsigned to, float* left, float* right, int held) {
    // left first collects the sum of the generators; the volume is applied in the last loop.
    std::fill(left + from, left + to, 0.0f);
    const float s = smoothing;
    const float* targets = held < 0 ? gain_targets.data() : held_gain_targets[static_cast<size_t>(held)].data();
    for (size_t k = 0; k < generators.size(); ++k) {
        const float* out = outputs + k * stride;
        const float target = targets[k];
        float gain = gains[k];
        // One more step would leave this gain bit for bit the same, so it is constant over the
        // stretch: four frames can be mixed at once and gains[k] needs no update.
        if (kelvane_glide_settled(s, target, gain)) {
            unsigned f = from;
            for (; f + 4 <= to; f += 4) {
                store_frame_lanes(left + f, load_frame_lanes(left + f) + load_frame_lanes(out + f) * gain);
            }
            // Takes the frames left over from the groups of four: a stretch of 10 leaves two.
            for (; f < to; ++f) left[f] += out[f] * gain;
            continue;
        }
        for (unsigned f = from; f < to; ++f) {
            // The same step as in smoothed_gain(), so both roads glide alike.
            gain = s * target + (1.0f - s) * gain;
            left[f] += out[f] * gain;
        }
        // Stored so that the next stretch or chunk goes on from here.
        gains[k] = gain;
    }
    for (unsigned f = from; f < to; ++f) {
        // The volume advances once per frame for the whole mix, so this cannot move into the loop
        // over generators.
        smooth_volume();
        const float out = left[f] * current_volume;
        peak = std::max(peak, std::fabs(out));
        left[f] = right[f] = out;
    }
}

void KelvaneListener::update_capacity(const std::vector<KelvaneGenerator*>& generators) {
    std::vector<HeardPlace> next;
    next.reserve(generators.size());
    for (const KelvaneGenerator* g : generators) {
        if (g) next.push_back({g, g->id});
    }
    // An unchanged room skips the relayout and its allocations.
    if (next != places) {
        // Each generator's old place, by what it is rather than where it was.
        std::unordered_map<const KelvaneGenerator*, size_t> was;
        was.reserve(places.size());
        for (size_t k = 0; k < places.size(); ++k) was.emplace(places[k].generator, k);
        std::vector<ptrdiff_t> from(next.size(), -1);
        for (size_t k = 0; k < next.size(); ++k) {
            const auto it = was.find(next[k].generator);
            // The address alone could match a new generator in a freed one's memory, so the id
            // must match too. Going from A, B, C to C, A, D gives from = 2, 0, -1.
            if (it != was.end() && places[it->second].id == next[k].id) from[k] = static_cast<ptrdiff_t>(it->second);
        }
        relayout(from);
        places.swap(next);
    }
    // The reserve only grows, and it is what lets distance_gain() record without allocating.
    if (heard.capacity() < places.size()) heard.reserve(places.size());
}

void KelvaneListener::move_places(std::vector<float>& table, const std::vector<ptrdiff_t>& from, float fresh) {
    std::vector<float> moved(from.size(), fresh);
    for (size_t k = 0; k < from.size(); ++k) {
        // An old place beyond the table's end also starts with the fresh value.
        if (from[k] >= 0 && static_cast<size_t>(from[k]) < table.size()) moved[k] = table[static_cast<size_t>(from[k])];
    }
    table.swap(moved);
}

void KelvaneListener::relayout(const std::vector<ptrdiff_t>& from) {
    move_places(gains, from, 0.0f);
    move_places(gain_targets, from, 0.0f);
    // Held sets live within one chunk only: they are written before they are read.
    for (std::vector<float>& held : held_gain_targets) held.assign(from.size(), 0.0f);
}

void KelvaneListener::update_display_state() {
    KelvaneEntity::update_display_state();
    // draw() works from these copies, not from the values the mixing code keeps changing.
    display_peak = peak;
    heard_display = heard;
}

void KelvaneListener::draw(ostrel::PGraphics* g) {
    const float x = display_position.x;
    const float y = display_position.y;
    g->pushStyle();
    const float jitter = ostrel::random(10, 20);
    const float p = std::clamp(display_peak, -1.0f, 1.0f);
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    g->strokeWeight(1);
    g->noFill();
    for (const HeardGenerator& h : heard_display) {
        g->stroke_color(get_foreground_color(a * std::min(h.gain, 1.0f)));
        g->line(x, y, h.x, h.y);
    }
    g->stroke_color(get_foreground_color(a));
    // The circle pulses with the level: peak 0.5 and jitter 10 give 2 * (24 + 5) = 58. At peak 0
    // it is not drawn.
    if (display_peak > 0) g->circle(x, y, 2 * (24 + jitter * p));
    g->popStyle();
    draw_entity_icon(g, this, icon_position, a, 48);
}

std::vector<TweakParameter> KelvaneListener::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    list.emplace_back(
        "VOLUME", [this] { return volume; }, [this](float v) { volume = std::clamp(v, 0.0f, 4.0f); },
        [this] { return format_volume_db(volume, volume); }, 0.01f, 0.1f, 0.0f, 4.0f);
    list.push_back(TweakParameter::make_bool(
        "MUTE", [this] { return mute; }, [this](bool v) { mute = v; }));
    return list;
}

void KelvaneListener::serialize_position(ostrel::JSONObject& json) const {
    serialize_vec2(json, "position", position_);
}

void KelvaneListener::deserialize_position(const ostrel::JSONObject& json) {
    ostrel::PVector p;
    if (deserialize_vec2(json, "position", p)) set_position(p);
}

void KelvaneListener::serialize(ostrel::JSONObject& json) const {
    KelvaneEntity::serialize(json);
    serialize_position(json);
    json.setFloat("volume", volume);
    json.setBoolean("mute", mute);
}

void KelvaneListener::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntity::deserialize(json);
    deserialize_position(json);
    if (json.hasKey("volume")) {
        const float v = json.getFloat("volume");
        // Setting both values puts a loaded volume into effect at once, without a glide. A stored
        // NaN leaves the volume as it was.
        if (!std::isnan(v)) volume = current_volume = std::clamp(v, 0.0f, 4.0f);
    }
    if (json.hasKey("mute")) mute = json.getBoolean("mute");
}
