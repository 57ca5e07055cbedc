/*
 * Builds editable parameters, steps their values and formats them as text. Values of float,
 * boolean and enumeration parameters pass through one float getter and setter, so the factories
 * wrap the typed callables in conversions. tweak_step reads the current value through get, works
 * out the next one by kind and hands it to set, without keeping any state of its own. The text
 * helpers below serve the formatters.
 */
#include "app/entities/tweak_parameter.h"

#include <climits>
#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

#include "framework/api/format.h"

TweakParameter::TweakParameter(std::string name, std::function<float()> get, std::function<void(float)> set,
                               std::function<std::string()> format, float fine_step, float coarse_step, float min,
                               float max)
    : name(std::move(name)),
      get(std::move(get)),
      set(std::move(set)),
      fine_step(fine_step),
      coarse_step(coarse_step),
      min(min),
      max(max),
      format(std::move(format)) {}

TweakParameter TweakParameter::make_enum(std::string name, std::vector<std::string> names, std::function<int()> get,
                                         std::function<void(int)> set) {
    TweakParameter p;
    p.name = std::move(name);
    p.kind = TWEAK_ENUM;
    p.enum_names = std::move(names);
    p.get = [get = std::move(get)] { return static_cast<float>(get()); };
    // The index arrives as a float and is rounded, not truncated, so 1.9999 still selects 2.
    p.set = [set = std::move(set)](float v) { set(tweak_nearest_int(v)); };
    return p;
}

TweakParameter TweakParameter::make_bool(std::string name, std::function<bool()> get, std::function<void(bool)> set) {
    TweakParameter p;
    p.name = std::move(name);
    p.kind = TWEAK_BOOL;
    p.get = [get = std::move(get)] { return get() ? 1.0f : 0.0f; };
    p.set = [set = std::move(set)](float v) { set(v > 0.5f); };
    return p;
}

int tweak_nearest_int(float v) {
    if (std::isnan(v)) return 0;
    // std::round rounds halves away from zero; the clamp keeps the conversion defined.
    const double r = std::round(static_cast<double>(v));
    // The comparison is made in double, which holds both int limits exactly; as a float, INT_MAX
    // would round up to 2147483648.
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(r);
}

void tweak_step(const TweakParameter& p, int direction, bool coarse) {
    if (!p.get || !p.set) return;
    switch (p.kind) {
        case TWEAK_ENUM: {
            const int n = static_cast<int>(p.enum_names.size());
            if (n == 0) return;
            const int i = tweak_nearest_int(p.get());
            int next;
            // An index outside the list has no neighbour to step to: going forward starts at the
            // first name, going backward at the last.
            if (i < 0 || i >= n) {
                next = direction < 1 ? n - 1 : 0;
            } else {
                // A remainder keeps the sign of its dividend, hence the added n: stepping back
                // from 0 with n = 4 turns -1 into 3.
                next = ((i + direction) % n + n) % n;
            }
            p.set(static_cast<float>(next));
            return;
        }
        case TWEAK_BOOL:
            p.set(p.get() > 0.5f ? 0.0f : 1.0f);
            return;
        case TWEAK_FLOAT: {
            // The hook takes over the whole coarse step, so neither the clamp nor set below runs
            // for it.
            if (coarse && p.coarse_hook) {
                p.coarse_hook(direction);
                return;
            }
            const float step = coarse ? p.coarse_step : p.fine_step;
            float v = p.get();
            if (p.exponential) {
                // A step of 1 doubles the value or halves it. Zero stays zero, and the result is
                // not snapped.
                v *= std::exp2(step * static_cast<float>(direction));
            } else {
                v += static_cast<float>(direction) * step;
                // Snapping keeps repeated decimal steps from drifting (0.3 + 0.01 stays 0.31).
                const float quantum = p.fine_step / 1000.0f;
                // A fine step of 0.01 gives a grid of 0.00001. A fine step of zero has no grid and
                // must not be divided by.
                if (quantum > 0) v = std::round(v / quantum) * quantum;
            }
            v = tweak_clamp(p, v);
            // Doubling an unbounded value overflows, and a NaN passes the clamp: neither may reach the owner.
            if (!std::isfinite(v)) return;
            p.set(v);
            return;
        }
        case TWEAK_TEXT:
            return;
    }
}

TweakParameter kelvane_curve_tweak_parameter(std::function<float()> get, std::function<void(float)> set) {
    // Has to be built before get is moved from below, so that the formatter holds its own copy.
    auto format = [get] { return ostrel::nf(get(), 1, 1); };
    return TweakParameter("CURVE", std::move(get), std::move(set), std::move(format), 0.1f, 1.0f, -10.0f, 10.0f);
}

std::string format_base_effective(const std::string& base, const std::string& effective, const std::string& unit) {
    if (base == effective) return base + unit;
    return base + "->" + effective + unit;
}

std::string format_volume_db(float base, float effective) {
    std::string text = ostrel::nf(base, 2);
    const std::string effective_text = ostrel::nf(effective, 2);
    // Comparing the texts instead of the numbers hides differences that two decimals cannot show.
    if (effective_text != text) text += "->" + effective_text;
    // The logarithm needs a positive gain: 0.5 gives -6.0, while zero or less gives -INF.
    const std::string level = effective > 0 ? ostrel::nf(20.0f * std::log10(effective), 1) : "-INF";
    return text + " ( " + level + "dB )";
}

std::string int_to_string(int value) {
    std::ostringstream stream;
    // The classic locale keeps a global locale from adding digit grouping to the number.
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}
