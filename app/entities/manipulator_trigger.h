// The trigger manipulator: plays the TRIGGERED generators it covers and restarts the finished
// one-shot transporters it touches; it moves no parameter.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/entities/manipulator.h"

class KelvaneManipulatorTrigger : public KelvaneManipulator {
public:
    // Set by the audio thread when more generators or transporters came under the trigger than in
    // the frame before; taken by drawing without the scene lock.
    std::atomic<bool> fired{false};
    int32_t generators_touched = 0;
    int32_t transporters_touched = 0;
    int64_t flash_until = 0;  // millis() until which the flash shows

    KelvaneManipulatorTrigger() : KelvaneManipulator(kelvane_manipulator_trigger_kind) {}

    void draw(ostrel::PGraphics* g) override;
    int kind() const override { return KIND_TRIGGER; }
    // RADIUS, MUTE.
    std::vector<TweakParameter> get_tweak_parameters() override;
    void apply(const KelvaneRoom& room) override;
    void apply_to_transporters(const std::vector<KelvaneEntity*>& transporters) override;
    bool has_curve() const override { return false; }

    // Takes `fired` and starts a 120 ms flash when it was set; whether the flash shows at `now_ms`.
    bool update_flash(int64_t now_ms);
};
