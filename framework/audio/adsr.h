// Per-sample linear attack-decay-sustain-release envelope.
#pragma once

#include <cstdint>

namespace ostrel {

class ADSR {
public:
    enum State : int32_t { IDLE = 0, ATTACK = 1, DECAY = 2, SUSTAIN = 3, RELEASE = 4, RETRIGGER = 5 };

    // A rate that is not a finite value above 0 becomes 48000, with a warning.
    explicit ADSR(float sample_rate);

    // Stage times in seconds; a negative time is stored as 0, a non-finite one is refused (the
    // old time stays). A running stage keeps its slope; the time applies from the next stage.
    void set_attack(float seconds);
    void set_decay(float seconds);
    void set_release(float seconds);
    float get_attack() const { return attack; }
    float get_decay() const { return decay; }
    float get_release() const { return release; }

    // Sustain level, clamped to [0, 1] (NaN refused); in DECAY the ramp is re-aimed at it.
    void set_sustain(float level);
    float get_sustain() const { return sustain; }

    // Note-on: attack from the current level (or a fade to 0 first when `retrigger` is set).
    void start();
    // Note-off: release from the current level, unless idle or already releasing.
    void stop();
    // Release from the current level in any state.
    void force_release();

    // Advances one sample; the owner reads `level` afterwards.
    void tick() {
        switch (state) {
            case ATTACK:
                level += delta;
                ++step_count;
                if (level >= 1.0f || step_count >= stage_length) {
                    level = 1.0f;
                    begin_decay();
                }
                break;
            case DECAY:
                level += delta;
                ++step_count;
                if (step_count >= stage_length || (delta >= 0.0f && level >= sustain) ||
                    (delta < 0.0f && level <= sustain)) {
                    level = sustain;
                    state = SUSTAIN;
                }
                break;
            case RELEASE:
            case RETRIGGER:
                level += delta;
                ++step_count;
                if (level <= 0.0f || step_count >= stage_length) {
                    level = 0.0f;
                    if (state == RELEASE) {
                        state = IDLE;
                    } else {
                        begin_stage(1.0f, 1.0f, attack);
                        state = ATTACK;
                    }
                }
                break;
            default:
                break;
        }
    }

    float sample_rate;
    float level = 0.0f;
    float attack = 0.01f;
    float decay = 0.2f;
    float delta = 0.0f;
    float retrigger_fade = 0.01f;
    float release = 0.5f;
    uint64_t step_count = 0;
    uint64_t stage_length = 0;
    int32_t state = IDLE;
    float sustain = 0.6f;
    bool retrigger = false;

private:
    // Sets the slope and length of a stage toward `target` covering `distance` in `seconds`.
    void begin_stage(float target, float distance, float seconds);
    void begin_decay() {
        begin_stage(sustain, sustain - 1.0f, decay);
        state = DECAY;
    }
};

}  // namespace ostrel
