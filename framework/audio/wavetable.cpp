/*
 * Fills single-cycle waveform tables and keeps the playback state that reads them: phase,
 * frequency, amplitude and their ramps. An object starts on a sine table shared by the whole
 * program and moves to a buffer of its own only when it needs contents that cannot be shared.
 * Choosing a waveform therefore either repoints `table` or refills that private buffer through the
 * static fill functions. The setters drop a running ramp once they accept a value, while the ramp
 * setters store a target, a step and a sample count and leave the current value alone.
 */
#include "framework/audio/wavetable.h"

#include <algorithm>

#include "framework/console/console.h"

namespace ostrel {

namespace {

constexpr float TWO_PI_F = 6.2831855f;

void warn_unsupported() {
    warning("'", "fill", "' :: ", "waveform not supported with harmonics parameter, defaulting to sine wave");
}

// Divides by size, not size - 1, so the entry after the last would equal the first and the table
// loops without a repeated sample: size 4 gives about 0, 1, 0, -1.
void fill_sine(float* table, uint32_t size) {
    const float n = static_cast<float>(size);
    for (uint32_t i = 0; i < size; ++i) table[i] = std::sin(static_cast<float>(i) / n * TWO_PI_F);
}

// Ramp from -1 to +1 (rising) or +1 to -1, exact at both ends.
void fill_ramp(float* table, uint32_t size, bool falling) {
    const float last = static_cast<float>(size - 1);
    for (uint32_t i = 0; i < size; ++i) {
        const float t = static_cast<float>(i) / last;
        table[i] = falling ? 1.0f - 2.0f * t : 2.0f * t - 1.0f;
    }
    // With one entry the loop computed 0 / 0, so the NaN is replaced by the ramp's starting value.
    if (size == 1) table[0] = falling ? 1.0f : -1.0f;
}

// Sum of cosines cos(2 pi j k / N + phi) * a_k for k = 1..n, then normalised to a peak of 1.
template <typename Amplitude>
void fill_additive(float* table, uint32_t size, int32_t harmonics, double phi, Amplitude amplitude) {
    // Sizes above the int32_t range turn negative here and leave the table untouched, as size 0
    // does.
    if (static_cast<int32_t>(size) < 1) return;
    std::fill_n(table, size, 0.0f);
    const double n = static_cast<double>(static_cast<int32_t>(size));
    for (int32_t k = 1; k <= harmonics; ++k) {
        const double a = static_cast<double>(amplitude(static_cast<uint32_t>(k)));
        for (uint32_t j = 0; j < size; ++j) {
            const double x = static_cast<double>(2 * static_cast<uint64_t>(j)) * M_PI / n;
            table[j] += static_cast<float>(std::cos(x * k + phi) * a);
        }
    }
    float peak = 0.0f;
    for (uint32_t j = 0; j < size; ++j) peak = std::max(peak, std::fabs(table[j]));
    // With no harmonics the peak is 0; skipping the division keeps the zeros from becoming NaN.
    if (peak > 0.0f) {
        for (uint32_t j = 0; j < size; ++j) table[j] /= peak;
    }
}

// As phi it turns each cosine into a sine, so those shapes start at about 0 instead of at their
// peak.
constexpr double SINE_PHASE = -1.5707963705062866;  // pi/2 in single precision, widened

// What set_waveform writes for a code: harmonic shapes with 16 harmonics, the pulse at 50 %.
void fill_waveform(float* table, uint32_t size, int32_t code) {
    // The fill without a parameter knows neither the harmonic shapes nor the pulse and would warn
    // and write a sine, so these codes must take the other overload.
    if (code == Wavetable::TRIANGLE_HARMONICS || code == Wavetable::SQUARE_HARMONICS ||
        code == Wavetable::SAWTOOTH_HARMONICS) {
        Wavetable::fill(table, size, code, 16);
    } else if (code == Wavetable::PULSE) {
        Wavetable::fill(table, size, Wavetable::PULSE, 50);
    } else {
        Wavetable::fill(table, size, code);
    }
}

// Whether a code's table is the same every time (noise draws from the random source).
bool shareable(int32_t code) { return code >= Wavetable::SINE && code <= Wavetable::PULSE && code != Wavetable::NOISE; }

// The default-size table of a fixed shape, filled once for the whole program.
const float* shared_table(int32_t code) {
    // Rows are indexed directly by code, and those of codes that are not shareable are never
    // filled, so callers check shareable() first.
    struct Tables {
        float data[Wavetable::PULSE + 1][Wavetable::DEFAULT_SIZE];
        Tables() {
            for (int32_t c = Wavetable::SINE; c <= Wavetable::PULSE; ++c) {
                if (shareable(c)) fill_waveform(data[c], Wavetable::DEFAULT_SIZE, c);
            }
        }
    };
    // Built on the first call, which pays for every shape at once; initialisation of a local
    // static runs once even when threads race to it.
    static const Tables tables;
    return tables.data[code];
}

}  // namespace

bool Wavetable::shares_table(int32_t code) { return shareable(code); }

Wavetable::Wavetable(float rate) : table(shared_table(SINE)), sample_rate(validate_sample_rate(rate)) {
    update_increment();
}

// Frees only the private buffer, which may be null; `table` may point at shared data and must not
// be deleted.
Wavetable::~Wavetable() { delete[] own_table_; }

// Makes `table` private before anything writes to it. The current contents are copied over, so a
// caller may change just some entries. The buffer holds DEFAULT_SIZE entries, so size must not
// exceed that.
float* Wavetable::writable_table() {
    if (!own_table_) own_table_ = new float[DEFAULT_SIZE];
    if (table != own_table_) {
        std::copy_n(table, size, own_table_);
        table = own_table_;
    }
    return own_table_;
}

void Wavetable::set_waveform(int32_t code) {
    waveform = code;
    if (size == DEFAULT_SIZE && shareable(code)) {
        // The private buffer, if there is one, is kept for later reuse.
        table = shared_table(code);
    } else {
        fill_waveform(writable_table(), size, code);
    }
}

void Wavetable::set_frequency(float hz) {
    if (!std::isfinite(hz)) {
        OSTREL_ONCE(
            warning("'", "Wavetable::set_frequency", "' :: ", "frequency is not a finite number. ignoring it."));
        return;
    }
    // Reached only by finite values: a rejected one leaves a running ramp going.
    frequency_ramp_samples = 0;
    hz = std::fabs(hz);
    if (hz != frequency) {
        frequency = hz;
        update_increment();
    }
}

void Wavetable::set_amplitude(float factor) {
    if (!std::isfinite(factor)) {
        OSTREL_ONCE(
            warning("'", "Wavetable::set_amplitude", "' :: ", "amplitude is not a finite number. ignoring it."));
        return;
    }
    amplitude_ramp_samples = 0;
    amplitude = factor;
}

// Zero samples means an immediate jump, and a value that is not finite goes the same way to be
// warned about and ignored. Otherwise 440 to 880 over 100 samples stores a step of 4.4.
void Wavetable::set_frequency_ramp(float hz, uint32_t samples) {
    if (samples == 0 || !std::isfinite(hz)) {
        set_frequency(hz);
        return;
    }
    frequency_target = std::fabs(hz);
    frequency_step = (frequency_target - frequency) / static_cast<float>(samples);
    frequency_ramp_samples = samples;
}

void Wavetable::set_amplitude_ramp(float factor, uint32_t samples) {
    if (samples == 0 || !std::isfinite(factor)) {
        set_amplitude(factor);
        return;
    }
    // Unlike a frequency, the factor keeps its sign.
    amplitude_target = factor;
    amplitude_step = (factor - amplitude) / static_cast<float>(samples);
    amplitude_ramp_samples = samples;
}

uint32_t Wavetable::read_offset() const {
    const float entries = phase_offset * static_cast<float>(size);
    // Negative, NaN and out-of-range shifts read unshifted rather than converting out of range.
    if (!(entries >= 0.0f && entries < 4294967296.0f)) return 0;
    return static_cast<uint32_t>(entries) % size;
}

// Brings phase into 0 up to but not including size: with size 8, 9.5 becomes 1.5, and -1.5 becomes
// 6.5.
void Wavetable::wrap_phase() {
    const float n = static_cast<float>(size);
    if (!std::isfinite(phase)) {
        phase = 0.0f;
        return;
    }
    phase = std::fmod(phase, n);
    if (phase < 0.0f) phase += n;
    if (phase >= n) phase = 0.0f;  // a tiny negative rounds up to N
}

void Wavetable::fill(float* table, uint32_t size, int32_t code) {
    const float n = static_cast<float>(size);
    switch (code) {
        case SINE:
            fill_sine(table, size);
            break;
        case TRIANGLE:
            for (uint32_t i = 0; i < size; ++i) {
                const float t = static_cast<float>(i) / n;
                // Starts at 0, peaks at a quarter and bottoms at three quarters: size 8 gives 0,
                // 0.5, 1, 0.5, 0, -0.5, -1, -0.5.
                table[i] = t < 0.25f ? 4.0f * t : (t < 0.75f ? 2.0f - 4.0f * t : 4.0f * t - 4.0f);
            }
            break;
        case SQUARE:
            for (uint32_t i = 0; i < size; ++i) table[i] = static_cast<float>(i) / n < 0.5f ? 1.0f : -1.0f;
            break;
        case SAWTOOTH:
            fill_ramp(table, size, false);
            break;
        case NOISE: {
            if (static_cast<int32_t>(size) < 1) break;
            uint32_t x = AudioUtilities::x32Seed;
            for (uint32_t i = 0; i < size; ++i) {
                x = AudioUtilities::x32_step(x);
                table[i] = 2.0f * AudioUtilities::x32_unit(x) - 1.0f;
            }
            // Stored back so the next noise fill continues the sequence instead of repeating it.
            AudioUtilities::x32Seed = x;
            break;
        }
        default:
            warn_unsupported();
            fill_sine(table, size);
            break;
    }
}

void Wavetable::fill(float* table, uint32_t size, int32_t code, int32_t parameter) {
    switch (code) {
        case SAWTOOTH:
            fill_ramp(table, size, parameter != 0);
            break;
        case PULSE: {
            const float e = static_cast<float>(parameter) / 100.0f * static_cast<float>(size);
            // Clamped before the conversion, so a percentage below 0 gives all -1 and one above
            // 100 all +1. Size 8 at 25 gives e = 2: two entries of +1, then six of -1.
            const uint32_t split = e <= 0.0f ? 0 : (e >= static_cast<float>(size) ? size : static_cast<uint32_t>(e));
            for (uint32_t i = 0; i < size; ++i) table[i] = i < split ? 1.0f : -1.0f;
            break;
        }
        case TRIANGLE_HARMONICS:
            fill_triangle_harmonics(table, size, parameter);
            break;
        case SQUARE_HARMONICS:
            fill_square_harmonics(table, size, parameter);
            break;
        case SAWTOOTH_HARMONICS:
            fill_sawtooth_harmonics(table, size, parameter);
            break;
        default:
            warn_unsupported();
            fill_sine(table, size);
            break;
    }
}

// A negative harmonics count is taken as 0: the table stays silent.
void Wavetable::fill_triangle_harmonics(float* table, uint32_t size, int32_t harmonics) {
    // Odd harmonics at 1 / k², so the third weighs 1/9. With phase 0 all cosines align at entry 0,
    // which puts the peak there, whereas the plain TRIANGLE starts at 0.
    fill_additive(table, size, std::max(harmonics, 0), 0.0,
                  [](uint32_t k) { return k % 2 == 1 ? 1.0f / static_cast<float>(k * k) : 0.0f; });
}

void Wavetable::fill_square_harmonics(float* table, uint32_t size, int32_t harmonics) {
    fill_additive(table, size, std::max(harmonics, 0), SINE_PHASE,
                  [](uint32_t k) { return k % 2 == 1 ? 1.0f / static_cast<float>(k) : 0.0f; });
}

void Wavetable::fill_sawtooth_harmonics(float* table, uint32_t size, int32_t harmonics) {
    // Sines at 1 / k add up to a slope that falls through the cycle, opposite to the rising ramp
    // of the plain SAWTOOTH.
    fill_additive(table, size, std::max(harmonics, 0), SINE_PHASE,
                  [](uint32_t k) { return 1.0f / static_cast<float>(k); });
}

}  // namespace ostrel
