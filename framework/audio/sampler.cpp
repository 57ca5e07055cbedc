/*
 * Runs miniaudio's linear resampler for the sampler, turns its failure codes into logged errors,
 * and instantiates the float player.
 */
#include "framework/audio/sampler.h"

#include "framework/audio/miniaudio_wrappers.h"
#include "framework/console/console.h"

namespace ostrel {

bool resample_buffer(const float* input, uint64_t frames, uint32_t input_rate, uint32_t output_rate, uint32_t channels,
                     std::vector<float>& out) {
    switch (miniaudio::resample_linear_f32(input, frames, input_rate, output_rate, channels, out)) {
        case miniaudio::ResampleResult::ok:
            return true;
        case miniaudio::ResampleResult::init_failed:
            error("resample_buffer: failed to init resampler");
            break;
        case miniaudio::ResampleResult::estimate_failed:
            error("resample_buffer: failed to estimate output frame count");
            break;
        case miniaudio::ResampleResult::process_failed:
            error("resample_buffer: resampling failed");
            break;
    }
    // Only the failure cases break out to here. Emptying `out` keeps a caller from taking leftover
    // or partial frames for a result.
    out.clear();
    return false;
}

template class SamplerT<float>;

}  // namespace ostrel
