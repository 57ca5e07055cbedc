/*
 * Keeps the settings shared by the whole scene, offers them as editable parameters and converts
 * them to and from JSON. Parameters read and write the fields directly through captured pointers,
 * while the audio code picks up tempo, master and reverb values from the same global object.
 * Saving writes table choices as names or beats instead of indices, and loading turns them back
 * into indices after resetting everything to defaults. The list of sample names comes from a
 * callback that is installed separately.
 */
#include "app/scene/global_settings.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/scene/beat_clock.h"
#include "app/scene/musical_tables.h"
#include "framework/api/format.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

KelvaneGlobalSettings global_settings;

KelvaneGlobalSettings* get_global_settings() { return &global_settings; }

namespace {

// The function-local static is constructed on first use, so the callback can be installed or
// queried during static initialization of another file. Returning a reference lets the setter
// replace it.
std::function<std::vector<std::string>()>& sample_names_source() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

// A negative lookup result becomes 0, so the default is never a negative index.
int default_quantize() { return std::max(0, kelvane_beats_index_by_name(kelvane_quantize_values(), "1")); }

// The names of a table for an enumeration parameter.
template <typename Table>
std::vector<std::string> names_of(const Table& table) {
    std::vector<std::string> names;
    for (const auto& entry : table) names.push_back(entry.name);
    return names;
}

// v within [low, high]; a NaN, which no range can hold, gives the fallback.
float clamped(float v, float low, float high, float fallback) {
    // Tested first because comparisons with NaN are false, so std::clamp would hand it through
    // unchanged.
    if (std::isnan(v)) return fallback;
    return std::clamp(v, low, high);
}

// An index into a table of `size` entries, or the fallback when it points outside.
size_t in_table(int32_t index, size_t size, int32_t fallback) {
    // The fallback is returned without a check and must itself be a valid index.
    return static_cast<size_t>(index >= 0 && static_cast<size_t>(index) < size ? index : fallback);
}

}  // namespace

void set_sample_names_source(std::function<std::vector<std::string>()> source) {
    sample_names_source() = std::move(source);
}

std::vector<std::string> sample_names() {
    const auto& source = sample_names_source();
    // The callback runs on every call and nothing is cached; before one is installed the list is
    // empty.
    return source ? source() : std::vector<std::string>{};
}

// Defaults are looked up by name, so reordering the tables doesn't change them. The scale name
// must exist in its table, since serialize falls back on this index.
KelvaneGlobalSettings::KelvaneGlobalSettings() : scale(scale_index("MAJOR_CHORD_7")), quantize(default_quantize()) {}

TweakParameter KelvaneGlobalSettings::reverb_tweak_parameter(const std::string& name, float& value) {
    // The lambdas keep the field's address, so the settings object must outlive the returned
    // parameter.
    float* v = &value;
    return TweakParameter(
        name, [v] { return *v; }, [v](float x) { *v = x; }, [v] { return ostrel::nf(*v, 2); }, 0.01f, 0.1f, 0, 1);
}

std::vector<TweakParameter> KelvaneGlobalSettings::get_tweak_parameters() {
    std::vector<TweakParameter> list;
    // Both SAMPLE lambdas below carry a copy of this list, so an index keeps meaning the same name
    // even if the source later returns other names. A new call is needed to see new samples.
    std::vector<std::string> samples = sample_names();
    list.push_back(TweakParameter::make_enum(
        "SAMPLE", samples,
        [this, samples] {
            if (samples.empty()) return -1;
            auto it = std::find(samples.begin(), samples.end(), sample);
            // A name missing from the list shows as entry 0 without changing the stored name. With
            // samples a and b, a stored b gives 1 and a stored z gives 0.
            return it == samples.end() ? 0 : static_cast<int>(it - samples.begin());
        },
        [this, samples](int i) {
            if (i >= 0 && static_cast<size_t>(i) < samples.size()) sample = samples[static_cast<size_t>(i)];
        }));
    list.push_back(TweakParameter::make_enum(
        "SCALE", names_of(kelvane_scales()), [this] { return scale; }, [this](int i) { scale = i; }));
    list.push_back(TweakParameter::make_enum(
        "ROOT", kelvane_root_names(), [this] { return root; }, [this](int i) { root = i; }));
    list.emplace_back(
        "TUNE", [this] { return tune; }, [this](float v) { tune = v; }, [this] { return ostrel::nf(tune, 1) + "Hz"; },
        0.1f, 1.0f, 400.0f, 480.0f);
    list.push_back(TweakParameter::make_bool(
        "SNAP", [this] { return snap; }, [this](bool b) { snap = b; }));
    list.emplace_back(
        "GRID", [this] { return grid; }, [this](float v) { grid = v; }, [this] { return ostrel::nf(grid, 0); }, 1.0f,
        10.0f, 1.0f, 1000.0f);
    list.push_back(TweakParameter::make_bool(
        "EXPLODE_HOVER", [this] { return explode_on_hover; }, [this](bool b) { explode_on_hover = b; }));
    list.push_back(TweakParameter::make_bool(
        "RETRIGGER", [this] { return retrigger; }, [this](bool b) { retrigger = b; }));
    list.emplace_back(
        "BPM", [this] { return bpm; }, [this](float v) { bpm = v; },
        [this] { return ostrel::nf(bpm, 1) + "  " + int_to_string(get_clock()->beat_in_bar()); }, 0.1f, 1.0f, 20.0f,
        300.0f);
    list.push_back(TweakParameter::make_enum(
        "QUANTIZE", names_of(kelvane_quantize_values()), [this] { return quantize; }, [this](int i) { quantize = i; }));
    // A gain of 4 is about +12 dB. render_chunk clamps to -1..1 after multiplying, so high values
    // can flatten peaks.
    list.emplace_back(
        "MASTER", [this] { return master; }, [this](float v) { master = v; },
        [this] { return format_volume_db(master, master); }, 0.01f, 0.1f, 0.0f, 4.0f);
    // The audio code copies the three reverb values into the reverb's targets at the start of a
    // block, so an edit takes effect from the next block.
    list.push_back(reverb_tweak_parameter("REVERB_WET", reverb_wet));
    list.push_back(reverb_tweak_parameter("REVERB_ROOM", reverb_room));
    list.push_back(reverb_tweak_parameter("REVERB_DAMP", reverb_damp));
    return list;
}

void KelvaneGlobalSettings::serialize(ostrel::JSONObject& json) const {
    // A fresh object supplies the fallback indices for the table lookups below.
    const KelvaneGlobalSettings defaults;
    if (!sample.empty()) {
        json.setString("sample", sample);
    } else {
        // With no sample chosen, the first available name is written and the field stays as it is.
        // If there are no names either, the key is left out.
        const std::vector<std::string> samples = sample_names();
        if (!samples.empty()) json.setString("sample", samples.front());
    }
    // Indices are only ever set through validated paths, but a stray one must not read past a table.
    const auto& scales = kelvane_scales();
    const auto& roots = kelvane_root_names();
    const auto& quantize_values = kelvane_quantize_values();
    json.setString("scale", scales[in_table(scale, scales.size(), defaults.scale)].name);
    json.setString("root", roots[in_table(root, roots.size(), defaults.root)]);
    json.setFloat("tune", tune);
    json.setBoolean("snap", snap);
    json.setFloat("grid", grid);
    json.setBoolean("explode_on_hover", explode_on_hover);
    json.setBoolean("retrigger", retrigger);
    json.setFloat("bpm", bpm);
    // Stored as a length in beats, not as an index, so a saved file doesn't depend on the order of
    // the table.
    json.setFloat(
        "quantize",
        static_cast<float>(quantize_values[in_table(quantize, quantize_values.size(), defaults.quantize)].beats));
    json.setFloat("master", master);
    json.setFloat("reverb_wet", reverb_wet);
    json.setFloat("reverb_room", reverb_room);
    json.setFloat("reverb_damp", reverb_damp);
}

void KelvaneGlobalSettings::deserialize(const ostrel::JSONObject& json) {
    *this = KelvaneGlobalSettings();
    if (json.hasKey("sample")) sample = json.getString("sample");
    if (json.hasKey("scale")) {
        const std::string text = json.getString("scale");
        const int i = scale_index(text);
        // A name that isn't in the table leaves the default from the reset in place.
        if (i < 0) {
            ostrel::warning("unknown scale '", text, "'. using default.");
        } else {
            scale = i;
        }
    }
    if (json.hasKey("root")) {
        const std::string text = json.getString("root");
        const auto& roots = kelvane_root_names();
        const auto it = std::find(roots.begin(), roots.end(), text);
        if (it == roots.end()) {
            ostrel::warning("unknown root '", text, "'. using default.");
        } else {
            root = static_cast<int32_t>(it - roots.begin());
        }
    }
    // Numbers from a file are kept to the ranges the parameters allow.
    auto read_float = [&json](const char* key, float& field, float low, float high) {
        // The field still holds its default here and serves as the fallback: a bpm of 500 becomes
        // 300, while NaN keeps the default.
        if (json.hasKey(key)) field = clamped(json.getFloat(key), low, high, field);
    };
    // These limits repeat the ranges in get_tweak_parameters, so change both together.
    read_float("tune", tune, 400, 480);
    read_float("grid", grid, 1, 1000);
    read_float("bpm", bpm, 20, 300);
    read_float("master", master, 0, 4);
    read_float("reverb_wet", reverb_wet, 0, 1);
    read_float("reverb_room", reverb_room, 0, 1);
    read_float("reverb_damp", reverb_damp, 0, 1);
    if (json.hasKey("snap")) snap = json.getBoolean("snap");
    if (json.hasKey("explode_on_hover")) explode_on_hover = json.getBoolean("explode_on_hover");
    if (json.hasKey("retrigger")) retrigger = json.getBoolean("retrigger");
    if (json.hasKey("quantize")) {
        // Matching the nearest entry absorbs the rounding from storing beats as a float: a third
        // of a beat doesn't come back as exactly the same double.
        quantize = kelvane_nearest_beats(kelvane_quantize_values(), static_cast<double>(json.getFloat("quantize")));
    }
}
