// A table of text cells in titled, typed columns, read from and written to CSV or TSV text.
// Cells are always stored as text; the column type codes are descriptive only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/data/table_row.h"

namespace ostrel {

class Table {
public:
    static constexpr int STRING = 0;
    static constexpr int INT = 1;
    static constexpr int LONG = 2;
    static constexpr int FLOAT = 3;
    static constexpr int DOUBLE = 4;

    // --- model, columns and rows (table.cpp) ---
    Table() = default;
    Table(const std::string& text, const std::string& options);
    Table(const Table& other);
    Table(Table&& other) noexcept;
    Table& operator=(const Table& other);
    Table& operator=(Table&& other) noexcept;
    ~Table() = default;

    int getColumnCount() const { return static_cast<int>(column_titles.size()); }
    std::string getColumnTitle(int column) const;
    std::vector<std::string> getColumnTitles() const { return column_titles; }
    bool hasColumnTitles() const { return has_titles; }
    int getColumnIndex(const std::string& title) const;
    int getColumnType(int column) const;
    int getColumnType(const std::string& title) const;
    std::vector<int> getColumnTypes() const { return column_types; }

    void addColumn(const std::string& title = std::string(), int type = STRING);
    int checkColumnIndex(const std::string& title);
    void insertColumn(int index, const std::string& title = std::string(), int type = STRING);
    void removeColumn(int index);
    void removeColumn(const std::string& title);
    void setColumnCount(int count);
    void setColumnTitle(int column, const std::string& title);
    void setColumnTitles(const std::vector<std::string>& titles);
    void setColumnType(int column, int type);
    void setColumnType(int column, const std::string& typeName);
    void setColumnType(const std::string& title, int type);
    void setColumnType(const std::string& title, const std::string& typeName);
    void setColumnTypes(const std::vector<int>& types);
    void setColumnTypes(const Table& dictionary);
    void setTableType(const std::string& typeName);

    int getRowCount() const { return static_cast<int>(table_rows.size()); }
    int lastRowIndex() const { return getRowCount() - 1; }
    // A bad index gives an empty row after a warning; the mutable one is emptied on every such
    // call, so nothing written into it reaches a later caller.
    TableRow& getRow(int index);
    const TableRow& getRow(int index) const;
    std::vector<TableRow>& rows() { return table_rows; }
    const std::vector<TableRow>& rows() const { return table_rows; }
    std::vector<TableRow*> rows(const std::vector<int>& indices);

    TableRow& addRow();
    TableRow& addRow(const std::vector<std::string>& values);
    TableRow& addRow(const TableRow& row);
    void addRows(const Table& other);
    void insertRow(int index, const std::vector<std::string>& values);
    void removeRow(int index);
    void clearRows() { table_rows.clear(); }
    TableRow& setRow(int index, const std::vector<std::string>& values);
    TableRow& setRow(int index, const TableRow& row);
    void setRowCount(int count);

    void setMissingInt(int value) { missing_int = value; }
    void setMissingLong(int64_t value) { missing_long = value; }
    void setMissingFloat(float value) { missing_float = value; }
    void setMissingDouble(double value) { missing_double = value; }
    void setMissingString(const std::string& value) { missing_string = value; }

    // The cell's text; an empty cell or a bad row gives the missing text.
    std::string getString(int row, int column) const;

    // --- delimited text (table_text.cpp) ---
    bool parse(const std::string& text, const std::string& options);
    // `parse` of the file at `path` (already resolved), read in pieces of `piece` bytes rather than
    // as one string; false when the file cannot be read or is empty.
    bool parse_file(const std::string& path, const std::string& options, size_t piece = TEXT_PIECE);
    std::string to_csv_string(const std::string& options) const;
    // Writes the text of `to_csv_string` in pieces of about `piece` bytes, never as one string.
    bool save(const std::string& path, const std::string& options, size_t piece = TEXT_PIECE) const;
    // Files are read and written through a buffer of this size: big enough that the calls into
    // the C library cost nothing, small enough to stay in cache and in the allocator's reused
    // memory (a whole 100 MB text came from fresh pages on every call).
    static constexpr size_t TEXT_PIECE = 256 * 1024;
    static Table* typedParse(const std::string& text, const std::string& options);
    static std::string extensionOptions(bool flag, const std::string& path, const std::string& options);
    static int type_from_string(const std::string& name);
    void print() const;
    Table copy() const { return *this; }
    std::vector<std::string> removeTitleRow();
    void parseInto(const std::string& text);
    bool options_has(const std::string& options, const std::string& word) const;
    char detect_delimiter(const std::string& first, const std::string& second) const;

    // --- typed extraction (table_typed.cpp) ---
    int getInt(int row, int column) const;
    int getInt(int row, const std::string& title) const;
    int64_t getLong(int row, int column) const;
    int64_t getLong(int row, const std::string& title) const;
    float getFloat(int row, int column) const;
    float getFloat(int row, const std::string& title) const;
    double getDouble(int row, int column) const;
    double getDouble(int row, const std::string& title) const;
    std::string getString(int row, const std::string& title) const;

    void setInt(int row, int column, int value);
    void setInt(int row, const std::string& title, int value);
    void setLong(int row, int column, int64_t value);
    void setLong(int row, const std::string& title, int64_t value);
    void setFloat(int row, int column, float value);
    void setFloat(int row, const std::string& title, float value);
    void setDouble(int row, int column, double value);
    void setDouble(int row, const std::string& title, double value);
    void setString(int row, int column, const std::string& value);
    void setString(int row, const std::string& title, const std::string& value);

    std::vector<int> getIntColumn(int column) const;
    std::vector<int> getIntColumn(const std::string& title) const;
    std::vector<int64_t> getLongColumn(int column) const;
    std::vector<int64_t> getLongColumn(const std::string& title) const;
    std::vector<float> getFloatColumn(int column) const;
    std::vector<float> getFloatColumn(const std::string& title) const;
    std::vector<double> getDoubleColumn(int column) const;
    std::vector<double> getDoubleColumn(const std::string& title) const;
    std::vector<std::string> getStringColumn(int column) const;
    std::vector<std::string> getStringColumn(const std::string& title) const;
    std::vector<int> getIntList(int column) const { return getIntColumn(column); }
    std::vector<int> getIntList(const std::string& title) const { return getIntColumn(title); }
    std::vector<float> getFloatList(int column) const { return getFloatColumn(column); }
    std::vector<float> getFloatList(const std::string& title) const { return getFloatColumn(title); }
    std::vector<std::string> getStringList(int column) const { return getStringColumn(column); }
    std::vector<std::string> getStringList(const std::string& title) const { return getStringColumn(title); }

    std::vector<int> getIntRow(int row) const;
    std::vector<int64_t> getLongRow(int row) const;
    std::vector<float> getFloatRow(int row) const;
    std::vector<double> getDoubleRow(int row) const;
    std::vector<std::string> getStringRow(int row) const;

    std::unordered_map<std::string, int> getIntDict(int keyColumn, int valueColumn) const;
    std::unordered_map<std::string, int> getIntDict(const std::string& keyTitle, const std::string& valueTitle) const;
    std::unordered_map<std::string, float> getFloatDict(int keyColumn, int valueColumn) const;
    std::unordered_map<std::string, float> getFloatDict(const std::string& keyTitle,
                                                        const std::string& valueTitle) const;
    std::unordered_map<std::string, std::string> getStringDict(int keyColumn, int valueColumn) const;
    std::unordered_map<std::string, std::string> getStringDict(const std::string& keyTitle,
                                                               const std::string& valueTitle) const;

    std::vector<std::string> getUnique(int column) const;
    std::vector<std::string> getUnique(const std::string& title) const;
    std::unordered_map<std::string, int> getTally(int column) const;
    std::unordered_map<std::string, int> getTally(const std::string& title) const;
    std::unordered_map<std::string, int> getOrder(int column) const;
    std::unordered_map<std::string, int> getOrder(const std::string& title) const;
    std::unordered_map<std::string, TableRow*> getRowMap(int column);
    std::unordered_map<std::string, TableRow*> getRowMap(const std::string& title);

    // --- queries and clean-up (table_query.cpp) ---
    int findRowIndex(const std::string& value, int column) const;
    int findRowIndex(const std::string& value, const std::string& title) const;
    std::vector<int> findRowIndices(const std::string& value, int column) const;
    std::vector<int> findRowIndices(const std::string& value, const std::string& title) const;
    TableRow* findRow(const std::string& value, int column);
    TableRow* findRow(const std::string& value, const std::string& title);
    std::vector<TableRow*> findRows(const std::string& value, int column);
    std::vector<TableRow*> findRows(const std::string& value, const std::string& title);
    std::vector<TableRow*> findRowIterator(const std::string& value, int column) { return findRows(value, column); }
    std::vector<TableRow*> findRowIterator(const std::string& value, const std::string& title) {
        return findRows(value, title);
    }

    int matchRowIndex(const std::string& pattern, int column) const;
    int matchRowIndex(const std::string& pattern, const std::string& title) const;
    std::vector<int> matchRowIndices(const std::string& pattern, int column) const;
    std::vector<int> matchRowIndices(const std::string& pattern, const std::string& title) const;
    TableRow* matchRow(const std::string& pattern, int column);
    TableRow* matchRow(const std::string& pattern, const std::string& title);
    std::vector<TableRow*> matchRows(const std::string& pattern, int column);
    std::vector<TableRow*> matchRows(const std::string& pattern, const std::string& title);
    std::vector<TableRow*> matchRowIterator(const std::string& pattern, int column) {
        return matchRows(pattern, column);
    }
    std::vector<TableRow*> matchRowIterator(const std::string& pattern, const std::string& title) {
        return matchRows(pattern, title);
    }

    void sort(int column);
    void sort(const std::string& title);
    void sortReverse(int column);
    void sortReverse(const std::string& title);
    void trim();
    void trim(int column);
    void trim(const std::string& title);
    void removeTokens(const std::string& tokens);
    void removeTokens(const std::string& tokens, int column);
    void removeTokens(const std::string& tokens, const std::string& title);
    void replace(const std::string& search, const std::string& replacement);
    void replace(const std::string& search, const std::string& replacement, int column);
    void replace(const std::string& search, const std::string& replacement, const std::string& title);
    void replaceAll(const std::string& pattern, const std::string& replacement);
    void replaceAll(const std::string& pattern, const std::string& replacement, int column);
    void replaceAll(const std::string& pattern, const std::string& replacement, const std::string& title);

private:
    TableRow make_empty_row() const { return TableRow(&column_titles, getColumnCount()); }
    // Empties the table for text about to be read; `add_record` then takes its records in order:
    // the first fixes the columns (as titles with `header`), rows take its width.
    void clear_for_reading();
    void add_record(std::vector<std::string>&& record, bool header);
    // The table as delimited text appended to `out`, with `after_record` called after each line.
    void write_records(std::string& out, const std::string& options, const std::function<void()>& after_record) const;
    void rebind_all_rows();
    bool check_row_index(int index, const char* operation) const;
    bool check_col_index(int index, const char* operation) const;
    // Shared body of sort and sortReverse.
    void sort_rows(int column, bool descending);
    // A title's column for the clean-up operations, warning under `operation` when it is missing.
    int column_or_warn(const std::string& title, const char* operation) const;

    std::vector<std::string> column_titles;
    std::vector<int> column_types;
    std::vector<TableRow> table_rows;
    bool has_titles = false;
    int missing_int = 0;
    int64_t missing_long = 0;
    float missing_float = 0.0f;
    double missing_double = 0.0;
    std::string missing_string;
};

// Reads a CSV or TSV file into a new table the caller owns; null when the file is missing or empty.
Table* loadTable(const std::string& path, const std::string& options = std::string());
// Writes a table as CSV or TSV text, creating missing folders.
void saveTable(const Table* table, const std::string& path, const std::string& options = std::string());

}  // namespace ostrel
