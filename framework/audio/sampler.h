// Sample player over a mono buffer held in memory, with in and out points, a loop with a
// crossfaded seam, speed and direction, interpolation and edge fades.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/audio/audio_utilities.h"
#include "framework/console/console.h"

namespace ostrel {

// Told once when a player stops producing sound.
class SamplerListener {
public:
    virtual ~SamplerListener() = default;
    virtual void sampler_finished() = 0;
};

// Converts interleaved float frames from one rate to another with miniaudio's linear resampler.
// Returns false, with an error logged and `out` emptied, when the conversion fails.
bool resample_buffer(const float* input, uint64_t frames, uint32_t input_rate, uint32_t output_rate, uint32_t channels,
                     std::vector<float>& out);

template <typename T>
class SamplerT {
public:
    // The buffer is shared: every player holding it keeps it alive, so none can dangle.
    SamplerT(std::shared_ptr<const T[]> samples, int32_t frames, float rate)
        : sample_rate(rate),
          buffer(std::move(samples)),
          length(buffer ? std::max(frames, 0) : 0),
          out_point(length < 2 ? 0 : length - 1) {}

    // A new stopped player of the same sample: shares the buffer, copies the rate and the name.
    SamplerT share() const {
        SamplerT player(buffer, length, sample_rate);
        player.name = name;
        return player;
    }

    // Appends a listener (not owned).
    void add_listener(SamplerListener* listener) { listeners.push_back(listener); }

    // Signed speed; 0 keeps the direction and holds the position. A non-finite speed is refused.
    void set_speed(float s) {
        if (!std::isfinite(s)) {
            OSTREL_ONCE(warning("'", "SamplerT::set_speed", "' :: ", "speed is not a finite number. ignoring it."));
            return;
        }
        speed = s;
        if (s != 0.0f) forward = s > 0.0f;
        step = std::fabs(static_cast<double>(s));
    }

    // Plays from the section's start in the current direction.
    void start() {
        position = forward ? in_point : out_point;
        playing = true;
        finished_signalled = false;
    }
    // Stops; the listeners are told on the next tick.
    void stop() { playing = false; }

    // Converts the sample to another rate and carries the points over. On failure the player
    // keeps its sample and points.
    bool resample(uint32_t from_rate, uint32_t to_rate);

    // One output value.
    T tick() {
        if (length == 0 || !playing) {
            notify_once();
            return T(0);
        }
        in_point = std::clamp(in_point, 0, length - 1);
        out_point = std::max(std::clamp(out_point, 0, length - 1), in_point);
        if (loop_in != -1 && loop_in < in_point) loop_in = in_point;
        if (loop_out != -1 && loop_out > out_point) loop_out = out_point;
        const bool loop = loop_active();

        // Far-away positions (huge speeds) are held in a range where the index arithmetic is exact;
        // the common non-negative case floors by conversion.
        const double clamped = std::clamp(position, -1e12, 1e12);
        const double whole = clamped >= 0.0 ? static_cast<double>(static_cast<int64_t>(clamped)) : std::floor(clamped);
        const double fraction = clamped - whole;
        const int64_t unwrapped = static_cast<int64_t>(whole);
        int64_t p = unwrapped;
        if (!loop) {
            if ((forward && p > out_point) || (!forward && p < in_point)) {
                playing = false;
                notify_once();
                return T(0);
            }
        } else {
            const int64_t span = int64_t(loop_out) - loop_in + 1;
            if (forward && p > loop_out) p = loop_in + (p - loop_in) % span;
            if (!forward && p < loop_in) p = loop_out - (int64_t(loop_out) - p) % span;
        }
        finished_signalled = false;
        const int32_t i = static_cast<int32_t>(std::clamp<int64_t>(p, in_point, out_point));
        // When the frame read is the one the position points at, position == i + fraction exactly;
        // stepping it directly keeps the conversions off the tick-to-tick dependency chain.
        const double base = (i == unwrapped && clamped == position) ? position : i + fraction;
        position = forward ? base + step : base - step;

        const float f = static_cast<float>(fraction);
        const int32_t x = loop ? std::min({crossfade_length, loop_out - loop_in + 1, loop_in - in_point}) : 0;
        float s;
        if (interpolation == 1) {
            const float y0 = read(i, x);
            s = multiply_add(read(next(i, loop), x) - y0, f, y0);
        } else if (interpolation == 2) {
            const int32_t j = next(i, loop);
            const float ym1 = read(prev(i, loop), x);
            const float y0 = read(i, x);
            const float y1 = read(j, x);
            const float y2 = read(next(j, loop), x);
            const float c1 = (y1 - ym1) * 0.5f;
            const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const float c3 = multiply_add(y2 - ym1, 0.5f, 1.5f * (y0 - y1));
            s = multiply_add(multiply_add(multiply_add(c3, f, c2), f, c1), f, y0);
        } else {
            s = read(i, x);
        }
        s *= amplitude;

        if (edge_fade >= 1) {
            const float e = static_cast<float>(edge_fade);
            float g_in = std::min(static_cast<float>(i - in_point) / e, 1.0f);
            float g_out = static_cast<float>(out_point - i) / e;
            if (loop) {
                if (i >= loop_in) g_in = 1.0f;
                if (i <= loop_out) g_out = std::numeric_limits<float>::infinity();
            }
            s *= std::max(0.0f, std::min(g_in, g_out));
        }
        return static_cast<T>(s);
    }

    std::vector<SamplerListener*> listeners;
    float sample_rate;
    float amplitude = 1.0f;
    std::shared_ptr<const T[]> buffer;
    int32_t length;
    double position = 0.0;
    bool forward = true;
    int32_t edge_fade = 0;
    bool looping = false;
    int32_t in_point = 0;
    int32_t out_point;
    int32_t loop_in = -1;
    int32_t loop_out = -1;
    int32_t interpolation = 0;  // 0 none, 1 linear, 2 cubic (Catmull-Rom)
    bool playing = false;
    float speed = 1.0f;
    double step = 1.0;
    // True until a start: a player that never played has nothing to report.
    bool finished_signalled = true;
    int32_t crossfade_length = 0;
    bool equal_power = true;
    std::string name;

private:
    bool loop_active() const { return looping && loop_in != -1 && loop_out != -1 && loop_out >= loop_in; }

    void notify_once() {
        if (finished_signalled) return;
        for (SamplerListener* listener : listeners) listener->sampler_finished();
        finished_signalled = true;
    }

    int32_t next(int32_t j, bool loop) const { return loop && j == loop_out ? loop_in : std::min(j + 1, out_point); }
    int32_t prev(int32_t j, bool loop) const { return loop && j == loop_in ? loop_out : std::max(j - 1, in_point); }

    // Frame j, blended over the last x frames of the loop with the frames one loop length earlier.
    float read(int32_t j, int32_t x) const {
        const float a = static_cast<float>(buffer[j]);
        const int32_t seam = loop_out - x + 1;
        if (x < 2 || j < seam || j > loop_out) return a;
        const float b = static_cast<float>(buffer[j - (loop_out - loop_in + 1)]);
        const float t = static_cast<float>(j - seam) / static_cast<float>(x - 1);
        if (!equal_power) return multiply_add(b, t, a * (1.0f - t));
        const float angle = t * 1.5707964f;
        return multiply_add(b, std::sin(angle), a * std::cos(angle));
    }
};

template <typename T>
bool SamplerT<T>::resample(uint32_t from_rate, uint32_t to_rate) {
    if (from_rate == 0 || to_rate == 0) {
        warning("'", "SamplerT::resample", "' :: ", "rates must be above 0. nothing changes.");
        return false;
    }
    if (length == 0) return false;
    if (static_cast<double>(length) * to_rate / from_rate > std::numeric_limits<int32_t>::max() - 1.0) {
        error("'", "SamplerT::resample", "' :: ", "the result would be too long. the sample is left untouched.");
        return false;
    }
    // The shared buffer is only read, so float samples go to the resampler as they are, and its
    // result becomes the new buffer without another copy: a long sample is held twice, not four times.
    std::vector<float> input;
    const float* source = nullptr;
    if constexpr (std::is_same_v<T, float>) {
        source = buffer.get();
    } else {
        input.assign(buffer.get(), buffer.get() + length);
        source = input.data();
    }
    std::vector<float> output;
    if (!resample_buffer(source, static_cast<uint64_t>(length), from_rate, to_rate, 1, output)) return false;
    if (output.empty() || output.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error("'", "SamplerT::resample", "' :: ", "no usable output. the sample is left untouched.");
        return false;
    }
    const int32_t n = static_cast<int32_t>(output.size());
    std::shared_ptr<const T[]> converted;
    if constexpr (std::is_same_v<T, float>) {
        auto owner = std::make_shared<std::vector<float>>(std::move(output));
        converted = std::shared_ptr<const T[]>(owner, owner->data());
    } else {
        std::shared_ptr<T[]> copy(new T[output.size()]);
        std::transform(output.begin(), output.end(), copy.get(), [](float v) { return static_cast<T>(v); });
        converted = std::move(copy);
    }

    const double r = static_cast<double>(to_rate) / static_cast<double>(from_rate);
    const int32_t old_last = length - 1;
    auto scaled = [r](int32_t v) { return static_cast<int64_t>(std::round(r * v)); };
    auto limit = [](int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); };
    out_point = out_point < old_last ? limit(scaled(out_point), 0, n - 1) : n - 1;
    in_point = limit(scaled(in_point), std::numeric_limits<int32_t>::min(), out_point);
    if (loop_in != -1) loop_in = limit(scaled(loop_in), -1, n - 1);
    if (loop_out != -1) loop_out = limit(loop_out < old_last ? scaled(loop_out) : n - 1, -1, n - 1);
    crossfade_length = limit(scaled(crossfade_length), 0, std::numeric_limits<int32_t>::max());
    edge_fade = limit(scaled(edge_fade), 0, std::numeric_limits<int32_t>::max());

    buffer = std::move(converted);
    length = n;
    sample_rate = static_cast<float>(to_rate);
    position = forward ? in_point : out_point;
    return true;
}

}  // namespace ostrel
