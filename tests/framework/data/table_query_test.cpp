/*
 * Checks searching, regex matching, replacing, sorting and trimming, mostly on tables of one
 * column. Searches give an index, a list of indices or row pointers, and they read cells in two
 * ways: some see the missing text in place of an empty cell, others the raw text. Expected values
 * are partly written out and partly taken from node and the sort command, which get the same data
 * through temporary files; those tests are skipped where the program is not installed.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "framework/data/table.h"
#include "log_capture.h"
#include "oracle_support.h"

namespace ostrel {
namespace {

using testing::LogCapture;
using Cells = std::vector<std::string>;

Table column_table(const Cells& cells) {
    Table table;
    // The column is titled so that tests can address it as "c" or as 0. Each cell becomes a row of
    // its own, the empty ones included.
    table.addColumn("c");
    for (const std::string& cell : cells) table.addRow(Cells{cell});
    return table;
}

Cells column_of(const Table& table) { return table.getStringColumn(0); }

TEST(TableFind, ExactMatchesAndTheTwoCellReadings) {
    Table table = column_table({"x", "", "y", "x"});
    table.setMissingString("NA");
    EXPECT_EQ(table.findRowIndex("x", 0), 0);
    EXPECT_EQ(table.findRowIndices("x", "c"), (std::vector<int>{0, 3}));
    EXPECT_EQ(table.findRow("y", 0), &table.rows()[2]);
    EXPECT_EQ(table.findRowIndex("X", 0), -1);
    // The table's text turns the empty cell into the missing text; the raw text does not.
    EXPECT_EQ(table.findRowIndex("NA", 0), 1);
    EXPECT_TRUE(table.findRows("NA", 0).empty());
    // With a missing text set, the empty cell reads as "NA", so an index search for "" finds
    // nothing. The iterator form below sees the raw cell and finds row 1.
    EXPECT_EQ(table.findRowIndex("", 0), -1);
    EXPECT_EQ(table.findRowIterator("", "c"), (std::vector<TableRow*>{&table.rows()[1]}));
    LogCapture log;
    // An unknown title counts as not found and stays silent, unlike in the sorting and clean-up
    // methods, which warn.
    EXPECT_EQ(table.findRowIndex("x", "nope"), -1);
    EXPECT_EQ(table.findRow("x", "nope"), nullptr);
    EXPECT_TRUE(log.warnings.empty());

    Table empty;
    // Without rows no cell is read, so it does not matter that column 0 does not exist either.
    EXPECT_EQ(empty.findRowIndex("x", 0), -1);
    EXPECT_EQ(empty.matchRow("x", 0), nullptr);
}

TEST(TableMatch, SearchesAnywhereInTheCell) {
    Table table = column_table({"abc", "", "bcd"});
    // The pattern may match anywhere in the cell, so "b" finds "abc". With the anchor in "^b" the
    // first hit is "bcd" at row 2.
    EXPECT_EQ(table.matchRowIndex("b", 0), 0);
    EXPECT_EQ(table.matchRowIndex("^b", "c"), 2);
    // "c$" takes "abc" and "^$" takes the empty cell; "bcd" fits neither.
    EXPECT_EQ(table.matchRowIndices("c$|^$", 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(table.matchRow("d", 0), &table.rows()[2]);
    table.setMissingString("NA");
    // The same split as in the exact search: the index form matches the missing text, and
    // matchRows sees the raw empty cell.
    EXPECT_EQ(table.matchRowIndex("^NA$", 0), 1);
    EXPECT_TRUE(table.matchRows("^NA$", 0).empty());
    EXPECT_EQ(table.matchRowIterator("^$", "c"), (std::vector<TableRow*>{&table.rows()[1]}));
    EXPECT_EQ(table.matchRowIndex("a", "nope"), -1);
}

TEST(TableMatch, InvalidPatternWarnsAndChangesNothing) {
    // The first cell contains "(" itself, so falling back to a plain text search for the broken
    // pattern would show up as a hit or a changed cell.
    Table table = column_table({"(a)", "b"});
    LogCapture log;
    EXPECT_EQ(table.matchRowIndex("(", 0), -1);
    EXPECT_TRUE(table.matchRowIndices("[", 0).empty());
    table.replaceAll("(", "x");
    EXPECT_EQ(column_of(table), (Cells{"(a)", "b"}));
    ASSERT_EQ(log.warnings.size(), 3u);
    // rfind at position 0 tests for a prefix. What follows is the regex library's own error text,
    // which differs between standard libraries.
    EXPECT_EQ(log.warnings[0].rfind("'matchRowIndex' :: invalid regex '(': ", 0), 0u) << log.warnings[0];
    EXPECT_EQ(log.warnings[1].rfind("'matchRowIndices' :: invalid regex '[': ", 0), 0u) << log.warnings[1];
    EXPECT_EQ(log.warnings[2].rfind("'replaceAll' :: invalid regex '(': ", 0), 0u) << log.warnings[2];
}

// std::regex recurses per matched character; a very long cell must be skipped, not crash.
TEST(TableMatch, VeryLongCellsAreSkippedWithOneWarning) {
    const std::string long_cell(100000, 'a');
    // A long cell on both sides of the short one shows that the work goes on after a skip, and
    // that two skipped cells give one warning per call.
    Table table = column_table({long_cell, "ab", long_cell});
    LogCapture log;
    EXPECT_EQ(table.matchRowIndices("(a|b)*b", 0), (std::vector<int>{1}));
    table.replaceAll("(a|b)*", "x", 0);
    // "ab" becomes "xx" because the pattern matches twice: once on "ab", then once more on the
    // empty text at the end.
    EXPECT_EQ(column_of(table), (Cells{long_cell, "xx", long_cell}));
    ASSERT_EQ(log.warnings.size(), 2u);
    EXPECT_NE(log.warnings[0].find("'matchRowIndices' :: cell of 100000 bytes"), std::string::npos);
    // Cells of ordinary length still go through, even with patterns that recurse per character (1,000
    // characters: instrumented builds stop at 1,024).
    Table long_but_fine = column_table({std::string(1000, 'a') + "b"});
    EXPECT_EQ(long_but_fine.matchRowIndex("((a|b)(c|d)?)*b$", 0), 0);
    EXPECT_NE(log.warnings[1].find("'replaceAll' :: cell of 100000 bytes"), std::string::npos);
}

// Substitutions and empty matches agree with JavaScript's RegExp (the grammar std::regex follows).
TEST(TableRegexOracle, AgreesWithNodeRegExp) {
    if (!testing::have_program("node")) GTEST_SKIP() << "node not available";
    // Pairs of pattern and replacement. They cover swapped groups, the texts before, in and after
    // the match, "$$", a lone "$", the unknown "$x", empty matches, and a group that takes no part
    // in the match.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(a+)(b+)", "$2$1"}, {"b", "[$&]"},   {"x*", "-"},        {"a*", "-"},
        {"o", "$$"},          {"o", "<$`>"},   {"o", "<$'>"},      {"(\\d+)-(\\d+)", "$2:$1"},
        {"^", ">"},           {"$", "<"},      {"\\bw", "W"},      {"(z)?o", "[$1]"},
        {"[aeiou]", ""},      {"o", "$"},      {"o", "$x"},        {"(?:ab)+|^$", "_"},
        {"\\s+", " "},        {"[^a-z]", "."}, {"(.)\\1", "<$1>"}, {"b*", "$&$&"},
    };
    // For "(z)?o" with "[$1]", "zoo" gives "[z][]": the first match includes the z, and in the
    // second the group is unset and yields nothing.
    const Cells cells = {"foo boo", "aabbb", "abc", "12-34 5-6", "", "word wide", "zoo", "a\tb  c", "aabb"};

    // Patterns and cells travel in files, so their quotes, dollar signs and tabs need no shell
    // quoting.
    testing::TempDir dir;
    testing::Records case_records;
    for (const auto& [pattern, replacement] : cases) case_records.push_back({pattern, replacement});
    testing::Records cell_records;
    for (const std::string& cell : cells) cell_records.push_back({cell});
    testing::write_file(dir.file("cases"), testing::encode_records(case_records));
    testing::write_file(dir.file("cells"), testing::encode_records(cell_records));
    int status = 0;
    std::istringstream node(testing::run_command("node '" + testing::test_data_dir() + "/regex_oracle.js' '" +
                                                     dir.file("cases") + "' '" + dir.file("cells") + "'",
                                                 &status));
    ASSERT_EQ(status, 0);

    for (const auto& [pattern, replacement] : cases) {
        std::string hits_line, replaced_line;
        // The script prints two lines per case, the matching rows and the replaced cells, so this
        // loop must take the cases in the order they were written.
        ASSERT_TRUE(std::getline(node, hits_line) && std::getline(node, replaced_line)) << pattern;
        // replaceAll changes the cells, so each case starts from a new table and matches before it
        // replaces.
        Table table = column_table(cells);
        std::ostringstream hits;
        // The blank is written before each number but the first, so rows 0 and 3 give "0 3" with
        // nothing trailing.
        for (int index : table.matchRowIndices(pattern, 0)) hits << (hits.tellp() > 0 ? " " : "") << index;
        EXPECT_EQ(hits.str(), hits_line) << pattern;
        table.replaceAll(pattern, replacement, "c");
        const testing::Records expected = testing::decode_records(replaced_line);
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(column_of(table), expected[0]) << "/" << pattern << "/ -> " << replacement;
    }
}

TEST(TableRegex, GroupNumbersTakeTwoDigits) {
    Table table = column_table({"ab"});
    // "$10" is read as group 10, not as group 1 followed by "0". The pattern has one group, so the
    // reference yields nothing: "[]b" and not "[a0]b".
    table.replaceAll("(a)", "[$10]");
    EXPECT_EQ(column_of(table), (Cells{"[]b"}));
}

TEST(TableSort, ByteOrderAndStability) {
    Table table;
    table.addColumn("key");
    table.addColumn("id");
    const Cells keys = {"b", "a", "b", "", "10", "9", "B", "ab", "\xC3\xA9"};
    // The second column keeps each row's starting position, which makes the order of equal keys
    // visible.
    for (size_t i = 0; i < keys.size(); ++i) table.addRow(Cells{keys[i], std::to_string(i)});
    table.sort(0);
    // Keys compare as unsigned bytes: "10" comes before "9", "B" (0x42) before "a" (0x61), and
    // 0xC3 after the ASCII letters. The two "b" rows keep their order, 0 then 2.
    EXPECT_EQ(table.getStringColumn(1), (Cells{"3", "4", "5", "6", "1", "7", "0", "2", "8"}));
    table.sortReverse("key");
    EXPECT_EQ(table.getStringColumn(1), (Cells{"8", "0", "2", "7", "1", "6", "5", "4", "3"}));
    // Rows still find their titles after moving.
    EXPECT_EQ(table.rows()[0].getString("id"), "8");

    Table three = column_table({"b", "a", "b"});
    three.addColumn("id");
    for (int r = 0; r < 3; ++r) three.setInt(r, 1, r);
    three.sort(0);
    EXPECT_EQ(three.getIntColumn(1), (std::vector<int>{1, 0, 2}));
    // Starts from the order 1, 0, 2. Equal keys keep their order in reverse too, giving 0, 2, 1;
    // simply flipping the rows would give 2, 0, 1.
    three.sortReverse(0);
    EXPECT_EQ(three.getIntColumn(1), (std::vector<int>{0, 2, 1}));
}

TEST(TableSort, BadColumnKeepsOrder) {
    Table table = column_table({"b", "a"});
    LogCapture log;
    table.sort("nope");
    EXPECT_EQ(log.warnings, (Cells{"'sort' :: column 'nope' not found"}));
    // A bad index is not refused up front as an unknown title is. Each read warns and gives "", so
    // the keys are equal and the stable sort leaves the rows in place.
    table.sort(3);
    EXPECT_EQ(column_of(table), (Cells{"b", "a"}));
    // How often sorting reads a cell is not fixed, so this sets a lower bound: one warning for the
    // title and at least two from reads.
    EXPECT_FALSE(log.warnings.size() < 3u);
    EXPECT_EQ(log.warnings[1], "TableRow::getString() column index 3 out of range (size=1)");
}

// sort agrees with `LC_ALL=C sort -s -t, -kN,N` on a quote-free file.
TEST(TableSort, AgreesWithCoreutilsSort) {
    if (!testing::have_program("sort")) GTEST_SKIP() << "sort not available";
    std::string text;
    // A fixed seed gives the same 400 rows on each run; unsigned arithmetic wraps around by
    // definition, so the overflow below is harmless.
    unsigned seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Keys are cut to one or two characters, which allows at most 8 + 24 = 32 different ones.
        // Among 400 rows ties are certain, and the row number in the first field shows their
        // order.
        const std::string key = std::string(1, "aAbB0 9z"[(seed >> 16) % 8]) + std::string(1, "xY1"[(seed >> 8) % 3]);
        text += std::to_string(i) + "," + key.substr(0, 1 + (seed >> 4) % 2) + "," + std::to_string(seed % 7) + "\n";
    }
    testing::TempDir dir;
    testing::write_file(dir.file("in.csv"), text);
    for (int column : {1, 2}) {
        for (bool reverse : {false, true}) {
            // sort counts fields from 1 and the table from 0, hence the + 1. Without -s, sort
            // would break ties by comparing whole lines and would not show stability.
            const std::string flags = std::string(reverse ? " -r" : "") + " -s -t, -k" + std::to_string(column + 1) +
                                      "," + std::to_string(column + 1);
            const std::string expected =
                testing::run_command("LC_ALL=C sort" + flags + " '" + dir.file("in.csv") + "'");
            Table table(text, "");
            reverse ? table.sortReverse(column) : table.sort(column);
            EXPECT_EQ(table.to_csv_string(""), expected) << flags;
        }
    }
}

TEST(TableCleanUp, TrimAndTokens) {
    Table table = column_table({" \tx y\r\n", "\vz\f", "   "});
    table.addColumn("other");
    table.setString(0, 1, "  keep  ");
    // Trims column 0 and leaves the other column alone. Space, tab, CR and LF are removed at the
    // ends; "\v" and "\f" stay.
    table.trim(0);
    EXPECT_EQ(column_of(table), (Cells{"x y", "\vz\f", ""}));
    EXPECT_EQ(table.getString(0, 1), "  keep  ");
    table.trim();
    EXPECT_EQ(table.getString(0, 1), "keep");

    Table tokens = column_table({"a,b;c", ";;"});
    // The argument is a set of characters, not a word: commas and semicolons go wherever they
    // stand, so ";;" ends up empty. An empty set, tried below, removes nothing.
    tokens.removeTokens(",;");
    EXPECT_EQ(column_of(tokens), (Cells{"abc", ""}));
    tokens.setString(0, 0, "a,b");
    tokens.removeTokens("", 0);
    EXPECT_EQ(tokens.getString(0, 0), "a,b");
}

TEST(TableCleanUp, LiteralReplace) {
    Table table = column_table({"aaa", "aabb", "xyz"});
    // The search goes on behind the inserted text, so three letters become six and the replacement
    // is not searched again.
    table.replace("a", "aa");
    EXPECT_EQ(column_of(table), (Cells{"aaaaaa", "aaaabb", "xyz"}));
    Table other = column_table({"aabb"});
    // Removing the inner "ab" from "aabb" joins the outer letters into a new "ab", which stays
    // because there is one pass.
    other.replace("ab", "", 0);
    EXPECT_EQ(column_of(other), (Cells{"ab"}));
    // An empty search text would match at the same place forever; it changes nothing.
    other.replace("", "x");
    other.replace("", "x", "c");
    EXPECT_EQ(column_of(other), (Cells{"ab"}));
}

TEST(TableCleanUp, BadColumnsWarnAndChangeNothing) {
    Table table = column_table({"a", "b"});
    LogCapture log;
    // The index is not checked up front: each of the two rows is read and written at the bad
    // position, which makes four warnings.
    table.trim(1);
    EXPECT_EQ(log.warnings, (Cells{"TableRow::getString() column index 1 out of range (size=1)",
                                   "TableRow::setString() column index 1 out of range (size=1)",
                                   "TableRow::getString() column index 1 out of range (size=1)",
                                   "TableRow::setString() column index 1 out of range (size=1)"}));
    // Titles, in contrast, are resolved once before any row is visited, so the calls below give
    // one warning each although the table has two rows.
    log.clear();
    table.trim("nope");
    table.removeTokens("a", "nope");
    table.replace("a", "b", "nope");
    table.replaceAll("a", "b", "nope");
    table.sortReverse("nope");
    EXPECT_EQ(log.warnings, (Cells{"'trim' :: column 'nope' not found", "'removeTokens' :: column 'nope' not found",
                                   "'replace' :: column 'nope' not found", "'replaceAll' :: column 'nope' not found",
                                   "'sortReverse' :: column 'nope' not found"}));
    EXPECT_EQ(column_of(table), (Cells{"a", "b"}));
}

}  // namespace
}  // namespace ostrel
