/*
 * Exercises the table as an in-memory structure: its column list with titles and types, its rows
 * of text cells, the fallbacks for missing values, and copying and moving. Tests mostly build a
 * table through make_table, change it through the public methods, and compare whole rows through
 * cells_of. A LogCapture collects the warnings raised after it is declared, so its place in a test
 * decides which calls are counted. Two rules come back throughout: a column change leaves rows as
 * wide as the column list, and a row finds its titles through the table that holds it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/data/table.h"
#include "log_capture.h"

namespace ostrel {
namespace {

using testing::LogCapture;
using Cells = std::vector<std::string>;

// A table with the given titles and rows (cells as given).
Table make_table(const Cells& titles, const std::vector<Cells>& rows) {
    // Columns go in before rows because addRow fits a row to the columns present: with two titles,
    // a row of four cells keeps two.
    Table table;
    for (const std::string& title : titles) table.addColumn(title);
    for (const Cells& row : rows) table.addRow(row);
    return table;
}

// Returns a copy of the raw cells, so an empty cell shows as "" even where getString would give
// the missing text. A negative row would turn into a huge index through the cast, so callers pass
// rows that exist.
Cells cells_of(const Table& table, int row) { return table.rows()[static_cast<size_t>(row)].cells; }

TEST(TableModel, NewTable) {
    LogCapture log;
    Table table;
    EXPECT_EQ(table.getColumnCount(), 0);
    EXPECT_EQ(table.getRowCount(), 0);
    EXPECT_EQ(table.lastRowIndex(), -1);
    EXPECT_FALSE(table.hasColumnTitles());
    EXPECT_EQ(table.getString(0, 0), "");
    // The counts and title queries above are silent on an empty table; the one warning comes from
    // getString. ASSERT stops the test here because the next line indexes the list.
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0], "Table::getString() row index 0 out of range (rows=0)");
}

TEST(TableModel, MissingStringReplacesEmptyCellsAndBadRows) {
    Table table = make_table({"a", "b"}, {{"x", ""}});
    // Set after the row is stored: the replacement happens on reading and the cell itself stays
    // empty.
    table.setMissingString("NA");
    LogCapture log;
    EXPECT_EQ(table.getString(0, 0), "x");
    EXPECT_EQ(table.getString(0, 1), "NA");
    EXPECT_EQ(table.getString(3, 0), "NA");
    EXPECT_EQ(table.getString(0, 7), "NA");
    // Three reads gave "NA" but two warned. The empty cell at (0, 1) is a valid position and stays
    // silent, while row 3 and column 7 do not exist.
    ASSERT_EQ(log.warnings.size(), 2u);
    EXPECT_EQ(log.warnings[1], "TableRow::getString() column index 7 out of range (size=2)");
}

TEST(TableColumns, AddAndInsert) {
    // A column without a title does not make the table titled. Once one title exists, as in the
    // next table, a further untitled column gets "" and the table stays titled.
    Table untitled;
    untitled.addColumn();
    EXPECT_FALSE(untitled.hasColumnTitles());

    Table table = make_table({"a"}, {{"x"}});
    table.addColumn();
    EXPECT_TRUE(table.hasColumnTitles());
    EXPECT_EQ(table.getColumnTitles(), (Cells{"a", ""}));
    EXPECT_EQ(table.getColumnTypes(), (std::vector<int>{Table::STRING, Table::STRING}));
    // Filling the second cell makes the shift visible: after the insertion at 1, {"x", "y"} must
    // read {"x", "", "y"}.
    table.setString(0, 1, "y");

    table.insertColumn(1, "b", Table::FLOAT);
    EXPECT_EQ(table.getColumnTitles(), (Cells{"a", "b", ""}));
    EXPECT_EQ(table.getColumnType("b"), Table::FLOAT);
    EXPECT_EQ(cells_of(table, 0), (Cells{"x", "", "y"}));
    // An index equal to the column count is allowed and appends. With four columns, 4 would be
    // accepted and 5, tried below, is refused.
    table.insertColumn(table.getColumnCount(), "z");
    EXPECT_EQ(table.getColumnTitle(3), "z");

    LogCapture log;
    table.insertColumn(table.getColumnCount() + 1);
    table.insertColumn(-1);
    EXPECT_EQ(table.getColumnCount(), 4);
    EXPECT_EQ(log.warnings,
              (Cells{"'insertColumn' :: index 5 out of range", "'insertColumn' :: index -1 out of range"}));
    EXPECT_EQ(table.checkColumnIndex("b"), 1);
    // Not a plain lookup: an unknown title is added as a new last column, here index 4, and the
    // existing row grows to five cells with it.
    EXPECT_EQ(table.checkColumnIndex("new"), 4);
    EXPECT_EQ(cells_of(table, 0).size(), 5u);
}

// Rows titles are looked up through the table, so every column change must re-point them.
TEST(TableColumns, RowsFollowColumnChanges) {
    Table table = make_table({"a", "b"}, {{"1", "2"}});
    // Moves "b" from index 1 to 2. A row still using the old titles would write "two" into cell 1,
    // which now belongs to "a".
    table.insertColumn(0, "first");
    table.rows()[0].setString("b", "two");
    EXPECT_EQ(table.getString(0, "b"), "two");
    table.removeColumn("first");
    EXPECT_EQ(table.rows()[0].getString("a"), "1");
    // A row a caller shrank is brought back to the column count before the insertion.
    table.rows()[0].resize(0);
    // The row has no cells here, so position 1 lies past its end. Padding it to the two old
    // columns first makes the insertion valid and gives three cells.
    table.insertColumn(1, "mid");
    EXPECT_EQ(cells_of(table, 0), (Cells{"", "", ""}));
}

TEST(TableColumns, Remove) {
    Table table = make_table({"a", "b"}, {{"1", "2"}, {"3", "4"}});
    LogCapture log;
    table.removeColumn("nope");
    // Two columns give valid indices 0 and 1. Unlike insertColumn, removal does not accept the
    // column count itself.
    table.removeColumn(2);
    EXPECT_EQ(log.warnings,
              (Cells{"'removeColumn' :: column 'nope' not found", "'removeColumn' :: index 2 out of range"}));
    table.removeColumn(0);
    EXPECT_EQ(cells_of(table, 1), (Cells{"4"}));
    table.removeColumn("b");
    EXPECT_EQ(table.getColumnCount(), 0);
    // Dropping the last column does not undo the titled state, and the rows stay in the table with
    // no cells.
    EXPECT_TRUE(table.hasColumnTitles());
    EXPECT_EQ(cells_of(table, 0), Cells{});
}

TEST(TableColumns, CountAndTitles) {
    Table table = make_table({"a"}, {{"1"}, {"2"}});
    LogCapture log;
    // A negative count is ignored without a warning, unlike a bad index in the insert and remove
    // methods.
    table.setColumnCount(-1);
    EXPECT_TRUE(log.warnings.empty());
    table.setColumnCount(3);
    EXPECT_EQ(table.getColumnTitles(), (Cells{"a", "", ""}));
    // Code 0 is Table::STRING, the type a column gets when none is given.
    EXPECT_EQ(table.getColumnTypes(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(cells_of(table, 1), (Cells{"2", "", ""}));

    // A shorter title list renames the leading columns and removes none; the longer list below
    // adds columns and widens the rows to match.
    table.setColumnTitles({"x"});
    EXPECT_EQ(table.getColumnTitles(), (Cells{"x", "", ""}));
    table.setColumnTitles({"p", "q", "r", "s", "t"});
    EXPECT_EQ(table.getColumnCount(), 5);
    EXPECT_EQ(cells_of(table, 0).size(), 5u);

    Table empty_titles;
    // Even an empty title list marks the table as titled, although it has no column yet.
    empty_titles.setColumnTitles({});
    EXPECT_TRUE(empty_titles.hasColumnTitles());
    empty_titles.addColumn();
    empty_titles.setColumnTitle(0, "");
    empty_titles.setColumnTitle(1, "x");
    EXPECT_EQ(log.warnings.back(), "'setColumnTitle' :: index 1 out of range");
}

TEST(TableColumns, TypeNames) {
    // Names match without regard to case but must otherwise be exact, so the leading blank in "
    // int" makes it unknown, and unknown names give STRING. The last two entries hold bytes above
    // 0x7F, which are negative where char is signed; case folding has to take them without finding
    // "int".
    const std::pair<const char*, int> names[] = {
        {"int", Table::INT},       {"Integer", Table::INT},        {"LONG", Table::LONG},   {"Float", Table::FLOAT},
        {"double", Table::DOUBLE}, {" int", Table::STRING},        {"text", Table::STRING}, {"", Table::STRING},
        {"\xC9NT", Table::STRING}, {"\xFF\x80int", Table::STRING},
    };
    for (const auto& [name, code] : names) EXPECT_EQ(Table::type_from_string(name), code) << name;
}

TEST(TableColumns, SetTypes) {
    Table table = make_table({"price", "n"}, {});
    // Three codes for two columns: the surplus 9 is dropped. A long type list adds no column,
    // whereas a long title list does.
    table.setColumnTypes(std::vector<int>{1, 3, 9});
    EXPECT_EQ(table.getColumnTypes(), (std::vector<int>{1, 3}));
    // Numeric codes are stored as given, without a check against the known types.
    table.setColumnType(0, 9);
    EXPECT_EQ(table.getColumnType(0), 9);
    table.setColumnType(0, "Integer");
    EXPECT_EQ(table.getColumnType("price"), Table::INT);
    table.setTableType("text");
    EXPECT_EQ(table.getColumnTypes(), (std::vector<int>{0, 0}));
    EXPECT_EQ(table.getColumnType(7), Table::STRING);

    // A dictionary table names a column and its type in each row. "unknown" matches no column and
    // adds none, and "n", which is not listed, stays STRING.
    const Table dictionary = make_table({"column", "type"}, {{"price", "float"}, {"unknown", "int"}});
    table.setColumnTypes(dictionary);
    EXPECT_EQ(table.getColumnTypes(), (std::vector<int>{Table::FLOAT, Table::STRING}));
    const Table one_column = make_table({"column"}, {{"n"}});
    table.setColumnTypes(one_column);
    EXPECT_EQ(table.getColumnType("n"), Table::STRING);

    LogCapture log;
    table.setColumnType("nope", Table::INT);
    table.setColumnType(2, "int");
    EXPECT_EQ(log.warnings,
              (Cells{"'setColumnType' :: column 'nope' not found", "'setColumnType' :: index 2 out of range"}));
}

TEST(TableRows, AddRowShapes) {
    Table table = make_table({"a", "b"}, {});
    // Values are fitted to the two columns: four are cut to two, and the single one below is
    // padded with "".
    table.addRow(Cells{"1", "2", "3", "4"});
    table.addRow(Cells{"only"});
    EXPECT_EQ(cells_of(table, 0), (Cells{"1", "2"}));
    EXPECT_EQ(cells_of(table, 1), (Cells{"only", ""}));

    const std::vector<std::string> other_titles = {"z"};
    TableRow long_row(&other_titles, 5);
    long_row.cells = {"a", "b", "c", "d", "e"};
    table.addRow(long_row);
    EXPECT_EQ(cells_of(table, 2), (Cells{"a", "b"}));
    // Compares pointers, not texts: the added row must drop other_titles and use the table's own
    // list, or lookups by title would follow a list that belongs to someone else.
    EXPECT_EQ(table.rows()[2].column_titles, table.rows()[0].column_titles);
    TableRow short_row(nullptr, 1);
    table.addRow(short_row);
    EXPECT_EQ(cells_of(table, 3), (Cells{"", ""}));
}

// A table without columns gains them from the first row of values; rows it held already must be
// brought to the same width.
TEST(TableRows, AddRowOnTableWithoutColumnsPadsEarlierRows) {
    Table table;
    table.addRow();
    table.addRow(Cells{"x", "y", "z"});
    EXPECT_EQ(table.getColumnCount(), 3);
    EXPECT_FALSE(table.hasColumnTitles());
    for (const TableRow& row : table.rows()) EXPECT_EQ(row.size(), 3);
    LogCapture log;
    // Writes cell 2 of the row that began without cells. setString past the end would warn and
    // store nothing, so success proves the padding.
    table.setString(0, 2, "filled");
    EXPECT_EQ(table.getString(0, 2), "filled");
    EXPECT_TRUE(log.warnings.empty());
}

TEST(TableRows, InsertRemoveSetAndCount) {
    Table table = make_table({"a"}, {{"0"}, {"1"}, {"2"}});
    // The row count is a valid position and appends. With five rows, 5 would still be accepted and
    // 6, tried below, is not.
    table.insertRow(table.getRowCount(), {"end"});
    table.insertRow(0, {"start", "dropped"});
    EXPECT_EQ(table.getStringColumn(0), (Cells{"start", "0", "1", "2", "end"}));
    LogCapture log;
    table.insertRow(table.getRowCount() + 1, {"x"});
    table.removeRow(9);
    EXPECT_EQ(log.warnings,
              (Cells{"'insertRow' :: index 6 out of range", "Table::removeRow() row index 9 out of range (rows=5)"}));
    table.removeRow(0);
    // After "start" is removed, row 0 is "0". setRow replaces it and cuts the values to the one
    // column.
    table.setRow(0, Cells{"zero", "extra"});
    EXPECT_EQ(table.getString(0, 0), "zero");
    table.setRowCount(1);
    EXPECT_EQ(table.getRowCount(), 1);
    // Growing from one row to four adds rows that already have the table's width.
    table.setRowCount(4);
    EXPECT_EQ(cells_of(table, 3), (Cells{""}));
    table.setRowCount(-2);
    EXPECT_EQ(table.getRowCount(), 4);
    table.clearRows();
    EXPECT_EQ(table.getRowCount(), 0);
    EXPECT_EQ(table.getColumnCount(), 1);

    Table empty;
    // Unlike addRow, insertRow does not derive columns from its values: the row is kept, but it is
    // cut to zero cells.
    empty.insertRow(0, {"lost"});
    EXPECT_EQ(empty.getRowCount(), 1);
    EXPECT_EQ(empty.getColumnCount(), 0);
}

TEST(TableRows, RowsByIndices) {
    Table table = make_table({"a"}, {{"0"}, {"1"}, {"2"}});
    // Indices -1 and 9 are skipped, while the order and the repeat of the request are kept, giving
    // rows 2, 0, 2. The pointers lead to the table's own rows, not to copies.
    const std::vector<TableRow*> picked = table.rows({2, -1, 0, 2, 9});
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0], &table.rows()[2]);
    EXPECT_EQ(picked[1], &table.rows()[0]);
    EXPECT_EQ(picked[2], &table.rows()[2]);
}

// The row handed out for a bad index must not carry one caller's writes to the next caller.
TEST(TableRows, BadIndexRowDoesNotLeak) {
    Table table = make_table({"a"}, {{"0"}, {"1"}});
    LogCapture log;
    TableRow& bad = table.getRow(5);
    EXPECT_EQ(log.warnings.at(0), "Table::getRow() row index 5 out of range (rows=2)");
    EXPECT_EQ(bad.size(), 0);
    bad.resize(3);
    bad.setString(0, "leak");
    EXPECT_EQ(table.getRow(-1).size(), 0);

    Table other = make_table({"b"}, {});
    // setRow does not append: with no rows, index 0 is out of range, and the result is an empty
    // row instead of one holding "x".
    TableRow& from_set = other.setRow(0, Cells{"x"});
    EXPECT_EQ(from_set.size(), 0);
    from_set.cells.push_back("leak");
    const Table& constant = other;
    EXPECT_EQ(constant.getRow(0).size(), 0);
    EXPECT_EQ(other.setRow(3, TableRow()).size(), 0);

    // Another thread gets its own clean row.
    int size_seen = -1;
    // join() comes before size_seen is read, so the two threads do not touch it at once. Its start
    // value of -1 would show a thread that never stored a size.
    std::thread([&] { size_seen = other.getRow(1).size(); }).join();
    EXPECT_EQ(size_seen, 0);
}

TEST(TableRows, AddRowsIncludingItself) {
    Table table = make_table({"a"}, {{"0"}, {"1"}});
    // Source and target are the same table, so the loop must stop after the two original rows and
    // must not read rows through references that growth has made invalid.
    table.addRows(table);
    EXPECT_EQ(table.getStringColumn(0), (Cells{"0", "1", "0", "1"}));
    Table wide = make_table({"x", "y", "z"}, {});
    wide.addRows(table);
    EXPECT_EQ(cells_of(wide, 3), (Cells{"1", "", ""}));
}

TEST(TableValue, CopyIsIndependent) {
    Table original = make_table({"a", "b"}, {{"1", "2"}});
    original.setMissingString("NA");
    original.setMissingInt(-1);
    // The copy has its own titles and its rows must point to them; otherwise "renamed" would be
    // looked up in the original's list and not be found.
    Table copy = original;
    copy.rows()[0].setString(0, "changed");
    copy.setColumnTitle(1, "renamed");
    EXPECT_EQ(original.getString(0, 0), "1");
    EXPECT_EQ(original.rows()[0].getString("b"), "2");
    EXPECT_EQ(copy.rows()[0].getString("renamed"), "2");
    EXPECT_EQ(copy.getInt(0, "missing-title"), -1);

    Table assigned;
    assigned = original;
    // Self-assignment must not clear the rows before copying from them.
    assigned = assigned;
    assigned.setColumnTitle(0, "own");
    EXPECT_EQ(assigned.rows()[0].getString("own"), "1");
    EXPECT_EQ(original.getColumnTitle(0), "a");
    EXPECT_EQ(assigned.getString(0, 1), "2");
    const Table via_copy = original.copy();
    EXPECT_EQ(via_copy.rows()[0].getString("b"), "2");
}

TEST(TableValue, MoveLeavesSourceEmpty) {
    LogCapture log;
    Table source = make_table({"a"}, {{"1"}});
    source.setMissingString("NA");
    source.setMissingInt(7);
    Table moved(std::move(source));
    EXPECT_EQ(source.getColumnCount(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.getRowCount(), 0);
    // The missing text moves away too: the emptied source answers "" here, while the new table
    // below answers "NA".
    EXPECT_EQ(source.getString(-1, 0), "");
    EXPECT_EQ(moved.rows()[0].getString("a"), "1");
    EXPECT_EQ(moved.getString(9, 0), "NA");

    Table target = make_table({"old"}, {{"x"}});
    // The old column and row are replaced, and the rows must point to the titles of target, not to
    // those of moved. The missing int 7 has now passed through two moves and answers for column 3,
    // which does not exist.
    target = std::move(moved);
    EXPECT_EQ(target.rows()[0].getString("a"), "1");
    EXPECT_EQ(target.getInt(0, 3), 7);
}

}  // namespace
}  // namespace ostrel
