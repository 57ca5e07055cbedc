/*
 * Builds the tables of scales, root names and beat lengths and searches them by name or by nearest
 * length. Each table is a function-local static, so the first call builds it, even with several
 * threads calling, and later calls return the same object. The searches return positions in a
 * table, so reordering entries changes what an index held elsewhere refers to.
 */
#include "app/scene/musical_tables.h"

#include <cmath>
#include <limits>

const std::vector<KelvaneScale>& kelvane_scales() {
    namespace i = kelvane_intervals;
    // The spans point into the constexpr arrays, which have static storage, so they stay valid as
    // long as the table does.
    static const std::vector<KelvaneScale> table = {
        {"CHROMATIC", i::CHROMATIC},
        {"FIFTH", i::FIFTH},
        {"OCTAVE", i::OCTAVE},
        {"MAJOR", i::MAJOR},
        {"MINOR", i::MINOR},
        {"HARMONIC_MINOR", i::HARMONIC_MINOR},
        {"DORIAN", i::DORIAN},
        {"PHRYGIAN", i::PHRYGIAN},
        {"LYDIAN", i::LYDIAN},
        {"MIXOLYDIAN", i::MIXOLYDIAN},
        {"MAJOR_PENTATONIC", i::MAJOR_PENTATONIC},
        {"MINOR_PENTATONIC", i::MINOR_PENTATONIC},
        {"BLUES", i::BLUES},
        {"WHOLE_TONE", i::WHOLE_TONE},
        {"DIMINISHED", i::DIMINISHED},
        {"MAJOR_CHORD", i::MAJOR_CHORD},
        {"MINOR_CHORD", i::MINOR_CHORD},
        {"MAJOR_CHORD_7", i::MAJOR_CHORD_7},
        {"MINOR_CHORD_7", i::MINOR_CHORD_7},
    };
    return table;
}

const std::vector<std::string>& kelvane_root_names() {
    static const std::vector<std::string> names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

const std::vector<KelvaneBeats>& kelvane_quantize_values() {
    static const std::vector<KelvaneBeats> table = {{"1/16", 0.0625}, {"1/8", 0.125}, {"1/4", 0.25}, {"1/2", 0.5},
                                                    {"1", 1},         {"2", 2},       {"4", 4}};
    return table;
}

const std::vector<KelvaneBeats>& kelvane_beats_values() {
    static const std::vector<KelvaneBeats> table = [] {
        const std::vector<KelvaneBeats> positive = {
            {"1/16", 0.0625}, {"1/8", 0.125}, {"1/6", 1.0 / 6}, {"1/4", 0.25}, {"1/3", 1.0 / 3}, {"1/2", 0.5},
            {"1", 1},         {"2", 2},       {"3", 3},         {"4", 4},      {"6", 6},         {"8", 8},
            {"12", 12},       {"16", 16},     {"24", 24},       {"32", 32},    {"64", 64}};
        std::vector<KelvaneBeats> all;
        // Reading the positives backwards and negating them keeps the whole table ascending: "-64"
        // lands at 0, "-1/16" at 16, and "1/16" follows at 17.
        for (auto it = positive.rbegin(); it != positive.rend(); ++it) all.push_back({"-" + it->name, -it->beats});
        all.insert(all.end(), positive.begin(), positive.end());
        return all;
    }();
    return table;
}

int scale_index(const std::string& name) {
    const auto& scales = kelvane_scales();
    for (size_t i = 0; i < scales.size(); ++i) {
        if (scales[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int kelvane_beats_index_by_name(const std::vector<KelvaneBeats>& table, const std::string& name) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int kelvane_nearest_beats(const std::vector<KelvaneBeats>& table, double target) {
    int best = -1;
    double best_distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < table.size(); ++i) {
        const double v = table[i].beats;
        double distance;
        // Zero has no sign or ratio to compare by, so the entry closest to one beat is taken by
        // plain difference.
        if (target == 0) {
            distance = std::fabs(v - 1);
        } else {
            // Skipping the other sign keeps v / target positive, as log2 requires. For target 3 in
            // the quantize table, 2 is 0.585 away and 4 is 0.415, so "4" wins.
            if ((v < 0) != (target < 0)) continue;
            // Ratio distance, so 3 sits nearer to 4 than to 2.
            distance = std::fabs(std::log2(v / target));
        }
        // A later entry must be strictly nearer; a NaN target keeps the first candidate.
        if (best < 0 || distance < best_distance) {
            best = static_cast<int>(i);
            best_distance = distance;
        }
    }
    // A negative target skips the whole quantize table and yields 0, which is "1/16". An empty
    // table yields 0 too, so check for that before indexing.
    return best < 0 ? 0 : best;
}

int nearest_beats_index(double target) { return kelvane_nearest_beats(kelvane_beats_values(), target); }
