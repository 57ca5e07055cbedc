#include "app/scene/reverb.h"

namespace {

// Delays in samples; the right channel's are the left's + 23 to decorrelate the two sides.
constexpr uint32_t comb_delay[Reverb::comb_count] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint32_t allpass_delay[Reverb::allpass_count] = {556, 441, 341, 225};
constexpr uint32_t allpass_size[Reverb::allpass_count] = {1024, 512, 512, 256};
constexpr uint32_t allpass_offset[Reverb::allpass_count] = {0, 1024, 1536, 2048};
constexpr uint32_t stereo_spread = 23;

// Moves `current` one step towards `target` without passing it.
inline void glide(float& current, float step, float target) {
    if (current < target) {
        current += step;
        if (current > target) current = target;
    } else if (current > target) {
        current -= step;
        if (current < target) current = target;
    }
}

}  // namespace

Reverb::Reverb() : lines_(std::make_unique<Lines>()) {}

void Reverb::process(float io[2]) {
    glide(damp, damp_step, damp_target);
    glide(room, room_step, room_target);
    glide(wet, wet_step, wet_target);

    const float feedback = room * 0.28f + 0.7f;
    const float d = damp * 0.4f;
    const float input = (io[0] + io[1]) * 0.015f;
    const uint32_t i = position;

    for (int channel = 0; channel < 2; ++channel) {
        const uint32_t spread = channel == 0 ? 0 : stereo_spread;
        float sum = 0;
        for (int c = 0; c < comb_count; ++c) {
            CombState& state = comb_state[static_cast<size_t>(channel * comb_count + c)];
            auto& line = lines_->comb[static_cast<size_t>(channel * comb_count + c)];
            // The filter uses the previous read, so each loop is one sample longer than its delay.
            state.filter_store = (1 - d) * state.last_output + d * state.filter_store;
            line[i & (comb_size - 1)] = feedback * state.filter_store + input;
            state.last_output = line[(i - (comb_delay[c] + spread)) & (comb_size - 1)];
            sum += state.last_output;
        }
        float x = sum;
        auto& lines = lines_->allpass[static_cast<size_t>(channel)];
        for (int a = 0; a < allpass_count; ++a) {
            float& previous = allpass_state[static_cast<size_t>(channel * allpass_count + a)];
            const uint32_t mask = allpass_size[a] - 1;
            float* line = lines.data() + allpass_offset[a];
            line[i & mask] = x + 0.5f * previous;
            const float output = previous - x;
            previous = line[(i - (allpass_delay[a] + spread)) & mask];
            x = output;
        }
        io[channel] = (1 - wet) * io[channel] + wet * x;
    }
    ++position;
}
