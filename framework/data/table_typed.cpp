/*
 * Gives typed access to a table by cell, column, row, dictionary or summary, with macros producing
 * the same methods for several types. Columns, rows and dictionaries are built by calling the
 * single-cell getters in a loop, so missing cells are replaced there by the same rule. Getters by
 * title look the column up once and go on by position; an unknown title silently gives a missing
 * value for one cell, but a warning and an empty result for a column, dictionary or summary. In
 * dictionaries a repeated key keeps the value of its last row.
 */
#include <algorithm>

#include "framework/console/console.h"
#include "framework/data/number_text.h"
#include "framework/data/table.h"

namespace ostrel {
namespace {

using TextCounts = std::unordered_map<std::string, int>;
using RowsByText = std::unordered_map<std::string, TableRow*>;

// Column extraction shared by the typed column getters.
template <typename T, typename Get>
std::vector<T> column_values(const Table& table, Get get) {
    // Calls `get` once per row, in row order, so entry r of the result belongs to row r. Missing
    // cells are not skipped; they hold their place with the missing value, which keeps columns of
    // the same table aligned with each other. The column number is captured in the caller's
    // lambda, which lets one template serve every type.
    std::vector<T> values;
    values.reserve(static_cast<size_t>(table.getRowCount()));
    for (int r = 0; r < table.getRowCount(); ++r) values.push_back(get(r));
    return values;
}

}  // namespace

// ---- cells ----
// A bad row, an empty cell or a cell equal to the missing text reads as the type's missing value;
// a title that no column bears too, silently.
#define OSTREL_TABLE_TYPED_GET(NAME, TYPE, MISSING)                   \
    TYPE Table::NAME(int row, int column) const {                     \
        if (!check_row_index(row, #NAME)) return MISSING;             \
        const TableRow& cells = table_rows[static_cast<size_t>(row)]; \
        const std::string text = cells.getString(column);             \
        if (text.empty() || text == missing_string) return MISSING;   \
        return cells.NAME(column);                                    \
    }                                                                 \
    TYPE Table::NAME(int row, const std::string& title) const {       \
        const int column = getColumnIndex(title);                     \
        return column < 0 ? MISSING : NAME(row, column);              \
    }

// The text is examined before any conversion, which the row's method of the same name then does.
// With "NA" as the missing text and -1 as the missing int, the cells "" and "NA" both read as -1.
// Other text goes to the row, whatever it holds. The missing value is a member read at each call,
// so changing it affects later reads without touching the cells. In the overload by title the
// column is looked up first, so an unknown title returns before the row is checked.
OSTREL_TABLE_TYPED_GET(getInt, int, missing_int)
OSTREL_TABLE_TYPED_GET(getLong, int64_t, missing_long)
OSTREL_TABLE_TYPED_GET(getFloat, float, missing_float)
OSTREL_TABLE_TYPED_GET(getDouble, double, missing_double)
#undef OSTREL_TABLE_TYPED_GET

std::string Table::getString(int row, const std::string& title) const {
    // Written out by hand because text needs no conversion and its missing value is the missing
    // text itself. The row is left to the overload by position.
    const int column = getColumnIndex(title);
    return column < 0 ? missing_string : getString(row, column);
}

// Setters check the row here and leave the column (position or title) to the row.
#define OSTREL_TABLE_TYPED_SET(NAME, TYPE)                                                         \
    void Table::NAME(int row, int column, TYPE value) {                                            \
        if (check_row_index(row, #NAME)) table_rows[static_cast<size_t>(row)].NAME(column, value); \
    }                                                                                              \
    void Table::NAME(int row, const std::string& title, TYPE value) {                              \
        if (check_row_index(row, #NAME)) table_rows[static_cast<size_t>(row)].NAME(title, value);  \
    }

// A bad row index leaves the table unchanged; no row is added to make room. The value is written
// to the row in place, and since the getters above go back to the row's text on each call, there
// is no stored number to refresh after a set.
OSTREL_TABLE_TYPED_SET(setInt, int)
OSTREL_TABLE_TYPED_SET(setLong, int64_t)
OSTREL_TABLE_TYPED_SET(setFloat, float)
OSTREL_TABLE_TYPED_SET(setDouble, double)
OSTREL_TABLE_TYPED_SET(setString, const std::string&)
#undef OSTREL_TABLE_TYPED_SET

// ---- columns and rows ----

#define OSTREL_TABLE_COLUMN(NAME, GET, TYPE)                                      \
    std::vector<TYPE> Table::NAME(int column) const {                             \
        return column_values<TYPE>(*this, [&](int r) { return GET(r, column); }); \
    }                                                                             \
    std::vector<TYPE> Table::NAME(const std::string& title) const {               \
        const int column = getColumnIndex(title);                                 \
        if (column < 0) {                                                         \
            warning("'" #NAME "' :: column '", title, "' not found");             \
            return {};                                                            \
        }                                                                         \
        return NAME(column);                                                      \
    }

OSTREL_TABLE_COLUMN(getIntColumn, getInt, int)
OSTREL_TABLE_COLUMN(getLongColumn, getLong, int64_t)
OSTREL_TABLE_COLUMN(getFloatColumn, getFloat, float)
OSTREL_TABLE_COLUMN(getDoubleColumn, getDouble, double)
OSTREL_TABLE_COLUMN(getStringColumn, getString, std::string)
#undef OSTREL_TABLE_COLUMN

#define OSTREL_TABLE_ROW(NAME, GET, TYPE)                              \
    std::vector<TYPE> Table::NAME(int row) const {                     \
        if (!check_row_index(row, #NAME)) return {};                   \
        std::vector<TYPE> values;                                      \
        const int count = table_rows[static_cast<size_t>(row)].size(); \
        values.reserve(static_cast<size_t>(count));                    \
        for (int c = 0; c < count; ++c) values.push_back(GET(row, c)); \
        return values;                                                 \
    }

OSTREL_TABLE_ROW(getIntRow, getInt, int)
OSTREL_TABLE_ROW(getLongRow, getLong, int64_t)
OSTREL_TABLE_ROW(getFloatRow, getFloat, float)
OSTREL_TABLE_ROW(getDoubleRow, getDouble, double)
OSTREL_TABLE_ROW(getStringRow, getString, std::string)
#undef OSTREL_TABLE_ROW

// ---- dictionaries ----

#define OSTREL_TABLE_DICT(NAME, GET, TYPE)                                                                        \
    std::unordered_map<std::string, TYPE> Table::NAME(int keyColumn, int valueColumn) const {                     \
        std::unordered_map<std::string, TYPE> dict;                                                               \
        for (int r = 0; r < getRowCount(); ++r) {                                                                 \
            TYPE value = GET(r, valueColumn); /* the value is read before the key */                              \
            dict[getString(r, keyColumn)] = std::move(value);                                                     \
        }                                                                                                         \
        return dict;                                                                                              \
    }                                                                                                             \
    std::unordered_map<std::string, TYPE> Table::NAME(const std::string& keyTitle, const std::string& valueTitle) \
        const {                                                                                                   \
        const int key = getColumnIndex(keyTitle);                                                                 \
        const int value = getColumnIndex(valueTitle);                                                             \
        if (key < 0 || value < 0) {                                                                               \
            warning("'" #NAME "' :: column not found");                                                           \
            return {};                                                                                            \
        }                                                                                                         \
        return NAME(key, value);                                                                                  \
    }

OSTREL_TABLE_DICT(getIntDict, getInt, int)
OSTREL_TABLE_DICT(getFloatDict, getFloat, float)
OSTREL_TABLE_DICT(getStringDict, getString, std::string)
#undef OSTREL_TABLE_DICT

// ---- summaries ----

std::vector<std::string> Table::getUnique(int column) const {
    // Distinct texts in order of first appearance: b, a, b gives b, a. The vector keeps that
    // order, which the hash map cannot; the map only answers whether a text was met before, and
    // its bool value is not read.
    std::vector<std::string> unique;
    std::unordered_map<std::string, bool> seen;
    for (int r = 0; r < getRowCount(); ++r) {
        std::string text = getString(r, column);
        // `emplace` gets the text as an lvalue and copies it into the map, so it can still be
        // moved into the result afterwards. Its `second` is false for a repeated text.
        if (seen.emplace(text, true).second) unique.push_back(std::move(text));
    }
    return unique;
}

// A new key starts at zero, so its first row makes it 1: a, b, a gives a = 2 and b = 1. Every row
// is counted, missing cells included, so the counts add up to the number of rows.
std::unordered_map<std::string, int> Table::getTally(int column) const {
    std::unordered_map<std::string, int> tally;
    for (int r = 0; r < getRowCount(); ++r) ++tally[getString(r, column)];
    return tally;
}

// Maps each distinct text to its rank from 0 in sorted order. Starting from `getUnique` leaves no
// duplicates, so the ranks have no gaps. The order is that of text, not of numbers: "10", "9" and
// "2" get the ranks 0, 2 and 1.
std::unordered_map<std::string, int> Table::getOrder(int column) const {
    std::vector<std::string> unique = getUnique(column);
    std::sort(unique.begin(), unique.end());  // std::string compares bytes as unsigned values
    std::unordered_map<std::string, int> order;
    for (size_t i = 0; i < unique.size(); ++i) order[unique[i]] = static_cast<int>(i);
    return order;
}

// The pointers lead into `table_rows` itself, so changes made through them change the table. They
// hold only as long as the rows stay where they are: clearing the table, reading into it again,
// destroying it or growing the vector beyond its capacity leaves them dangling. When several rows
// share a key, the last one wins.
std::unordered_map<std::string, TableRow*> Table::getRowMap(int column) {
    std::unordered_map<std::string, TableRow*> map;
    for (TableRow& row : table_rows) map[row.getString(column)] = &row;
    return map;
}

// CONST is a parameter because `getRowMap` hands out rows that can be changed and so is not a
// const method; it passes an empty argument. The empty result for an unknown title looks the same
// as that of a table without rows, and only the warning tells them apart.
#define OSTREL_TABLE_SUMMARY_BY_TITLE(NAME, RESULT, CONST)            \
    RESULT Table::NAME(const std::string& title) CONST {              \
        const int column = getColumnIndex(title);                     \
        if (column < 0) {                                             \
            warning("'" #NAME "' :: column '", title, "' not found"); \
            return {};                                                \
        }                                                             \
        return NAME(column);                                          \
    }

// The map types go in under their aliases because the preprocessor would split
// `std::unordered_map<std::string, int>` at its comma into two macro arguments.
OSTREL_TABLE_SUMMARY_BY_TITLE(getUnique, std::vector<std::string>, const)
OSTREL_TABLE_SUMMARY_BY_TITLE(getTally, TextCounts, const)
OSTREL_TABLE_SUMMARY_BY_TITLE(getOrder, TextCounts, const)
OSTREL_TABLE_SUMMARY_BY_TITLE(getRowMap, RowsByText, )
#undef OSTREL_TABLE_SUMMARY_BY_TITLE

}  // namespace ostrel
