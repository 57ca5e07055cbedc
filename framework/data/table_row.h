// One row of a Table: text cells plus a pointer to the owning table's column titles, with typed
// access by position or by title. Conversions never depend on the table's column types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class TableRow {
public:
    std::vector<std::string> cells;
    // The owning table's titles (not owned); null for a row that belongs to no table.
    const std::vector<std::string>* column_titles = nullptr;

    TableRow() = default;
    // `count` empty cells; a negative count gives none.
    TableRow(const std::vector<std::string>* titles, int count);

    void set_column_titles(const std::vector<std::string>* titles) { column_titles = titles; }
    int size() const { return static_cast<int>(cells.size()); }
    // Appends empty cells or drops cells at the end; a negative count empties the row.
    void resize(int count);
    // First title equal to `title`, -1 when there is none (or no title list).
    int column_index(const std::string& title) const;
    // True for a valid position; otherwise logs the column-index warning under `operation`.
    bool check_index(int index, const char* operation) const;

    int getInt(int column) const;
    int getInt(const std::string& title) const;
    int64_t getLong(int column) const;
    int64_t getLong(const std::string& title) const;
    float getFloat(int column) const;
    float getFloat(const std::string& title) const;
    double getDouble(int column) const;
    double getDouble(const std::string& title) const;
    std::string getString(int column) const;
    std::string getString(const std::string& title) const;

    void setInt(int column, int value);
    void setInt(const std::string& title, int value);
    void setLong(int column, int64_t value);
    void setLong(const std::string& title, int64_t value);
    void setFloat(int column, float value);
    void setFloat(const std::string& title, float value);
    void setDouble(int column, double value);
    void setDouble(const std::string& title, double value);
    void setString(int column, const std::string& value);
    void setString(const std::string& title, const std::string& value);

private:
    // Position of `title` for `operation`, logging the title warning when it is missing.
    int find_title(const std::string& title, const char* operation) const;
    // The cell text at a checked position, or null after the column-index warning.
    const std::string* cell_for(int column, const char* operation) const;
    void store(int column, std::string text, const char* operation);
    void store(const std::string& title, std::string text, const char* operation);
};

}  // namespace ostrel
