/*
 * Carries what a scene's sound sources share, from counting triggers to drawing rings. Once
 * clear_modulation has zeroed offsets and trigger counts and manipulators have written new ones,
 * process turns the counts into note_on or note_off, smooths the modulated values and updates the
 * filter and gain that finish_sample applies. Drawing works from display fields that
 * update_display_state copies, plus a peak level passed through an atomic. Loading and the
 * playback parameter both change modes by storing the mode, rewinding the trigger counts and then
 * calling apply_playback.
 */
#include "app/entities/generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/entities/entity_drawing.h"
#include "app/scene/global_settings.h"
#include "framework/api/format.h"
#include "framework/api/random.h"
#include "framework/console/console.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

namespace {

float valid_sample_rate(float rate) {
    if (std::isfinite(rate) && rate > 0.0f) return rate;
    ostrel::warning("'", "validate_sample_rate", "' :: ", "sample_rate <= 0 is invalid; clamping to 48000.");
    return 48000.0f;
}

}  // namespace

// The filter is built from the member sample_rate, already checked because it is declared before
// filter. Its starting cutoff stays below half the rate: 22000 at 48000, but 21609 at 44100.
KelvaneGenerator::KelvaneGenerator(float rate)
    : sample_rate(valid_sample_rate(rate)), filter(sample_rate, std::min(0.49f * sample_rate, 22000.0f), 0.707f) {}

KelvaneGenerator::~KelvaneGenerator() = default;

const std::vector<std::string>& KelvaneGenerator::playback_names() {
    static const std::vector<std::string> names{"CONTINUOUS", "TRIGGERED"};
    return names;
}

void KelvaneGenerator::set_radius(float r) {
    // std::clamp hands a NaN back unchanged, so it has to be refused before the clamp.
    if (std::isnan(r)) return;
    radius_.value = std::clamp(r, 0.0f, max_radius);
}

void KelvaneGenerator::set_curve(float c) {
    if (std::isnan(c)) return;
    curve = std::clamp(c, -10.0f, 10.0f);
    // expm1 keeps its precision for curves close to 0, where exp(-curve) - 1 would lose digits.
    curve_norm = std::expm1(-curve);
}

float KelvaneGenerator::limit_cutoff(float c) const {
    const float top = 0.49f * filter.sample_rate;
    if (!(c >= 10.0f)) return 10.0f;  // NaN too
    return c > top ? top : c;
}

float KelvaneGenerator::limit_q(float r) {
    if (!(r >= 0.5f)) return 0.5f;
    return r > 20.0f ? 20.0f : r;
}

// Compares this frame's triggers with the last acknowledged ones. A higher count or a new mask bit
// is taken at once; a lower count must last about 5 ms of consecutive calls, 240 at 48000. A
// trigger that drops out for 100 frames and returns with the same bit therefore causes neither
// note_off nor note_on.
void KelvaneGenerator::trigger_bookkeeping() {
    const int32_t n = trigger_count;
    const int32_t p = trigger_count_previous;
    const uint64_t m = trigger_mask;
    if (n > p || (m & ~trigger_mask_previous) != 0) {
        trigger_mask_previous = m;
        trigger_count_previous = n;
        release_counter = 0;
        // From an acknowledged count of 0 the note starts whatever the setting; while one is held,
        // a further trigger restarts it if retrigger is on.
        if (p < 1 || get_global_settings()->retrigger) note_on();
    } else if (n < p) {
        if (++release_counter >= static_cast<int32_t>(sample_rate * 0.005f)) {
            trigger_mask_previous = m;
            trigger_count_previous = n;
            release_counter = 0;
            if (n == 0) note_off();
        }
    } else {
        release_counter = 0;
    }
}

void KelvaneGenerator::process() {
    if (playback == TRIGGERED) trigger_bookkeeping();
    radius_.smooth();
    cutoff.smooth();
    const float u = limit_cutoff(cutoff.effective());
    filter_q.smooth();
    const float r = limit_q(filter_q.effective());
    // Coefficients once for both: they depend on nothing else.
    if (u != filter.cutoff || r != filter.q) {
        filter.cutoff = u;
        filter.q = r;
        filter.update_coefficients();
    }
    volume.smooth();
    // Moves a thousandth of the remaining distance per call, so a volume jump is about 63% done
    // after 1000 calls, or 21 ms at 48000.
    gain += (volume.effective() - gain) * 0.001f;
}

ModulatedValue* KelvaneGenerator::parameter_modulation(int kind) {
    switch (kind) {
        case PARAMETER_RADIUS:
            return &radius_;
        case PARAMETER_CUTOFF:
            return &cutoff;
        case PARAMETER_VOLUME:
            return &volume;
        case PARAMETER_FILTER_Q:
            return &filter_q;
        default:
            return nullptr;
    }
}

void KelvaneGenerator::clear_modulation() {
    trigger_count = 0;
    trigger_mask = 0;
    // The pointers are fetched on the first call, not in the constructor, where the virtual call
    // would reach the base version and miss a subclass's pitch. They are not fetched again, so
    // parameter_modulation must keep returning the same addresses.
    if (!modulations_known_) {
        for (int kind = PARAMETER_PITCH; kind <= PARAMETER_FILTER_Q; ++kind)
            modulations_[kind] = parameter_modulation(kind);
        modulations_known_ = true;
    }
    for (ModulatedValue* m : modulations_) {
        if (m) m->offset = 0;
    }
    touched = false;
}

void KelvaneGenerator::set_playing(bool) {}

void KelvaneGenerator::next_block() {}

void KelvaneGenerator::update_capacity() {}

// With the previous count back at 0, a trigger still held calls note_on at the next triggered
// process even when retrigger is off.
void KelvaneGenerator::rewind() {
    trigger_mask_previous = 0;
    trigger_count_previous = 0;
    release_counter = 0;
}

void KelvaneGenerator::update_display_state() {
    KelvaneEntity::update_display_state();
    display_radius = radius_.effective();
    display_cutoff = limit_cutoff(cutoff.effective());
    display_volume = volume.effective();
    const ModulatedValue* pitch = parameter_modulation(PARAMETER_PITCH);
    display_frequency = pitch ? pitch->effective() : 0.0f;
}

void KelvaneGenerator::serialize_position(ostrel::JSONObject& json) const {
    serialize_vec2(json, "position", position_);
    serialize_modulated_value(json, "radius", "radius", radius_);
}

void KelvaneGenerator::deserialize_position(const ostrel::JSONObject& json) {
    ostrel::PVector p;
    if (deserialize_vec2(json, "position", p)) set_position(p);
    deserialize_modulated_value(json, "radius", "radius", radius_);
    set_radius(radius_.value);
}

void KelvaneGenerator::serialize(ostrel::JSONObject& json) const {
    KelvaneEntity::serialize(json);
    serialize_position(json);
    json.setBoolean("mute", mute);
    serialize_modulated_value(json, "volume", "volume", volume);
    serialize_modulated_value(json, "cutoff", "cutoff", cutoff);
    serialize_modulated_value(json, "filter_q", "filter_q", filter_q);
    json.setFloat("curve", curve);
    json.setString("playback", playback == TRIGGERED ? "TRIGGERED" : "CONTINUOUS");
}

// Absent keys are treated in two ways: mute keeps its current value, while curve falls back to 0
// and playback to CONTINUOUS. The cutoff is stored as read, because limit_cutoff bounds it at use.
void KelvaneGenerator::deserialize(const ostrel::JSONObject& json) {
    KelvaneEntity::deserialize(json);
    deserialize_position(json);
    if (json.hasKey("mute")) mute = json.getBoolean("mute");
    deserialize_modulated_value(json, "volume", "volume", volume);
    volume.value = std::clamp(volume.value, 0.0f, 4.0f);
    // Gain jumps to the loaded volume; otherwise the first frames would glide there from the old
    // one.
    gain = volume.effective();
    deserialize_modulated_value(json, "cutoff", "cutoff", cutoff);
    deserialize_modulated_value(json, "filter_q", "filter_q", filter_q);
    filter_q.value = std::clamp(filter_q.value, 0.5f, 20.0f);
    set_curve(json.hasKey("curve") ? json.getFloat("curve") : 0.0f);
    int32_t mode = CONTINUOUS;
    if (json.hasKey("playback")) {
        const std::string text = json.getString("playback");
        if (text == "TRIGGERED") {
            mode = TRIGGERED;
        } else if (text != "CONTINUOUS") {
            ostrel::warning("'", "deserialize", "' :: ", "unknown playback '", text, "'. using CONTINUOUS.");
        }
    }
    if (mode != playback) {
        playback = mode;
        // The qualified call resets the trigger counts without running a subclass's rewind.
        // apply_playback then handles the voice, and must come after playback is stored because it
        // reads it.
        KelvaneGenerator::rewind();
        apply_playback(true);
    }
}

KelvaneGenerator::CurveRing KelvaneGenerator::curve_ring() const {
    // Solves expm1(-curve * h) / expm1(-curve) = 0.5 for h, the fraction of the radius measured
    // inward from the edge. Near a curve of 0 that would divide by almost 0, so the limit 0.5 is
    // used. With curve 2 and radius 50, h is 0.283, the distance 35.8 and the dash count 37.
    const float h = std::fabs(curve) < 0.0001f ? 0.5f : std::log((std::exp(-curve) + 1.0f) * 0.5f) / -curve;
    const float d = display_radius * (1.0f - h);
    if (!(d > 0.0f)) return {d, 0};
    const double n = std::floor(static_cast<double>(d) * 2.0 * std::numbers::pi / 6.0);
    // One dash per 6 units of circumference. The clamp is done in double because converting a
    // value too large for int is undefined.
    return {d, static_cast<int>(std::clamp(n, 8.0, static_cast<double>(max_dashes)))};
}

void KelvaneGenerator::draw_curve_ring(ostrel::PGraphics* g) {
    const CurveRing ring = curve_ring();
    g->pushStyle();
    g->noFill();
    g->strokeWeight(1);
    g->stroke_color(get_foreground_color(1));
    draw_dashed_ring(g, display_position.x, display_position.y, ring.distance, ring.dashes);
    g->popStyle();
}

void KelvaneGenerator::draw_level_ring(ostrel::PGraphics* g, uint32_t colour, float level) {
    if (!(level > 0.0f)) return;
    g->pushStyle();
    g->noFill();
    g->strokeWeight(1);
    g->stroke_color(kelvane_fade_color(colour, 0.5f));
    // The reach is random per call, so the ring flickers while sound plays; a level of 0.5 puts it
    // 5 to 10 units out.
    const float reach = ostrel::random(10, 20) * std::min(level, 1.0f);
    g->circle(display_position.x, display_position.y, 2 * (display_radius + reach));
    g->popStyle();
}

void KelvaneGenerator::draw_radius_circles(ostrel::PGraphics* g) {
    const float x = display_position.x;
    const float y = display_position.y;
    g->strokeWeight(1);
    g->noFill();
    g->stroke_color(get_foreground_color(1));
    g->circle(x, y, 2 * display_radius);
    // A manipulator moves the radius: the unmodulated one shows faintly.
    if (std::fabs(display_radius - radius_.value) >= 0.5f) {
        g->pushStyle();
        g->noFill();
        g->strokeWeight(1);
        g->stroke_color(get_foreground_color(0.3f));
        g->circle(x, y, 2 * radius_.value);
        g->popStyle();
    }
}

void KelvaneGenerator::draw_generator(ostrel::PGraphics* g) {
    draw_radius_circles(g);
    draw_curve_ring(g);
    // Taking the peak also resets it, so a second reader would see just what arrived since.
    draw_level_ring(g, get_foreground_color(1), take_peak());
    draw_entity_icon(g, this, icon_position, mute ? kelvane_muted_alpha : 1.0f, 48);
}

std::vector<TweakParameter> KelvaneGenerator::generator_tweak_parameters() {
    std::vector<TweakParameter> list;
    list.emplace_back(
        "VOLUME", [this] { return volume.value; }, [this](float v) { volume.value = std::clamp(v, 0.0f, 4.0f); },
        [this] { return format_volume_db(volume.value, volume.effective()); }, 0.01f, 0.1f, 0.0f, 4.0f);
    // The setter stores v unclamped; limit_cutoff bounds it at use. The text holds the base within
    // 2e9 because a float beyond int's range can't be converted.
    TweakParameter cut(
        "CUTOFF", [this] { return cutoff.value; }, [this](float v) { cutoff.value = v; },
        [this] {
            return format_base_effective(int_to_string(static_cast<int>(std::clamp(cutoff.value, -2e9f, 2e9f))),
                                         int_to_string(static_cast<int>(limit_cutoff(cutoff.effective()))), "Hz");
        },
        1.0f / 12.0f, 1.0f, 10.0f, 22000.0f);
    cut.exponential = true;
    list.push_back(std::move(cut));
    list.emplace_back(
        "Q", [this] { return filter_q.value; }, [this](float v) { filter_q.value = std::clamp(v, 0.5f, 20.0f); },
        [this] {
            return format_base_effective(ostrel::nf(filter_q.value, 2), ostrel::nf(limit_q(filter_q.effective()), 2),
                                         "");
        },
        0.1f, 1.0f, 0.5f, 20.0f);
    list.emplace_back(
        "RADIUS", [this] { return radius_.value; }, [this](float v) { set_radius(v); },
        [this] { return format_base_effective(ostrel::nf(radius_.value, 0), ostrel::nf(radius_.effective(), 0), ""); },
        1.0f, 10.0f, 1.0f, max_radius);
    list.push_back(kelvane_curve_tweak_parameter([this] { return curve; }, [this](float v) { set_curve(v); }));
    list.push_back(TweakParameter::make_bool(
        "MUTE", [this] { return mute; }, [this](bool v) { mute = v; }));
    return list;
}

TweakParameter KelvaneGenerator::playback_tweak_parameter() {
    return TweakParameter::make_enum(
        "PLAYBACK", playback_names(), [this] { return static_cast<int>(playback); },
        [this](int v) {
            const int32_t mode = v > 0 ? TRIGGERED : CONTINUOUS;
            if (mode == playback) return;
            playback = mode;
            KelvaneGenerator::rewind();
            // Passing false lets the voice move over gradually, where loading snaps it.
            apply_playback(false);
        });
}
