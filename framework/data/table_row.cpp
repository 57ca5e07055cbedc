/*
 * Implements typed reading and writing of a row whose cells are all stored as text. Title access
 * first finds the position in the shared title list and then takes the positional path, which
 * checks it against this row's own cell count. Getters convert the text when called and setters
 * convert the value to text before storing. The public method's name travels down with each call
 * so that a warning can say which operation failed.
 */
#include "framework/data/table_row.h"

#include <utility>

#include "framework/console/console.h"
#include "framework/data/number_text.h"

namespace ostrel {

TableRow::TableRow(const std::vector<std::string>* titles, int count)
    : cells(count > 0 ? static_cast<size_t>(count) : 0), column_titles(titles) {}

// Without the test for a positive count, a negative one would become a huge unsigned size.
void TableRow::resize(int count) { cells.resize(count > 0 ? static_cast<size_t>(count) : 0); }

int TableRow::column_index(const std::string& title) const {
    if (column_titles == nullptr) return -1;
    for (size_t i = 0; i < column_titles->size(); ++i) {
        // The position comes from the title list, not from the cells, so it can lie beyond a
        // shorter row. With 3 titles and 2 cells, the third title gives 2, which check_index then
        // rejects.
        if ((*column_titles)[i] == title) return static_cast<int>(i);
    }
    return -1;
}

bool TableRow::check_index(int index, const char* operation) const {
    if (index >= 0 && index < size()) return true;
    warning("TableRow::", operation, "() column index ", index, " out of range (size=", size(), ")");
    return false;
}

int TableRow::find_title(const std::string& title, const char* operation) const {
    const int column = column_index(title);
    if (column < 0) warning("TableRow::", operation, "() column '", title, "' not found");
    return column;
}

const std::string* TableRow::cell_for(int column, const char* operation) const {
    // The pointer leads into `cells` and holds only until that vector is resized; returning it
    // spares the numeric getters a copy of the text.
    return check_index(column, operation) ? &cells[static_cast<size_t>(column)] : nullptr;
}

void TableRow::store(int column, std::string text, const char* operation) {
    // On a bad position the text is dropped and the row stays unchanged.
    if (check_index(column, operation)) cells[static_cast<size_t>(column)] = std::move(text);
}

void TableRow::store(const std::string& title, std::string text, const char* operation) {
    const int column = find_title(title, operation);
    // A missing title ends here with its own warning, so the failure is not reported a second time
    // as a bad index.
    if (column >= 0) store(column, std::move(text), operation);
}

// Getters: a missing position reads as 0 or ""; a cell without a number reads as 0.
int TableRow::getInt(int column) const {
    const std::string* cell = cell_for(column, "getInt");
    // The stored text is left as it was, so the same cell can be read as several types.
    return cell ? number_text::read_int(*cell) : 0;
}
int TableRow::getInt(const std::string& title) const {
    const int column = find_title(title, "getInt");
    return column < 0 ? 0 : getInt(column);
}
int64_t TableRow::getLong(int column) const {
    const std::string* cell = cell_for(column, "getLong");
    return cell ? number_text::read_long(*cell) : 0;
}
int64_t TableRow::getLong(const std::string& title) const {
    const int column = find_title(title, "getLong");
    return column < 0 ? 0 : getLong(column);
}
float TableRow::getFloat(int column) const {
    const std::string* cell = cell_for(column, "getFloat");
    return cell ? number_text::read_float(*cell) : 0.0f;
}
float TableRow::getFloat(const std::string& title) const {
    const int column = find_title(title, "getFloat");
    return column < 0 ? 0.0f : getFloat(column);
}
double TableRow::getDouble(int column) const {
    const std::string* cell = cell_for(column, "getDouble");
    return cell ? number_text::read_double(*cell) : 0.0;
}
double TableRow::getDouble(const std::string& title) const {
    const int column = find_title(title, "getDouble");
    return column < 0 ? 0.0 : getDouble(column);
}
std::string TableRow::getString(int column) const {
    const std::string* cell = cell_for(column, "getString");
    // "" is returned for an empty cell and for a missing one alike; check_index tells them apart.
    return cell ? *cell : std::string();
}
std::string TableRow::getString(const std::string& title) const {
    const int column = find_title(title, "getString");
    return column < 0 ? std::string() : getString(column);
}

// Integers are stored in plain decimal form, so -42 becomes "-42".
void TableRow::setInt(int column, int value) { store(column, std::to_string(value), "setInt"); }
void TableRow::setInt(const std::string& title, int value) { store(title, std::to_string(value), "setInt"); }
void TableRow::setLong(int column, int64_t value) { store(column, std::to_string(value), "setLong"); }
void TableRow::setLong(const std::string& title, int64_t value) { store(title, std::to_string(value), "setLong"); }
void TableRow::setFloat(int column, float value) { store(column, number_text::write_float(value), "setFloat"); }
void TableRow::setFloat(const std::string& title, float value) {
    store(title, number_text::write_float(value), "setFloat");
}
void TableRow::setDouble(int column, double value) { store(column, number_text::write_double(value), "setDouble"); }
void TableRow::setDouble(const std::string& title, double value) {
    store(title, number_text::write_double(value), "setDouble");
}
// `value` is copied into the by-value parameter of `store` before the cell is overwritten, so it
// may refer to a cell of this same row.
void TableRow::setString(int column, const std::string& value) { store(column, value, "setString"); }
void TableRow::setString(const std::string& title, const std::string& value) { store(title, value, "setString"); }

}  // namespace ostrel
