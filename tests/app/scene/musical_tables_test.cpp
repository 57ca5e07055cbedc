/*
 * Pins down the fixed tables of scales, root names and beat lengths, and the lookups that search
 * them. Other code keeps plain indices into these tables, so order and size matter as much as
 * content: moving an entry changes what a stored index means. The searches return an index too,
 * with -1 for a scale name that is not found.
 */
#include "app/scene/musical_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MusicalTables, ScalesAreAscendingSemitonesFromTheRoot) {
    const auto& scales = kelvane_scales();
    ASSERT_EQ(scales.size(), 19u);
    for (const auto& scale : scales) {
        ASSERT_FALSE(scale.intervals.empty()) << scale.name;
        EXPECT_EQ(scale.intervals[0], 0) << scale.name;
        for (size_t i = 1; i < scale.intervals.size(); ++i) {
            // Strictly ascending also rules out duplicates, and the limit of 12 keeps each scale
            // within one octave.
            EXPECT_LT(scale.intervals[i - 1], scale.intervals[i]) << scale.name;
            EXPECT_LT(scale.intervals[i], 12) << scale.name;
        }
    }
    EXPECT_EQ(scales[0].intervals.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(scales[12].intervals.begin(), scales[12].intervals.end()),
              (std::vector<uint8_t>{0, 3, 5, 6, 7, 10}));
    EXPECT_EQ(scales[12].name, "BLUES");
}

TEST(MusicalTables, ScaleIndexIsExactAndCaseSensitive) {
    EXPECT_EQ(scale_index("CHROMATIC"), 0);
    EXPECT_EQ(scale_index("MAJOR_CHORD_7"), 17);
    EXPECT_EQ(scale_index("MINOR_CHORD_7"), 18);
    EXPECT_EQ(scale_index("major"), -1);
    EXPECT_EQ(scale_index("MAJOR "), -1);
    EXPECT_EQ(scale_index(""), -1);
}

TEST(MusicalTables, RootsAndQuantizeDivisions) {
    const auto& roots = kelvane_root_names();
    ASSERT_EQ(roots.size(), 12u);
    EXPECT_EQ(roots[0], "C");
    EXPECT_EQ(roots[9], "A");
    EXPECT_EQ(roots[11], "B");
    const auto& quantize = kelvane_quantize_values();
    ASSERT_EQ(quantize.size(), 7u);
    // Index 4 is the entry that the default quantize setting must name.
    EXPECT_EQ(kelvane_beats_index_by_name(quantize, "1"), 4);
    EXPECT_EQ(quantize[0].beats, 0.0625);
    EXPECT_EQ(quantize[6].beats, 4);
}

TEST(MusicalTables, BeatsValuesMirrorAroundZero) {
    const auto& values = kelvane_beats_values();
    ASSERT_EQ(values.size(), 34u);
    EXPECT_EQ(kelvane_beats_index_by_name(values, "1"), 23);
    EXPECT_EQ(values[0].name, "-64");
    EXPECT_EQ(values[16].name, "-1/16");
    EXPECT_EQ(values[17].name, "1/16");
    EXPECT_EQ(values[33].name, "64");
    // There are 17 negative and 17 positive entries and no zero, so entry i mirrors entry 33 - i:
    // "-64" at 0 faces "64" at 33.
    for (size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(values[i].beats, -values[33 - i].beats) << i;
        EXPECT_EQ(values[i].name, "-" + values[33 - i].name) << i;
    }
    for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1].beats, values[i].beats) << i;
}

TEST(MusicalTables, NearestEntryByRatioWithinTheTargetsSign) {
    struct Case {
        const std::vector<KelvaneBeats>* table;
        double target;
        const char* expected;
    };
    const auto* beats = &kelvane_beats_values();
    const auto* quantize = &kelvane_quantize_values();
    // 1.5 lies midway between 1 and 2, but 2 / 1.5 is smaller than 1.5 / 1, so "2" wins. However
    // small, -1e-9 stays on the negative side of a table that has one. The quantize table has
    // none, so -1 gets its smallest entry.
    const Case cases[] = {
        {beats, 1, "1"},
        {beats, 5, "6"},
        {beats, -0.3, "-1/3"},
        {beats, 0, "1"},
        {beats, 1000, "64"},
        {beats, -1e-9, "-1/16"},
        {beats, 0.17, "1/6"},
        {quantize, 0.3, "1/4"},
        {quantize, 0, "1"},
        {quantize, -1, "1/16"},
        {quantize, 3, "4"},
        {quantize, 1.5, "2"},
        {quantize, 0.0625, "1/16"},
        {quantize, 100, "4"},
    };
    for (const Case& c : cases) {
        const int index = kelvane_nearest_beats(*c.table, c.target);
        ASSERT_GE(index, 0);
        EXPECT_EQ((*c.table)[static_cast<size_t>(index)].name, c.expected) << "target " << c.target;
    }
    // The short form searches the beats table: 12 is "-1/3", and 23 is the index of "1".
    EXPECT_EQ(nearest_beats_index(-0.3), 12);
    EXPECT_EQ(nearest_beats_index(1), 23);
}

}  // namespace
