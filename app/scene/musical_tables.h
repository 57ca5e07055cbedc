// The musical vocabulary shared by the scene: named scales, root note names, the quantize grid of
// the transport and the cycle lengths of synced transporters. Built on first use, never changed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Interval lists: semitones above the root, ascending.
namespace kelvane_intervals {
inline constexpr std::array<uint8_t, 12> CHROMATIC{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
inline constexpr std::array<uint8_t, 2> FIFTH{0, 7};
inline constexpr std::array<uint8_t, 1> OCTAVE{0};
inline constexpr std::array<uint8_t, 7> MAJOR{0, 2, 4, 5, 7, 9, 11};
inline constexpr std::array<uint8_t, 7> MINOR{0, 2, 3, 5, 7, 8, 10};
inline constexpr std::array<uint8_t, 7> HARMONIC_MINOR{0, 2, 3, 5, 7, 8, 11};
inline constexpr std::array<uint8_t, 7> DORIAN{0, 2, 3, 5, 7, 9, 10};
inline constexpr std::array<uint8_t, 7> PHRYGIAN{0, 1, 3, 5, 7, 8, 10};
inline constexpr std::array<uint8_t, 7> LYDIAN{0, 2, 4, 6, 7, 9, 11};
inline constexpr std::array<uint8_t, 7> MIXOLYDIAN{0, 2, 4, 5, 7, 9, 10};
inline constexpr std::array<uint8_t, 5> MAJOR_PENTATONIC{0, 2, 4, 7, 9};
inline constexpr std::array<uint8_t, 5> MINOR_PENTATONIC{0, 3, 5, 7, 10};
inline constexpr std::array<uint8_t, 6> BLUES{0, 3, 5, 6, 7, 10};
inline constexpr std::array<uint8_t, 6> WHOLE_TONE{0, 2, 4, 6, 8, 10};
inline constexpr std::array<uint8_t, 4> DIMINISHED{0, 3, 6, 9};
inline constexpr std::array<uint8_t, 3> MAJOR_CHORD{0, 4, 7};
inline constexpr std::array<uint8_t, 3> MINOR_CHORD{0, 3, 7};
inline constexpr std::array<uint8_t, 4> MAJOR_CHORD_7{0, 4, 7, 11};
inline constexpr std::array<uint8_t, 4> MINOR_CHORD_7{0, 3, 7, 10};
}  // namespace kelvane_intervals

struct KelvaneScale {
    std::string name;
    std::span<const uint8_t> intervals;  // one of the constants above
};

// A named length in beats (negative: a cycle that runs backwards).
struct KelvaneBeats {
    std::string name;
    double beats;
};

// The 19 scales, "CHROMATIC" first.
const std::vector<KelvaneScale>& kelvane_scales();
// "C" to "B"; index = semitones above C.
const std::vector<std::string>& kelvane_root_names();
// The 7 quantize divisions of the transport, "1/16" to "4".
const std::vector<KelvaneBeats>& kelvane_quantize_values();
// The 34 transporter cycle lengths: -64 ... -1/16, then 1/16 ... 64.
const std::vector<KelvaneBeats>& kelvane_beats_values();

// Index of the first scale named exactly `name`, -1 when none.
int scale_index(const std::string& name);
// Index of the first entry named exactly `name`, -1 when none.
int kelvane_beats_index_by_name(const std::vector<KelvaneBeats>& table, const std::string& name);
// Index of the entry nearest to `target` by ratio among those of its sign (the first of equals);
// for 0 the entry nearest to 1; 0 when no entry has the target's sign.
int kelvane_nearest_beats(const std::vector<KelvaneBeats>& table, double target);
// The transporter cycle length nearest to `target`.
int nearest_beats_index(double target);
