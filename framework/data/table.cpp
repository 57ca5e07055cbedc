/*
 * Keeps a table's titles, types and rows in step as columns and rows are added, removed, copied or
 * moved. Each row holds a pointer to the table's title vector, so whatever builds or relocates
 * rows ends by pointing them at this table again. Column changes go through the cells of the rows
 * as well, and new rows are cut or padded to the column count. Index errors mostly end in a
 * console warning and a harmless result, such as an empty row or no change, rather than an
 * exception.
 */
#include "framework/data/table.h"

#include <algorithm>
#include <utility>

#include "framework/console/console.h"

namespace ostrel {
namespace {

// The row handed out for a bad row index by the mutable accessors. Per thread, and emptied on
// every hand-out, so whatever a caller writes into it never reaches another caller.
TableRow& fresh_scratch_row() {
    thread_local TableRow row;
    row = TableRow();
    return row;
}

}  // namespace

// The copied rows may still refer to the titles of `other`, so they are bound to this table's own
// vector before anyone uses them.
Table::Table(const Table& other)
    : column_titles(other.column_titles),
      column_types(other.column_types),
      table_rows(other.table_rows),
      has_titles(other.has_titles),
      missing_int(other.missing_int),
      missing_long(other.missing_long),
      missing_float(other.missing_float),
      missing_double(other.missing_double),
      missing_string(other.missing_string) {
    rebind_all_rows();
}

// Moving hands over the titles' contents, but the vector object itself sits at a new address, so
// the rows need rebinding here too. The source ends up without columns, rows or missing text,
// while its title flag and missing numbers stay as they were.
Table::Table(Table&& other) noexcept
    : column_titles(std::move(other.column_titles)),
      column_types(std::move(other.column_types)),
      table_rows(std::move(other.table_rows)),
      has_titles(other.has_titles),
      missing_int(other.missing_int),
      missing_long(other.missing_long),
      missing_float(other.missing_float),
      missing_double(other.missing_double),
      missing_string(std::move(other.missing_string)) {
    other.column_titles.clear();
    other.column_types.clear();
    other.table_rows.clear();
    other.missing_string.clear();
    rebind_all_rows();
}

// The full copy is made before anything here changes, so an exception while copying leaves this
// table intact.
Table& Table::operator=(const Table& other) {
    if (this != &other) {
        Table copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Table& Table::operator=(Table&& other) noexcept {
    // Without this check a self-move would reach the clears below and empty the table.
    if (this == &other) return *this;
    column_titles = std::move(other.column_titles);
    column_types = std::move(other.column_types);
    table_rows = std::move(other.table_rows);
    has_titles = other.has_titles;
    missing_int = other.missing_int;
    missing_long = other.missing_long;
    missing_float = other.missing_float;
    missing_double = other.missing_double;
    missing_string = std::move(other.missing_string);
    other.column_titles.clear();
    other.column_types.clear();
    other.table_rows.clear();
    other.missing_string.clear();
    rebind_all_rows();
    return *this;
}

// Rows point at the vector object, not at its strings, so changing a title needs no call here, but
// a table at a new address does.
void Table::rebind_all_rows() {
    for (TableRow& row : table_rows) row.set_column_titles(&column_titles);
}

bool Table::check_row_index(int index, const char* operation) const {
    if (index >= 0 && index < getRowCount()) return true;
    warning("Table::", operation, "() row index ", index, " out of range (rows=", getRowCount(), ")");
    return false;
}

// Tests against the table's column count; a single row may hold fewer or more cells after a caller
// resized it.
bool Table::check_col_index(int index, const char* operation) const {
    if (index >= 0 && index < getColumnCount()) return true;
    warning("Table::", operation, "() column index ", index, " out of range (columns=", getColumnCount(), ")");
    return false;
}

// ---- columns ----

std::string Table::getColumnTitle(int column) const {
    return column >= 0 && column < getColumnCount() ? column_titles[static_cast<size_t>(column)] : std::string();
}

// Exact, case-sensitive match; with duplicate titles the leftmost column wins, and -1 means none.
int Table::getColumnIndex(const std::string& title) const {
    const auto it = std::find(column_titles.begin(), column_titles.end(), title);
    return it == column_titles.end() ? -1 : static_cast<int>(it - column_titles.begin());
}

int Table::getColumnType(int column) const {
    return column >= 0 && column < static_cast<int>(column_types.size()) ? column_types[static_cast<size_t>(column)]
                                                                         : STRING;
}

// An unknown title becomes index -1, which the index overload answers with STRING.
int Table::getColumnType(const std::string& title) const { return getColumnType(getColumnIndex(title)); }

void Table::addColumn(const std::string& title, int type) { insertColumn(getColumnCount(), title, type); }

// Finds the column or appends it, so the result is always a valid index. A new column lands at the
// end, hence count - 1.
int Table::checkColumnIndex(const std::string& title) {
    const int column = getColumnIndex(title);
    if (column >= 0) return column;
    addColumn(title);
    return getColumnCount() - 1;
}

// An index equal to the column count is allowed and appends. Only a non-empty title marks the
// table as titled.
void Table::insertColumn(int index, const std::string& title, int type) {
    if (index < 0 || index > getColumnCount()) {
        warning("'insertColumn' :: index ", index, " out of range");
        return;
    }
    const size_t old_count = column_titles.size();
    column_titles.insert(column_titles.begin() + index, title);
    column_types.insert(column_types.begin() + index, type);
    if (!title.empty()) has_titles = true;
    for (TableRow& row : table_rows) {
        // With 3 columns and a row cut to 1 cell, inserting at 2 without this resize would be past
        // the row's end; with it the row goes to 3 cells, then 4.
        row.cells.resize(old_count);  // a row resized by a caller is brought back to the column count first
        row.cells.insert(row.cells.begin() + index, std::string());
    }
    rebind_all_rows();
}

void Table::removeColumn(int index) {
    if (index < 0 || index >= getColumnCount()) {
        warning("'removeColumn' :: index ", index, " out of range");
        return;
    }
    column_titles.erase(column_titles.begin() + index);
    if (index < static_cast<int>(column_types.size())) column_types.erase(column_types.begin() + index);
    for (TableRow& row : table_rows) {
        // A row shortened by a caller may have no cell at this index, so there is nothing to
        // erase.
        if (index < row.size()) row.cells.erase(row.cells.begin() + index);
    }
    rebind_all_rows();
}

void Table::removeColumn(const std::string& title) {
    const int column = getColumnIndex(title);
    if (column < 0) {
        warning("'removeColumn' :: column '", title, "' not found");
        return;
    }
    removeColumn(column);
}

// Shrinking discards the cells of the dropped columns for good; growing adds untitled STRING
// columns with empty cells. A negative count is ignored silently.
void Table::setColumnCount(int count) {
    if (count < 0) return;
    const size_t n = static_cast<size_t>(count);
    column_titles.resize(n);
    column_types.resize(n, STRING);
    for (TableRow& row : table_rows) row.cells.resize(n);
    rebind_all_rows();
}

void Table::setColumnTitle(int column, const std::string& title) {
    if (column < 0 || column >= getColumnCount()) {
        warning("'setColumnTitle' :: index ", column, " out of range");
        return;
    }
    column_titles[static_cast<size_t>(column)] = title;
    has_titles = true;
}

void Table::setColumnTitles(const std::vector<std::string>& titles) {
    // Makes room for the copy below. The table only grows: 2 titles for 5 columns replace the
    // first 2 and leave the other 3.
    if (titles.size() > column_titles.size()) setColumnCount(static_cast<int>(titles.size()));
    std::copy(titles.begin(), titles.end(), column_titles.begin());
    has_titles = true;
}

void Table::setColumnType(int column, int type) {
    if (column < 0 || column >= static_cast<int>(column_types.size())) {
        warning("'setColumnType' :: index ", column, " out of range");
        return;
    }
    column_types[static_cast<size_t>(column)] = type;
}

void Table::setColumnType(int column, const std::string& typeName) {
    setColumnType(column, type_from_string(typeName));
}

void Table::setColumnType(const std::string& title, int type) {
    const int column = getColumnIndex(title);
    if (column < 0) {
        warning("'setColumnType' :: column '", title, "' not found");
        return;
    }
    setColumnType(column, type);
}

void Table::setColumnType(const std::string& title, const std::string& typeName) {
    setColumnType(title, type_from_string(typeName));
}

void Table::setColumnTypes(const std::vector<int>& types) {
    // The shortest length bounds the copy: 5 types for 3 columns set 3, and 2 types leave the
    // third column as it was.
    const size_t n = std::min({types.size(), column_titles.size(), column_types.size()});
    std::copy(types.begin(), types.begin() + static_cast<long>(n), column_types.begin());
}

// Each dictionary row gives a column title in cell 0 and a type name in cell 1; titles this table
// lacks are skipped without a warning.
void Table::setColumnTypes(const Table& dictionary) {
    for (int r = 0; r < dictionary.getRowCount(); ++r) {
        const int column = getColumnIndex(dictionary.getString(r, 0));
        if (column < 0 || dictionary.getColumnCount() < 2) continue;
        setColumnType(column, type_from_string(dictionary.getString(r, 1)));
    }
}

// Affects the columns present now; ones added later take their own type.
void Table::setTableType(const std::string& typeName) {
    std::fill(column_types.begin(), column_types.end(), type_from_string(typeName));
}

// ---- rows ----

TableRow& Table::getRow(int index) {
    if (!check_row_index(index, "getRow")) return fresh_scratch_row();
    return table_rows[static_cast<size_t>(index)];
}

const TableRow& Table::getRow(int index) const {
    static const TableRow empty_row;
    if (!check_row_index(index, "getRow")) return empty_row;
    return table_rows[static_cast<size_t>(index)];
}

// Bad indices are skipped silently, so the result can be shorter than `indices` and positions need
// not line up. The pointers last only until the row list reallocates or shifts.
std::vector<TableRow*> Table::rows(const std::vector<int>& indices) {
    std::vector<TableRow*> result;
    for (int index : indices) {
        if (index >= 0 && index < getRowCount()) result.push_back(&table_rows[static_cast<size_t>(index)]);
    }
    return result;
}

// The returned reference is good until the row list next changes, since a later push may move all
// rows.
TableRow& Table::addRow() {
    table_rows.push_back(make_empty_row());
    rebind_all_rows();
    return table_rows.back();
}

TableRow& Table::addRow(const std::vector<std::string>& values) {
    if (column_titles.empty() && !values.empty()) {
        // The table gains its columns here; rows it already holds get cells for them too.
        setColumnCount(static_cast<int>(values.size()));
    }
    TableRow row = make_empty_row();
    // Surplus values are dropped and missing ones leave empty cells: with 3 columns, 5 values
    // store 3 and 2 values leave the last cell empty.
    const size_t n = std::min(values.size(), row.cells.size());
    std::copy(values.begin(), values.begin() + static_cast<long>(n), row.cells.begin());
    table_rows.push_back(std::move(row));
    rebind_all_rows();
    return table_rows.back();
}

// Cells are matched by position, not by title. Unlike the overload taking values, this one creates
// no columns, so a table without columns gets a row without cells.
TableRow& Table::addRow(const TableRow& row) {
    // Built before the push, since `row` may live in this table's own row list.
    TableRow copy(&column_titles, 0);
    copy.cells = row.cells;
    copy.cells.resize(column_titles.size());
    table_rows.push_back(std::move(copy));
    rebind_all_rows();
    return table_rows.back();
}

void Table::addRows(const Table& other) {
    // Only the rows present at the start, so adding a table to itself doubles it once.
    const int count = other.getRowCount();
    // The row is looked up by index on each pass because, when `other` is this table, the push can
    // reallocate the list.
    for (int r = 0; r < count; ++r) addRow(other.table_rows[static_cast<size_t>(r)]);
}

// An index equal to the row count appends. Values beyond the column count are dropped, even when
// the table has no columns yet.
void Table::insertRow(int index, const std::vector<std::string>& values) {
    if (index < 0 || index > getRowCount()) {
        warning("'insertRow' :: index ", index, " out of range");
        return;
    }
    TableRow row = make_empty_row();
    const size_t n = std::min(values.size(), row.cells.size());
    std::copy(values.begin(), values.begin() + static_cast<long>(n), row.cells.begin());
    table_rows.insert(table_rows.begin() + index, std::move(row));
    rebind_all_rows();
}

void Table::removeRow(int index) {
    // The remaining rows keep their title pointer, so no rebinding is needed, but rows after
    // `index` move down by one and pointers to them go stale.
    if (check_row_index(index, "removeRow")) table_rows.erase(table_rows.begin() + index);
}

TableRow& Table::setRow(int index, const std::vector<std::string>& values) {
    if (!check_row_index(index, "setRow")) return fresh_scratch_row();
    TableRow& row = table_rows[static_cast<size_t>(index)];
    // Only the cells covered by `values` change: setting {x} on a row a, b, c gives x, b, c.
    const size_t n = std::min(values.size(), row.cells.size());
    std::copy(values.begin(), values.begin() + static_cast<long>(n), row.cells.begin());
    return row;
}

TableRow& Table::setRow(int index, const TableRow& row) {
    if (!check_row_index(index, "setRow")) return fresh_scratch_row();
    // Setting a row to itself would make the copy's source and destination the same range, which
    // std::copy does not allow.
    if (&row == &table_rows[static_cast<size_t>(index)]) return table_rows[static_cast<size_t>(index)];
    return setRow(index, row.cells);
}

// Shrinking drops rows from the end; growing appends empty rows of the current column count.
void Table::setRowCount(int count) {
    if (count < 0) return;
    table_rows.resize(static_cast<size_t>(count), make_empty_row());
    rebind_all_rows();
}

// The column is not checked here but passed to the row, and whatever comes back empty is replaced
// by the missing text.
std::string Table::getString(int row, int column) const {
    if (!check_row_index(row, "getString")) return missing_string;
    std::string text = table_rows[static_cast<size_t>(row)].getString(column);
    return text.empty() ? missing_string : text;
}

}  // namespace ostrel
