/*
 * Takes a unit from its description to usable sample blocks and moves samples between interleaved
 * and per-channel layouts. Constructing a `PAudio` only copies the description, so its buffer
 * pointers are whatever the description held until `allocate_buffers` points them at the unit's
 * own vectors. The copy between blocks trusts the current channel counts and `buffer_size`, so
 * raising any of them calls for another `allocate_buffers` first.
 */
#include "framework/audio/audio_unit.h"

#include <algorithm>

#include "framework/console/console.h"

namespace ostrel {

AudioUnitInfo audio_unit_info;

PAudio::PAudio(const AudioUnitInfo* info)
    : sample_rate(info->sample_rate),
      input_buffer(info->input_buffer),
      input_channels(info->input_channels),
      output_buffer(info->output_buffer),
      output_channels(info->output_channels),
      buffer_size(info->buffer_size),
      unique_id(info->unique_id),
      input_device_id(info->input_device_id),
      input_device_name(info->input_device_name),
      output_device_id(info->output_device_id),
      output_device_name(info->output_device_name),
      threaded(info->threaded) {}

void PAudio::allocate_buffers() {
    if (buffer_size == static_cast<uint32_t>(DEFAULT)) {
        warning(
            "'allocate_buffers' :: block size is still `DEFAULT`; settle it before allocating. no blocks "
            "allocated.");
        return;
    }
    // A count of 0 or `DEFAULT` (-1) gives an empty block; 2 channels of 512 frames give 1024
    // floats.
    const size_t in = input_channels >= 1 ? size_t(input_channels) * buffer_size : 0;
    const size_t out = output_channels >= 1 ? size_t(output_channels) * buffer_size : 0;
    // On a repeated call `resize` zeroes only added samples and may move the storage, so the
    // pointers must be taken again afterwards.
    input_samples.resize(in, 0.0f);
    output_samples.resize(out, 0.0f);
    // Null marks a side without samples, which `copy_input_buffer_to_output_buffer` tests for.
    input_buffer = input_samples.empty() ? nullptr : input_samples.data();
    output_buffer = output_samples.empty() ? nullptr : output_samples.data();
}

void PAudio::copy_input_buffer_to_output_buffer() const {
    if (input_buffer == nullptr || output_buffer == nullptr) return;
    if (input_channels == output_channels) {
        if (output_channels >= 1) {
            std::copy_n(input_buffer, size_t(buffer_size) * size_t(output_channels), output_buffer);
        }
        return;
    }
    if (buffer_size == 0 || output_channels < 1) return;
    const size_t in = size_t(std::max<int8_t>(input_channels, 0));
    const size_t out = size_t(output_channels);
    for (size_t f = 0; f < buffer_size; ++f) {
        for (size_t c = 0; c < out; ++c) {
            // Surplus input channels are dropped and surplus output channels silenced: from 1 to 2
            // channels, frame 3 puts `input_buffer[3]` at index 6 and 0 at index 7.
            output_buffer[f * out + c] = c < in ? input_buffer[f * in + c] : 0.0f;
        }
    }
}

void merge_interleaved_stereo(const float* left, const float* right, float* out, size_t frames) {
    if (left == nullptr || right == nullptr || out == nullptr) return;
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void split_interleaved_stereo(float* left, float* right, const float* in, size_t frames) {
    if (left == nullptr || right == nullptr || in == nullptr) return;
    for (size_t i = 0; i < frames; ++i) {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
    }
}

}  // namespace ostrel
