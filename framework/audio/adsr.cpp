/*
 * Runs the stage changes of a linear envelope: the setters store checked values, and `start`,
 * `stop` and `force_release` pick a stage and let `begin_stage` work out its slope and length.
 * `tick` in the header then adds `delta` once per sample and moves on when the target or the step
 * count is reached.
 */
#include "framework/audio/adsr.h"

#include <cmath>

#include "framework/audio/audio_utilities.h"
#include "framework/console/console.h"

namespace ostrel {

namespace {

// Stores a stage time: negative becomes 0, non-finite is refused so no NaN reaches a slope.
void store_time(float& field, float seconds, const char* operation) {
    if (!std::isfinite(seconds)) {
        OSTREL_ONCE(warning("'", operation, "' :: ", "time is not a finite number. keeping ", field, " s."));
        return;
    }
    field = seconds < 0.0f ? 0.0f : seconds;
}

}  // namespace

ADSR::ADSR(float rate) : sample_rate(validate_sample_rate(rate)) {}

void ADSR::set_attack(float seconds) { store_time(attack, seconds, "ADSR::set_attack"); }
void ADSR::set_decay(float seconds) { store_time(decay, seconds, "ADSR::set_decay"); }
void ADSR::set_release(float seconds) { store_time(release, seconds, "ADSR::set_release"); }

void ADSR::set_sustain(float value) {
    if (std::isnan(value)) {
        OSTREL_ONCE(warning("'", "ADSR::set_sustain", "' :: ", "level is not a number. keeping ", sustain, "."));
        return;
    }
    sustain = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    if (state == DECAY) begin_stage(sustain, sustain - level, decay);
}

void ADSR::begin_stage(float target, float distance, float seconds) {
    // `distance` fixes the slope and the current `level` fixes the step count: at 48000 Hz a 0.01
    // s attack has a slope of 1/480, so it takes about 480 steps from 0 but 240 from 0.5. With 0
    // seconds one step covers the whole distance.
    delta = seconds > 0.0f ? (distance / sample_rate) / seconds : distance;
    step_count = 0;
    stage_length = 0;
    // Length 0 makes the next `tick` end the stage.
    if (delta == 0.0f) return;
    const double q = static_cast<double>(target - level) / static_cast<double>(delta);
    // Very long stages saturate instead of overflowing the counter.
    if (q > 0.0) stage_length = q < 1.8e19 ? static_cast<uint64_t>(std::ceil(q)) : UINT64_MAX;
}

void ADSR::start() {
    if (level > 0.0f && retrigger) {
        if (state == RETRIGGER) return;
        begin_stage(0.0f, -level, retrigger_fade);
        state = RETRIGGER;
        return;
    }
    begin_stage(1.0f, 1.0f, attack);
    state = ATTACK;
}

void ADSR::stop() {
    if (state == IDLE || state == RELEASE) return;
    force_release();
}

void ADSR::force_release() {
    begin_stage(0.0f, -level, release);
    state = RELEASE;
}

}  // namespace ostrel
