/*
 * Exercises a table that keeps its cells as text and converts them when they are read as a whole
 * column, a row, a single cell or a summary. Nearly every case builds a small table through
 * table_of, then compares converted values and, through LogCapture, the exact warnings that bad
 * indices or names produce. A LogCapture gathers warnings for as long as it lives, so it is
 * created, or cleared, just before the calls whose messages are checked.
 */
#include <gtest/gtest.h>

#include "framework/data/table.h"
#include "log_capture.h"

namespace ostrel {
namespace {

using testing::LogCapture;
using Cells = std::vector<std::string>;

// Titles are added before rows, so the column position used in the tests is the position in
// titles, and the row index is the position in rows.
Table table_of(const Cells& titles, const std::vector<Cells>& rows) {
    Table table;
    for (const std::string& title : titles) table.addColumn(title);
    for (const Cells& row : rows) table.addRow(row);
    return table;
}

// Missing cells (empty, or equal to the missing text) read as the missing value; cells without a
// number read as 0, not as the missing value.
TEST(TableTypedCells, MissingValues) {
    Table table = table_of({"v"}, {{"42"}, {""}, {"abc"}, {"NA"}, {"2.5"}});
    table.setMissingInt(-1);
    table.setMissingLong(-2);
    table.setMissingFloat(-3.0f);
    table.setMissingDouble(-4.0);
    LogCapture log;
    // With no missing text set, only the empty cell reads as -1. "NA" has no number and reads as 0
    // like "abc", and "2.5" loses its fraction.
    EXPECT_EQ(table.getIntColumn(0), (std::vector<int>{42, -1, 0, 0, 2}));
    table.setMissingString("NA");
    EXPECT_EQ(table.getIntColumn("v"), (std::vector<int>{42, -1, 0, -1, 2}));
    EXPECT_EQ(table.getLongColumn(0), (std::vector<int64_t>{42, -2, 0, -2, 2}));
    EXPECT_EQ(table.getFloatColumn(0), (std::vector<float>{42, -3, 0, -3, 2.5f}));
    EXPECT_EQ(table.getDoubleColumn(0), (std::vector<double>{42, -4, 0, -4, 2.5}));
    EXPECT_EQ(table.getStringColumn(0), (Cells{"42", "NA", "abc", "NA", "2.5"}));
    // An unknown column name gives the missing value without a warning, as the last check of this
    // test confirms.
    EXPECT_EQ(table.getInt(0, "nope"), -1);
    EXPECT_EQ(table.getString(0, "nope"), "NA");
    EXPECT_TRUE(log.warnings.empty());
}

TEST(TableTypedCells, BadRowsAndColumns) {
    Table table = table_of({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    table.setMissingInt(-1);
    LogCapture log;
    EXPECT_EQ(table.getInt(5, 0), -1);
    // The row exists here, so the failure is reported one level down, by TableRow::getString():
    // the integer is read through the text of the cell.
    EXPECT_EQ(table.getInt(0, 9), -1);
    // No missing double was set on this table, so 0.0 is the default one.
    EXPECT_EQ(table.getDouble(-1, "a"), 0.0);
    EXPECT_EQ(log.warnings, (Cells{"Table::getInt() row index 5 out of range (rows=3)",
                                   "TableRow::getString() column index 9 out of range (size=3)",
                                   "Table::getDouble() row index -1 out of range (rows=3)"}));
    log.clear();
    // A bad column index still gives one value per row, and one warning per row. An unknown name,
    // checked below, gives an empty list and a single warning instead.
    EXPECT_EQ(table.getIntColumn(9), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(log.warnings.size(), 3u);
    log.clear();
    // The list getters report under the names of the column getters, which do the lookup.
    EXPECT_TRUE(table.getIntList("nope").empty());
    EXPECT_TRUE(table.getStringList("nope").empty());
    EXPECT_EQ(log.warnings,
              (Cells{"'getIntColumn' :: column 'nope' not found", "'getStringColumn' :: column 'nope' not found"}));
}

TEST(TableTypedCells, Setters) {
    Table table = table_of({"a", "b"}, {{"", ""}});
    table.setInt(0, 0, -5);
    // 9000000000 does not fit in 32 bits, so the text shows that the long path does not narrow the
    // value.
    table.setLong(0, "b", 9000000000LL);
    EXPECT_EQ(table.getStringRow(0), (Cells{"-5", "9000000000"}));
    table.setFloat(0, 0, 0.1f);
    table.setDouble(0, "b", 0.1);
    // Floats are written with 9 significant digits and doubles with 17, enough to read back the
    // same binary value. That is why 0.1 does not appear as "0.1".
    EXPECT_EQ(table.getStringRow(0), (Cells{"0.100000001", "0.10000000000000001"}));
    table.setString(0, "a", "text");
    EXPECT_EQ(table.getString(0, "a"), "text");

    LogCapture log;
    table.setInt(0, "nope", 5);
    table.setInt(3, 0, 5);
    // Two columns make 0 and 1 the valid indices, so 2 is the first one out of range.
    table.setString(0, 2, "x");
    EXPECT_EQ(log.warnings,
              (Cells{"TableRow::setInt() column 'nope' not found", "Table::setInt() row index 3 out of range (rows=1)",
                     "TableRow::setString() column index 2 out of range (size=2)"}));
    // Writing to an unknown name is dropped and does not create a column.
    EXPECT_EQ(table.getColumnCount(), 2);
}

TEST(TableTypedRows, RowExtraction) {
    Table table = table_of({"a", "b", "c"}, {{"1", "2.5", "x"}});
    // Each cell converts on its own: 2.5 is cut to 2 and "x" becomes 0, so a row of mixed content
    // still gives one value per column.
    EXPECT_EQ(table.getIntRow(0), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(table.getLongRow(0), (std::vector<int64_t>{1, 2, 0}));
    EXPECT_EQ(table.getFloatRow(0), (std::vector<float>{1, 2.5f, 0}));
    EXPECT_EQ(table.getDoubleRow(0), (std::vector<double>{1, 2.5, 0}));
    LogCapture log;
    EXPECT_TRUE(table.getIntRow(-1).empty());
    EXPECT_TRUE(table.getStringRow(1).empty());
    EXPECT_EQ(log.warnings, (Cells{"Table::getIntRow() row index -1 out of range (rows=1)",
                                   "Table::getStringRow() row index 1 out of range (rows=1)"}));
}

TEST(TableTypedSummaries, Dictionaries) {
    const Table table = table_of({"k", "v"}, {{"a", "1"}, {"b", "2.5"}, {"a", "3"}, {"", "4"}});
    const auto ints = table.getIntDict("k", "v");
    // A repeated key keeps the value of its last row, so "a" ends as 3 and not 1. A row with an
    // empty key is kept under "".
    EXPECT_EQ(ints, (std::unordered_map<std::string, int>{{"a", 3}, {"b", 2}, {"", 4}}));
    EXPECT_EQ(table.getFloatDict(0, 1).at("b"), 2.5f);
    EXPECT_EQ(table.getStringDict("k", "v").at("a"), "3");
    LogCapture log;
    EXPECT_TRUE(table.getIntDict("k", "nope").empty());
    EXPECT_TRUE(table.getStringDict("nope", "v").empty());
    EXPECT_EQ(log.warnings, (Cells{"'getIntDict' :: column not found", "'getStringDict' :: column not found"}));
}

TEST(TableTypedSummaries, UniqueTallyOrder) {
    Table table = table_of({"t"}, {{"b"}, {"a"}, {"b"}, {""}});
    // Unique values come in order of first appearance, and the empty cell counts as a value of its
    // own, here and in the tally.
    EXPECT_EQ(table.getUnique("t"), (Cells{"b", "a", ""}));
    EXPECT_EQ(table.getTally(0), (std::unordered_map<std::string, int>{{"b", 2}, {"a", 1}, {"", 1}}));
    EXPECT_EQ(table.getOrder(0), (std::unordered_map<std::string, int>{{"", 0}, {"a", 1}, {"b", 2}}));

    const Table bytes = table_of({"t"}, {{"9"}, {"a"}, {"10"}, {"B"}, {"\xC3\xA9"}});
    // Order ranks the distinct texts by unsigned byte value, not as numbers or letters: "10" comes
    // before "9" because '1' is below '9', and "B" before "a". The byte 0xC3 must rank last;
    // compared as signed chars it would be negative and come first.
    EXPECT_EQ(bytes.getOrder(0),
              (std::unordered_map<std::string, int>{{"10", 0}, {"9", 1}, {"B", 2}, {"a", 3}, {"\xC3\xA9", 4}}));
    LogCapture log;
    EXPECT_TRUE(table.getTally("nope").empty());
    EXPECT_EQ(log.warnings, (Cells{"'getTally' :: column 'nope' not found"}));
}

TEST(TableTypedSummaries, RowMapUsesRawText) {
    Table table = table_of({"k"}, {{"x"}, {""}, {"x"}});
    table.setMissingString("NA");
    const auto map = table.getRowMap("k");
    // The map holds the addresses of the table's own rows, so it must not outlive the table. Of
    // the two rows keyed "x", the later one, index 2, wins.
    EXPECT_EQ(map.at("x"), &table.rows()[2]);
    EXPECT_EQ(map.at(""), &table.rows()[1]);
    // Keys are the stored text, so the empty cell stays under "" although getString would read it
    // as "NA".
    EXPECT_EQ(map.count("NA"), 0u);
}

}  // namespace
}  // namespace ostrel
