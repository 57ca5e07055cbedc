/*
 * Converts a table to and from comma- or tab-separated text, held in memory or read from and
 * written to a file in pieces. Both readers clear the table, then pass records one by one to
 * `add_record`, where the first record fixes the number of columns for the rest. Both writers
 * share `write_records`, which reports after each record so that a file writer can pass its buffer
 * on. A string of option words picks the delimiter and the header in both directions. The free
 * functions at the end resolve paths and report failures.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "framework/console/console.h"
#include "framework/data/data_files.h"
#include "framework/data/delimited_text.h"
#include "framework/data/number_text.h"
#include "framework/data/table.h"

namespace ostrel {

Table::Table(const std::string& text, const std::string& options) { parse(text, options); }

// Matches whole words bounded by a space, a comma or an end of the string. A failed hit moves the
// search on by one character: for "tsv" in "tsvx tsv", the hit at 0 fails on the 'x' and the one
// at 5 succeeds.
bool Table::options_has(const std::string& options, const std::string& word) const {
    if (word.empty()) return false;
    auto is_boundary = [](char c) { return c == ' ' || c == ','; };
    for (size_t at = options.find(word); at != std::string::npos; at = options.find(word, at + 1)) {
        const size_t after = at + word.size();
        const bool starts = at == 0 || is_boundary(options[at - 1]);
        const bool ends = after == options.size() || is_boundary(options[after]);
        if (starts && ends) return true;
    }
    return false;
}

// The second argument is not used. Without the word "tsv" the answer is a comma, even when no
// format is named.
char Table::detect_delimiter(const std::string& first, const std::string&) const {
    return options_has(first, "tsv") ? '\t' : ',';
}

// `column_types` has to be emptied along with the rows, since `add_record` knows the first record
// by its being empty.
void Table::clear_for_reading() {
    column_titles.clear();
    column_types.clear();
    table_rows.clear();
    has_titles = false;
}

void Table::add_record(std::vector<std::string>&& record, bool header) {
    if (column_types.empty()) {  // the first record: it has at least one field
        column_types.assign(record.size(), STRING);
        if (header) {
            column_titles = std::move(record);
            has_titles = true;
            return;
        }
        // Without a header the titles are empty strings, one per column, because the length of
        // this list is the row width used below.
        column_titles.assign(record.size(), std::string());
    }
    // Each row is cut or padded to the table's width: with three columns, a record of two gains an
    // empty cell and one of five loses its last two.
    TableRow row;
    row.cells = std::move(record);
    row.cells.resize(column_titles.size());
    row.set_column_titles(&column_titles);
    table_rows.push_back(std::move(row));
}

// True means only that the text was not empty; it does not tell how many records were found.
bool Table::parse(const std::string& text, const std::string& options) {
    clear_for_reading();
    if (text.empty()) return false;
    const bool header = options_has(options, "header");
    // One more than the line ends, for a last line without one: "a\nb" reserves two rows.
    table_rows.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    const delimited_text::RecordSink sink = [&](delimited_text::Record&& record) {
        add_record(std::move(record), header);
    };
    if (detect_delimiter(options, "") == '\t') {
        delimited_text::read_tsv(text, sink);
    } else {
        delimited_text::read_csv(text, sink);
    }
    return true;
}

// Reads like `parse`, but piece by piece, so a failed read can leave the rows that came before the
// failure in the table.
bool Table::parse_file(const std::string& path, const std::string& options, size_t piece) {
    clear_for_reading();
    const bool header = options_has(options, "header");
    const bool tsv = detect_delimiter(options, "") == '\t';
    const delimited_text::RecordSink sink = [&](delimited_text::Record&& record) {
        add_record(std::move(record), header);
    };
    // With an error code a failed size query does not throw; it only skips the reservation below.
    std::error_code ec;
    const uintmax_t file_size = std::filesystem::file_size(path, ec);
    size_t bytes = 0;
    const bool read = data_read_file_in_pieces(
        path, piece,
        [&](std::string_view text, bool last) {
            // The rows the whole file holds, judged by the line ends of its first piece: one allocation for
            // the row list, as `parse` makes from the whole text (up to a bound: the guess may be far off).
            if (table_rows.capacity() == 0 && !ec && !text.empty()) {
                // A first piece of 1000 bytes with 10 line ends, from a file of 50000 bytes, gives
                // 500 rows and reserves 501.
                const double lines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
                const double rows = lines * static_cast<double>(file_size) / static_cast<double>(text.size());
                // The bound is applied while the number is still a double, so the cast cannot
                // overflow. A larger table simply grows as rows arrive.
                table_rows.reserve(static_cast<size_t>(std::min(rows, 4194304.0)) + 1);
            }
            return tsv ? delimited_text::read_tsv(text, sink, last) : delimited_text::read_csv(text, sink, last);
        },
        bytes);
    // An empty file counts as a failure, just as empty text does in `parse`.
    return read && bytes > 0;
}

// Appends to `out` and calls `after_record` once for each record written. Titles need both the
// "header" option and a table that has them, so asking for a header on an untitled table writes
// rows alone.
void Table::write_records(std::string& out, const std::string& options,
                          const std::function<void()>& after_record) const {
    const char separator = detect_delimiter(options, "");
    if (options_has(options, "header") && has_titles) {
        delimited_text::write_record(out, column_titles, separator);
        after_record();
    }
    for (const TableRow& row : table_rows) {
        delimited_text::write_record(out, row.cells, separator);
        after_record();
    }
}

std::string Table::to_csv_string(const std::string& options) const {
    // One allocation for the usual case: every byte once plus a separator or line end per cell.
    size_t size = 0;
    for (const TableRow& row : table_rows) {
        for (const std::string& cell : row.cells) size += cell.size() + 1;
    }
    std::string out;
    // The sum leaves out the titles, so some slack is added: 1600 counted bytes reserve 1764. The
    // string still grows if that is too little.
    out.reserve(size + size / 16 + 64);
    write_records(out, options, [] {});
    return out;
}

// Offers the buffer to the file after each record instead of building the whole text first, as
// `to_csv_string` does. The result is whatever `finish` reports.
bool Table::save(const std::string& path, const std::string& options, size_t piece) const {
    DataFileWriter file(data_save_path(path), piece);
    write_records(file.buffer(), options, [&file] { file.pass_on(); });
    return file.finish();
}

// Parses the text, then gives each column a type from its cells, leaving the cells as they are.
// Int is preferred over float, and float over string. Empty cells do not count, so a column with
// rows but only empty cells becomes INT, while a table without rows keeps STRING. The caller owns
// the returned table.
Table* Table::typedParse(const std::string& text, const std::string& options) {
    auto table = std::make_unique<Table>();
    table->parse(text, options);
    for (int c = 0; c < table->getColumnCount(); ++c) {
        int type = STRING;
        if (table->getRowCount() > 0) {
            bool all_int = true;
            bool all_float = true;
            for (const TableRow& row : table->table_rows) {
                const std::string& cell = row.cells[static_cast<size_t>(c)];
                if (cell.empty()) continue;
                if (all_int && !number_text::is_whole_int(cell)) all_int = false;
                if (all_float && !number_text::is_whole_float(cell)) all_float = false;
                // Neither flag can become true again, so the remaining cells cannot change the
                // type.
                if (!all_int && !all_float) break;
            }
            type = all_int ? INT : (all_float ? FLOAT : STRING);
        }
        table->column_types[static_cast<size_t>(c)] = type;
    }
    return table.release();
}

// Adds a format word taken from the file extension, unless the options already contain "csv" or
// "tsv" anywhere. "data.TXT" with "header" gives "header tsv"; an unknown extension leaves the
// options unchanged.
std::string Table::extensionOptions(bool, const std::string& path, const std::string& options) {
    if (options.find("csv") != std::string::npos || options.find("tsv") != std::string::npos) return options;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return options;
    const std::string extension = number_text::lower_ascii(path.substr(dot + 1));
    std::string word;
    if (extension == "csv") word = "csv";
    if (extension == "tsv" || extension == "txt") word = "tsv";
    if (word.empty()) return options;
    return options.empty() ? word : options + " " + word;
}

// Case does not matter, and an unknown name falls back to STRING.
int Table::type_from_string(const std::string& name) {
    const std::string lower = number_text::lower_ascii(name);
    if (lower == "int" || lower == "integer") return INT;
    if (lower == "long") return LONG;
    if (lower == "float") return FLOAT;
    if (lower == "double") return DOUBLE;
    return STRING;
}

void Table::print() const {
    std::vector<size_t> widths(column_titles.size(), 0);
    for (size_t c = 0; c < widths.size(); ++c) {
        if (has_titles) widths[c] = column_titles[c].size();
        for (const TableRow& row : table_rows) {
            if (c < row.cells.size()) widths[c] = std::max(widths[c], row.cells[c].size());
        }
    }
    // Each column takes its width plus a space on both sides: widths 3 and 1 give "+-----+---+".
    std::string rule = "+";
    for (size_t width : widths) rule += std::string(width + 2, '-') + "+";
    auto line = [&](const std::vector<std::string>& texts) {
        std::string out = "|";
        for (size_t c = 0; c < widths.size(); ++c) {
            const std::string text = c < texts.size() ? texts[c] : std::string();
            // The minimum keeps the unsigned subtraction from wrapping round.
            out += " " + text + std::string(widths[c] - std::min(widths[c], text.size()), ' ') + " |";
        }
        console(out);
    };
    console(rule);
    if (has_titles) {
        line(column_titles);
        console(rule);
    }
    for (const TableRow& row : table_rows) line(row.cells);
    console(rule);
}

std::vector<std::string> Table::removeTitleRow() {
    std::vector<std::string> titles = column_titles;
    // Titles are blanked in place, not erased, so the list keeps one entry per column and the
    // rows' pointer to it still holds.
    std::fill(column_titles.begin(), column_titles.end(), std::string());
    has_titles = false;
    return titles;
}

// Kept for callers that use it; parsing into an existing table is what parse does.
void Table::parseInto(const std::string&) {}

// The caller owns the result. On failure it is null, and rows already read are freed with the
// table. The options are used as given, without looking at the extension.
Table* loadTable(const std::string& path, const std::string& options) {
    auto table = std::make_unique<Table>();
    if (!table->parse_file(data_path(path), options)) {
        warning("Failed to read string from: ", path);
        error("'loadTable' :: loadTable() failed or empty file: '", path, "'");
        return nullptr;
    }
    return table.release();
}

void saveTable(const Table* table, const std::string& path, const std::string& options) {
    if (table == nullptr) {
        warning("saveTable() called with null table");
        return;
    }
    const std::string resolved = data_save_path(path);
    if (!table->save(resolved, options)) warning("saveTable() failed to save file: '", resolved, "'");
}

}  // namespace ostrel
