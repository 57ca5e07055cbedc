// Audio units: the description a sketch asks for (`AudioUnitInfo`) and a created unit with its two
// interleaved sample blocks (`PAudio`), plus small block helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Asks the audio subsystem to take a value from the devices. Stored in the unsigned fields it is
// the all-ones value; a sample rate or block size of 0 is read the same way.
inline constexpr int DEFAULT = -1;

// Description of one audio unit; also the form of a device-list entry.
struct AudioUnitInfo {
    uint32_t sample_rate = static_cast<uint32_t>(DEFAULT);
    float* input_buffer = nullptr;
    int8_t input_channels = DEFAULT;
    float* output_buffer = nullptr;
    int8_t output_channels = DEFAULT;
    uint32_t buffer_size = static_cast<uint32_t>(DEFAULT);
    int32_t unique_id = -4;
    int32_t input_device_id = -1;  // -1 default device, -2 first name match, >= 0 list position
    std::string input_device_name;
    int32_t output_device_id = -1;
    std::string output_device_name;
    bool threaded = true;
    int32_t physical_id = 0;  // only in device-list entries: SDL's device id
};

// One created unit: the settled description and the two sample blocks it owns. Never copied.
class PAudio {
public:
    explicit PAudio(const AudioUnitInfo* info);
    PAudio(const PAudio&) = delete;
    PAudio& operator=(const PAudio&) = delete;

    // Sizes both blocks from the channel counts and `buffer_size` and points the buffers at them.
    void allocate_buffers();
    // Writes the input block into the output block, channel by channel.
    void copy_input_buffer_to_output_buffer() const;

    uint32_t sample_rate;
    float* input_buffer;
    int8_t input_channels;
    float* output_buffer;
    int8_t output_channels;
    uint32_t buffer_size;
    int32_t unique_id;
    int32_t input_device_id;
    std::string input_device_name;
    int32_t output_device_id;
    std::string output_device_name;
    bool threaded;

    std::vector<float> input_samples;
    std::vector<float> output_samples;
};

// The description start-up creates the main unit from.
extern AudioUnitInfo audio_unit_info;

// Interleaves left and right into out (2 x frames samples).
void merge_interleaved_stereo(const float* left, const float* right, float* out, size_t frames);
// Splits interleaved `in` into left and right.
void split_interleaved_stereo(float* left, float* right, const float* in, size_t frames);

}  // namespace ostrel
