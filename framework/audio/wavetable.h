// Table-lookup oscillator over one period of a waveform, with frequency and amplitude ramps,
// pitch jitter and three read modes.
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/audio/audio_utilities.h"

namespace ostrel {

class Wavetable {
public:
    enum Waveform : int32_t {
        SINE = 0,
        TRIANGLE = 1,
        SQUARE = 2,
        SAWTOOTH = 3,
        TRIANGLE_HARMONICS = 4,
        SQUARE_HARMONICS = 5,
        SAWTOOTH_HARMONICS = 6,
        NOISE = 7,
        PULSE = 8,
    };
    enum Interpolation : uint8_t { NONE = 0, LINEAR = 1, CUBIC = 2 };

    static constexpr uint32_t DEFAULT_SIZE = 1024;

    // A rate that is not a finite value above 0 becomes 48000, with a warning. The table holds a sine.
    // Tables of the fixed shapes are shared by every oscillator of the default size until one writes
    // its own (writable_table), so many voices read one table that stays in cache.
    explicit Wavetable(float sample_rate);
    ~Wavetable();
    Wavetable(const Wavetable&) = delete;
    Wavetable& operator=(const Wavetable&) = delete;

    // Records the code and refills the table (harmonic shapes with 16 harmonics, pulse at 50 %).
    void set_waveform(int32_t code);
    // The table as this oscillator's own, copied from the shared one on the first call; writes to
    // it change only this oscillator.
    float* writable_table();
    // Whether the oscillator reads a table of its own rather than a shared one.
    bool owns_table() const { return table == own_table_; }
    // Whether an oscillator of the default size given `code` reads the table every such oscillator shares, rather
    // than filling one of its own (noise, drawn anew each time, or a code outside the range).
    static bool shares_table(int32_t code);
    // Ends a frequency ramp and sets |hz|; a non-finite value is refused.
    void set_frequency(float hz);
    float get_frequency() const { return frequency; }
    // Ends an amplitude ramp and sets the factor; a non-finite value is refused.
    void set_amplitude(float factor);
    // Glides to |hz| over `samples` ticks, reaching it exactly on the last; 0 samples sets it at once.
    void set_frequency_ramp(float hz, uint32_t samples);
    // Glides the amplitude to `factor` over `samples` ticks.
    void set_amplitude_ramp(float factor, uint32_t samples);

    // Overwrites `size` entries of any table with a waveform.
    static void fill(float* table, uint32_t size, int32_t code);
    // The parameterised shapes: harmonics count, sawtooth direction or pulse duty in percent.
    static void fill(float* table, uint32_t size, int32_t code, int32_t parameter);
    // Additive fills of `harmonics` harmonic numbers, normalised to a peak of 1.
    static void fill_triangle_harmonics(float* table, uint32_t size, int32_t harmonics);
    static void fill_square_harmonics(float* table, uint32_t size, int32_t harmonics);
    static void fill_sawtooth_harmonics(float* table, uint32_t size, int32_t harmonics);

    // Whether tick takes the plain road: no ramp, no jitter, no read shift, a truncating read.
    bool plain() const {
        return (amplitude_ramp_samples | frequency_ramp_samples) == 0 && jitter == 0.0f && phase_offset == 0.0f &&
               interpolation == NONE;
    }

    // One output sample of the plain road (plain() holds): the truncating read, one random step,
    // the phase step and its wrap.
    float tick_plain() {
        uint32_t i = static_cast<uint32_t>(phase);
        if (i >= size) i -= size;
        const float s = table[i];
        AudioUtilities::x32();
        advance_phase();
        last_output = amplitude * s + offset;
        return last_output;
    }

    // One step of the phase by the increment, wrapped into [0, N).
    void advance_phase() {
        phase += increment;
        wrap_step();
    }

    // Brings a phase moved by one step back into [0, N).
    void wrap_step() {
        const float fn = static_cast<float>(size);
        if (phase >= fn) {
            phase -= fn;
            if (phase >= fn) wrap_phase();
        } else if (!(phase >= 0.0f)) {  // negative or NaN
            phase += fn;
            if (!(phase >= 0.0f)) wrap_phase();
        }
    }

    // One output sample.
    float tick() {
        if (plain()) return tick_plain();
        if (amplitude_ramp_samples != 0) {
            --amplitude_ramp_samples;
            amplitude = amplitude_ramp_samples == 0 ? amplitude_target : amplitude + amplitude_step;
        }
        if (frequency_ramp_samples != 0) {
            --frequency_ramp_samples;
            const float candidate =
                std::fabs(frequency_ramp_samples == 0 ? frequency_target : frequency + frequency_step);
            if (candidate != frequency) {
                frequency = candidate;
                update_increment();
            }
        }
        const uint32_t n = size;
        const uint32_t po = phase_offset == 0.0f ? 0 : read_offset();
        float s;
        if (interpolation == LINEAR || interpolation == CUBIC) {
            const float p = phase + static_cast<float>(po);
            uint32_t i = static_cast<uint32_t>(p);
            const float f = p - static_cast<float>(i);  // p - trunc(p), as p is not negative
            if (i >= n) i -= n;
            const uint32_t j = i + 1 == n ? 0 : i + 1;
            if (interpolation == LINEAR) {
                s = multiply_add(f, table[j] - table[i], table[i]);
            } else {
                const float ym1 = table[i == 0 ? n - 1 : i - 1];
                const float y0 = table[i];
                const float y1 = table[j];
                const float y2 = table[j + 1 == n ? 0 : j + 1];
                const float c1 = y1 - (2.0f * ym1 + 3.0f * y0 + y2) / 6.0f;
                const float c2 = (ym1 + y1) / 2.0f - y0;
                const float c3 = (3.0f * (y0 - y1) + y2 - ym1) / 6.0f;
                const float f2 = f * f;
                s = y0 + (f * c1 + (f2 * c2 + f2 * f * c3));
            }
        } else {
            uint32_t i = po + static_cast<uint32_t>(phase);
            if (i >= n) i -= n;
            s = table[i];
        }
        const uint32_t x = AudioUtilities::x32();
        if (jitter != 0.0f) {
            const float u = 2.0f * AudioUtilities::x32_unit(x) - 1.0f;
            phase = multiply_add(increment, multiply_add(jitter, u, 1.0f), phase);
        } else {
            phase += increment;
        }
        wrap_step();
        last_output = amplitude * s + offset;
        return last_output;
    }

    int32_t waveform = SINE;
    const float* table;  // shared or own; write through writable_table
    uint32_t size = DEFAULT_SIZE;
    float sample_rate;
    float amplitude = 0.75f;
    float phase = 0.0f;
    float amplitude_target = 0.0f;
    float amplitude_step = 0.0f;
    uint32_t amplitude_ramp_samples = 0;
    float frequency_target = 0.0f;
    float frequency_step = 0.0f;
    uint32_t frequency_ramp_samples = 0;
    float frequency = 220.0f;
    float jitter = 0.0f;
    float offset = 0.0f;
    float phase_offset = 0.0f;
    float last_output = 0.0f;
    float increment = 0.0f;
    uint8_t interpolation = NONE;

    // Brings a phase more than one period out of range back into [0, N).
    void wrap_phase();

private:
    float* own_table_ = nullptr;

    void update_increment() { increment = frequency * (static_cast<float>(size) / sample_rate); }
    // The read shift in entries: phase_offset x N truncated, modulo N.
    uint32_t read_offset() const;
};

}  // namespace ostrel
