/*
 * Mixes mono generator outputs into left and right, using a gain for distance and a pan for the
 * side each one lies on relative to the heading. The heading comes from recent movement or a set
 * orientation and yields one pan target per generator. Pans glide toward those targets and become
 * equal-power factors. Two routes share this glide state: mix renders one frame per call, while
 * begin_frame refreshes targets that mix_block glides along over many frames, live or from a set
 * stored by copy_targets. Tables are indexed by place in the generator list, so relayout has to
 * move them together.
 */
#include "app/entities/listener_stereo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "app/entities/entity_drawing.h"
#include "app/entities/frame_lanes.h"
#include "app/entities/generator.h"
#include "app/scene/global_settings.h"
#include "framework/api/format.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

namespace {

// Serves two scales: it maps pan -1..1 onto the angles 0 to 90 degrees, and it is the 45 degree
// step that headings snap to.
constexpr float quarter_pi = std::numbers::pi_v<float> / 4.0f;

}  // namespace

// The cross product of heading and offset, divided by distance, is the sine of the angle between
// them for a unit heading. Facing up (0, -1) with a generator at (10, 0) gives 10 / 10 = 1, fully
// right; one straight ahead or straight behind gives 0.
float kelvane_pan_target(float hx, float hy, float dx, float dy) {
    const float d2 = dx * dx + dy * dy;
    // A generator exactly on the listener has no side, so it is centred instead of dividing zero
    // by zero.
    if (d2 == 0.0f) return 0.0f;
    return (hx * dy - hy * dx) / std::sqrt(d2);
}

KelvaneListenerStereo::KelvaneListenerStereo() = default;

KelvaneListenerStereo::~KelvaneListenerStereo() = default;

void KelvaneListenerStereo::move_to(const ostrel::PVector& p) {
    set_position(p);
    // Moving the anchor along keeps the jump from being measured as a step of travel. A zero count
    // is enough to forget old steps, since update_heading reads only that many entries back from
    // the newest.
    anchor = p;
    has_anchor = true;
    motion_count = 0;
}

float KelvaneListenerStereo::orientation() const {
    // Screen y grows downward, hence the negated y: heading (0, -1) gives 0 degrees, (1, 0) gives
    // 90, and (-1, 0) gives -90, which the next line turns into 270.
    float degrees = std::atan2(heading.x, -heading.y) * (180.0f / std::numbers::pi_v<float>);
    if (degrees < 0.0f) degrees += 360.0f;
    return degrees;
}

void KelvaneListenerStereo::set_orientation(float degrees) {
    if (!std::isfinite(degrees)) return;
    // The inner fmod keeps the sign of its input, so 360 is added and the result wrapped again:
    // -90 becomes 270, and 725 becomes 5.
    const float w = std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
    const float a = w * (std::numbers::pi_v<float> / 180.0f);
    heading = {std::sin(a), -std::cos(a), 0.0f};
}

void KelvaneListenerStereo::update_heading() {
    if (!has_anchor) {
        anchor = position_;
        has_anchor = true;
        return;
    }
    // A listener that stays where it was last anchored has nothing to measure.
    if (position_.x == anchor.x && position_.y == anchor.y && min_step > 0.0f) return;
    const float sx0 = position_.x - anchor.x;
    const float sy0 = position_.y - anchor.y;
    const float dist = std::sqrt(sx0 * sx0 + sy0 * sy0);
    // Small moves build up against the unchanged anchor until they span min_step, so slow travel
    // still counts. The negated test also stops a NaN distance from entering the ring.
    if (!(dist >= min_step)) return;
    anchor = position_;
    motion_ring[motion_index] = {sx0, sy0, 0.0f};
    const uint64_t newest = motion_index;
    motion_index = (motion_index + 1) % motion_ring.size();
    motion_count = std::min<uint64_t>(motion_count + 1, motion_ring.size());

    float sx = 0.0f, sy = 0.0f, length = 0.0f;
    // Walks from the newest step back to older ones, adding vectors until their path reaches
    // heading_path_length. Adding the ring size before subtracting j keeps the unsigned index from
    // wrapping below zero. With steps of 1 and a path length of 16, all 16 slots are used.
    for (uint64_t j = 0; j < motion_count; ++j) {
        const ostrel::PVector& s = motion_ring[(newest + motion_ring.size() - j) % motion_ring.size()];
        sx += s.x;
        sy += s.y;
        length += std::sqrt(s.x * s.x + s.y * s.y);
        // At least two steps are summed when two exist, so one long step does not set the
        // direction alone.
        if (j >= 1 && length >= heading_path_length) break;
    }
    const float m = std::sqrt(sx * sx + sy * sy);
    // Steps that cancel out, such as one forward and one back, give no direction; the previous
    // heading stays.
    if (m <= 0.0001f) return;
    heading = {sx / m, sy / m, 0.0f};

    const KelvaneGlobalSettings* settings = get_global_settings();
    // Only a step of at least half a grid cell snaps, to the nearest multiple of 45 degrees: a
    // direction of 50 degrees gives round(1.11) = 1, so 45.
    if (settings->snap && dist >= settings->grid * 0.5f) {
        const float angle = std::round(std::atan2(heading.y, heading.x) / quarter_pi) * quarter_pi;
        heading = {std::cos(angle), std::sin(angle), 0.0f};
    }
}

void KelvaneListenerStereo::pan_factors(size_t i, float pan, float& c, float& s) {
    // Cosine and sine are costly per sample, so the last pair is kept per place. The NaN a new
    // place starts with equals nothing, which forces the first computation. Pan -1 gives (1, 0),
    // pan 0 gives about (0.707, 0.707), and the squares of the pair sum to 1, keeping power even
    // across the field.
    if (!(pan == pan_heard[i])) {
        const float angle = (pan + 1.0f) * quarter_pi;
        pan_heard[i] = pan;
        pan_cos[i] = std::cos(angle);
        pan_sin[i] = std::sin(angle);
    }
    c = pan_cos[i];
    s = pan_sin[i];
}

void KelvaneListenerStereo::mix(const std::vector<KelvaneGenerator*>& generators, float& left, float& right) {
    // The heading has to be current before pan targets are derived from it below.
    update_heading();
    const bool recompute = next_frame();
    left = right = 0.0f;
    const float hx = heading.x, hy = heading.y;
    for (size_t i = 0; i < generators.size(); ++i) {
        const KelvaneGenerator* g = generators[i];
        if (!g) continue;
        const bool in_place = placed(g, i);
        // The gain is smoothed even when the output is silent, so its glide does not stall and
        // jump once sound returns.
        const float s = g->output() * smoothed_gain(*g, i, in_place, recompute);
        const ostrel::PVector& p = g->position();
        if (in_place) {
            if (recompute) pan_targets[i] = kelvane_pan_target(hx, hy, p.x - position_.x, p.y - position_.y);
            // One-pole glide toward the target: with smoothing 0.25, a pan of 0 and a target of 1,
            // successive frames give 0.25 and then 0.4375. It advances on silent frames too; only
            // the trigonometry is skipped.
            pans[i] = smoothing * pan_targets[i] + (1.0f - smoothing) * pans[i];
            if (s != 0.0f) {
                float c, n;
                pan_factors(i, pans[i], c, n);
                left += s * c;
                right += s * n;
            }
        } else if (s != 0.0f) {
            // Without a matching place there is no pan state to glide or cache, so the pan is
            // computed directly and applied unsmoothed.
            const float pan = kelvane_pan_target(hx, hy, p.x - position_.x, p.y - position_.y);
            const float angle = (pan + 1.0f) * quarter_pi;
            left += s * std::cos(angle);
            right += s * std::sin(angle);
        }
    }
    // The volume glide advances once per frame, after all generators are summed, and peak keeps
    // the largest level of either side after volume.
    smooth_volume();
    left *= current_volume;
    right *= current_volume;
    peak = std::max({peak, std::fabs(left), std::fabs(right)});
}

// Prepares the targets that mix_block reads, but moves no gain or pan itself. Entries must be
// non-null here, unlike in mix, and the tables must already cover the whole list.
void KelvaneListenerStereo::begin_frame(const std::vector<KelvaneGenerator*>& generators) {
    update_heading();
    if (!next_frame()) return;
    const float hx = heading.x, hy = heading.y;
    for (size_t i = 0; i < generators.size(); ++i) {
        const KelvaneGenerator* g = generators[i];
        gain_targets[i] = distance_gain(*g);
        const ostrel::PVector& p = g->position();
        pan_targets[i] = kelvane_pan_target(hx, hy, p.x - position_.x, p.y - position_.y);
    }
}

void KelvaneListenerStereo::copy_targets(int set) {
    KelvaneListener::copy_targets(set);
    std::vector<float>& held = held_pan_targets[static_cast<size_t>(set)];
    // Bounded by the shorter table, so a size mismatch cannot write past the held set. mix_block
    // reads this copy when given the same set number as held.
    std::copy_n(pan_targets.begin(), std::min(held.size(), pan_targets.size()), held.begin());
}

namespace {

// Settled generators with finite pan factors mixed side by side: each frame's sums take them in
// the order they were added, as one generator after the other would.
struct Settled {
    static constexpr int most = 32;
    const float* out[most];
    float gain[most], c[most], n[most];
    int count = 0;

    // Does no bounds check: the caller must keep count below most. The sample pointer is borrowed,
    // so the outputs have to stay alive until the run is mixed.
    void add(const float* o, float g, float cc, float nn) {
        out[count] = o;
        gain[count] = g;
        c[count] = cc;
        n[count] = nn;
        ++count;
    }
};

// Frames [from, to) of a run of settled generators into left and right: sixteen frames at a time
// held in registers of F (four or eight lanes) while every generator of the run adds to them, the
// rest frame by frame. A sum that starts at +0 is never -0, so adding the zero a silent sample
// makes with finite factors leaves it as skipping the sample would.
template <typename F>
__attribute__((always_inline)) inline void mix_settled(const Settled& run, unsigned from, unsigned to, float* left,
                                                       float* right) {
    constexpr unsigned lanes = sizeof(F) / sizeof(float);
    constexpr unsigned block = 16;
    // Sixteen frames take four registers of four lanes or two of eight. A span of 35 frames is
    // mixed as two blocks of 16 and three single frames.
    constexpr unsigned parts = block / lanes;
    unsigned f = from;
    for (; f + block <= to; f += block) {
        F l[parts], r[parts];
        for (unsigned p = 0; p < parts; ++p) {
            // memcpy loads lanes from any float address, so frame ranges need no vector alignment.
            std::memcpy(&l[p], left + f + p * lanes, sizeof(F));
            std::memcpy(&r[p], right + f + p * lanes, sizeof(F));
        }
        // Generators form the inner loop so the sums stay in registers across the whole run and go
        // back to memory once per block.
        for (int j = 0; j < run.count; ++j) {
            const float g = run.gain[j], c = run.c[j], n = run.n[j];
            for (unsigned p = 0; p < parts; ++p) {
                F v;
                std::memcpy(&v, run.out[j] + f + p * lanes, sizeof(F));
                v = v * g;
                l[p] = l[p] + v * c;
                r[p] = r[p] + v * n;
            }
        }
        for (unsigned p = 0; p < parts; ++p) {
            std::memcpy(left + f + p * lanes, &l[p], sizeof(F));
            std::memcpy(right + f + p * lanes, &r[p], sizeof(F));
        }
    }
    for (; f < to; ++f) {
        for (int j = 0; j < run.count; ++j) {
            const float v = run.out[j][f] * run.gain[j];
            left[f] += v * run.c[j];
            right[f] += v * run.n[j];
        }
    }
}

// Only this function is compiled for AVX2, and the template is forced inline so its body is too.
// Call it only where kelvane_wide_lanes is set; the narrow variant covers other processors.
__attribute__((target("avx2"))) void mix_settled_wide(const Settled& run, unsigned from, unsigned to, float* left,
                                                      float* right) {
    mix_settled<WideLanes>(run, from, to, left, right);
}

void mix_settled_narrow(const Settled& run, unsigned from, unsigned to, float* left, float* right) {
    mix_settled<FrameLanes>(run, from, to, left, right);
}

}  // namespace

// Sample f of generator k sits at outputs[k * stride + f], and frames [from, to) of left and right
// are overwritten. A negative held selects the live targets, any other value the held set of that
// number. Gains and pans carry over between calls, so consecutive spans continue the same glides.
void KelvaneListenerStereo::mix_block(const std::vector<KelvaneGenerator*>& generators, const float* outputs,
                                      unsigned stride, unsigned from, unsigned to, float* left, float* right,
                                      int held) {
    std::fill(left + from, left + to, 0.0f);
    std::fill(right + from, right + to, 0.0f);
    const float s = smoothing;
    const auto h = static_cast<size_t>(held);
    const float* gain_targets_now = held < 0 ? gain_targets.data() : held_gain_targets[h].data();
    const float* pan_targets_now = held < 0 ? pan_targets.data() : held_pan_targets[h].data();
    // Whether generator k's glides are settled; its gain and pan factors then.
    auto settled = [&](size_t k, float& gain, float& c, float& n) {
        // The gain is filled in even when the answer is false, but c and n are valid only when it
        // is true.
        gain = gains[k];
        const float pan = pans[k];
        if (!kelvane_glide_settled(s, gain_targets_now[k], gain) ||
            !kelvane_glide_settled(s, pan_targets_now[k], pan)) {
            return false;
        }
        pan_factors(k, pan, c, n);
        return true;
    };
    for (size_t k = 0; k < generators.size(); ++k) {
        const float* out = outputs + k * stride;
        const float gain_target = gain_targets_now[k], pan_target = pan_targets_now[k];
        float gain = gains[k], pan = pans[k];
        float c, n;
        if (settled(k, gain, c, n)) {
            unsigned f = from;
            // The batched mix multiplies silent samples too, and zero times NaN is NaN. Factors
            // that are not finite therefore take the masked path below, where silence still adds
            // nothing.
            if (std::isfinite(c) && std::isfinite(n)) {
                // Such generators in a row add frame by frame in one pass, in list order.
                Settled run;
                run.add(out, gain, c, n);
                float g2, c2, n2;
                // The bounds tests come first because settled reads the tables at k + 1. A
                // neighbour that fails is left for the outer loop. Forty settled generators in a
                // row become runs of 32 and 8.
                while (run.count < Settled::most && k + 1 < generators.size() && settled(k + 1, g2, c2, n2) &&
                       std::isfinite(c2) && std::isfinite(n2)) {
                    ++k;
                    run.add(outputs + k * stride, g2, c2, n2);
                }
                if (kelvane_wide_lanes) {
                    mix_settled_wide(run, from, to, left, right);
                } else {
                    mix_settled_narrow(run, from, to, left, right);
                }
                // k already stands on the last generator of the run, so the loop's increment moves
                // on to the next one not yet mixed.
                continue;
            }
            // A silent sample adds nothing, not even a signed zero: -0 leaves every sum as it is.
            const FrameLanes none = -FrameLanes{};
            for (; f + 4 <= to; f += 4) {
                const FrameLanes v = load_frame_lanes(out + f) * gain;
                // The comparison gives a mask per lane, so silent and sounding frames in one group
                // of four are handled separately.
                const auto sounding = v != FrameLanes{};
                store_frame_lanes(left + f, load_frame_lanes(left + f) + (sounding ? v * c : none));
                store_frame_lanes(right + f, load_frame_lanes(right + f) + (sounding ? v * n : none));
            }
            for (; f < to; ++f) {
                const float v = out[f] * gain;
                left[f] += v != 0.0f ? v * c : -0.0f;
                right[f] += v != 0.0f ? v * n : -0.0f;
            }
            continue;
        }
        // While gliding, gain and pan advance every frame by the same formula as in mix, and
        // silent frames skip only the factors and sums.
        for (unsigned f = from; f < to; ++f) {
            gain = s * gain_target + (1.0f - s) * gain;
            pan = s * pan_target + (1.0f - s) * pan;
            const float v = out[f] * gain;
            if (v != 0.0f) {
                pan_factors(k, pan, c, n);
                left[f] += v * c;
                right[f] += v * n;
            }
        }
        // Storing the end values lets the next span go on from here without a step in level or
        // position.
        gains[k] = gain;
        pans[k] = pan;
    }
    // Volume is applied in a pass of its own because smooth_volume changes shared state: inside
    // the generator loop it would advance once per generator instead of once per frame.
    for (unsigned f = from; f < to; ++f) {
        smooth_volume();
        left[f] *= current_volume;
        right[f] *= current_volume;
        peak = std::max({peak, std::fabs(left[f]), std::fabs(right[f])});
    }
}

void KelvaneListenerStereo::relayout(const std::vector<ptrdiff_t>& from) {
    KelvaneListener::relayout(from);
    move_places(pans, from, 0.0f);
    move_places(pan_targets, from, 0.0f);
    // Held pans are cleared rather than moved, so a held set has to be copied again after a
    // relayout before it is mixed.
    for (std::vector<float>& held : held_pan_targets) held.assign(from.size(), 0.0f);
    // Cached pans and their factors must move together, or a matching pan would fetch another
    // generator's factors. The NaN fill marks a place whose factors are not computed yet.
    move_places(pan_heard, from, std::numeric_limits<float>::quiet_NaN());
    move_places(pan_cos, from, 0.0f);
    move_places(pan_sin, from, 0.0f);
}

void KelvaneListenerStereo::update_display_state() {
    KelvaneListener::update_display_state();
    // draw uses this copy, so the marks keep one heading until the next display update even as
    // mixing turns the live one.
    display_heading = heading;
}

void KelvaneListenerStereo::draw(ostrel::PGraphics* g) {
    KelvaneListener::draw(g);
    // Heading marks: a long one in front, a third as long behind.
    const float x = display_position.x;
    const float y = display_position.y;
    const float hx = display_heading.x;
    const float hy = display_heading.y;
    g->pushStyle();
    g->stroke_color(get_foreground_color(mute ? kelvane_muted_alpha : 1.0f));
    g->strokeWeight(4);
    // Both marks start 28 units from the centre, leaving room around it. For a listener at (100,
    // 100) facing up, the front mark runs from y 72 to 52 and the rear one from 128 to about
    // 134.7.
    g->line(x + 28 * hx, y + 28 * hy, x + 48 * hx, y + 48 * hy);
    g->line(x - 28 * hx, y - 28 * hy, x - 34.666668f * hx, y - 34.666668f * hy);
    g->popStyle();
}

std::vector<TweakParameter> KelvaneListenerStereo::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    // Infinite bounds let the value turn past a full circle, and set_orientation wraps it: 350
    // plus 45 is 395, stored as 35. The callbacks hold this, so the list must not outlive the
    // listener.
    list.emplace_back(
        "ORIENTATION", [this] { return orientation(); }, [this](float v) { set_orientation(v); },
        [this] { return ostrel::nf(orientation(), 0) + "deg"; }, 1.0f, 45.0f, -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::infinity());
    for (TweakParameter& p : KelvaneListener::get_tweak_parameters()) list.push_back(std::move(p));
    return list;
}

void KelvaneListenerStereo::serialize(ostrel::JSONObject& json) const {
    KelvaneListener::serialize(json);
    json.setFloat("orientation", orientation());
}

void KelvaneListenerStereo::deserialize(const ostrel::JSONObject& json) {
    KelvaneListener::deserialize(json);
    // A missing key or a value that is not finite leaves the current heading in place.
    if (json.hasKey("orientation")) set_orientation(json.getFloat("orientation"));
}
