/*
 * Searches and sorts the rows of a Table and edits their text cells in place. Overloads that take
 * a title turn it into a column position and forward to the overload that takes a position.
 * Pattern operations compile their expression once, hold each text against a length limit before
 * the engine sees it, and turn regex errors into warnings. Edits hand a small function to one
 * shared row walker, which also reports rows too short for the chosen column. Row pointers
 * returned by searches point into the table's own row storage.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <regex>

#include "framework/console/console.h"
#include "framework/data/table.h"

namespace ostrel {
namespace {

// Longest text handed to the regular-expression engine. libstdc++'s std::regex recurses once or
// more per matched character, so far longer texts can exhaust the stack; they are skipped with a
// warning instead. Under AddressSanitizer each recursion takes several times the stack (2,000
// characters overflowed 8 MB in an optimised instrumented build), so those builds stop earlier.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_REGEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define OSTREL_REGEX_UNDER_ASAN 1
#endif
#endif
#ifdef OSTREL_REGEX_UNDER_ASAN
constexpr size_t kRegexTextLimit = 1024;
#else
constexpr size_t kRegexTextLimit = 2048;
#endif

// An empty result means the warning has already been logged, so callers just return without
// reporting again.
std::optional<std::regex> compile_pattern(const std::string& pattern, const char* operation) {
    try {
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        warning("'", operation, "' :: invalid regex '", pattern, "': ", e.what());
        return std::nullopt;
    }
}

// True when the text may go to the engine; warns once per call (through `warned`) otherwise.
bool fits_regex_engine(const std::string& text, const char* operation, bool& warned) {
    // The limit is inclusive and counts bytes, not characters: with a limit of 2048, a text of
    // 2048 bytes passes and one of 2049 is skipped.
    if (text.size() <= kRegexTextLimit) return true;
    if (!warned) {
        warning("'", operation, "' :: cell of ", text.size(), " bytes is longer than the ", kRegexTextLimit,
                " bytes a regular expression is run on; skipping it");
        warned = true;
    }
    return false;
}

// Calls `visit(r)` for each row whose text (from `text_of`) holds a match, in order, until
// `visit` returns false. Compile and search errors end the walk with the invalid-regex warning.
template <typename TextOf, typename Visit>
void for_each_match(const std::string& pattern, const char* operation, int row_count, TextOf text_of, Visit visit) {
    const std::optional<std::regex> regex = compile_pattern(pattern, operation);
    if (!regex) return;
    bool warned = false;
    try {
        // The row count is fixed before the walk, so `visit` must not add or remove rows.
        for (int r = 0; r < row_count; ++r) {
            const std::string text = text_of(r);
            // A skipped row counts as not matching, and the walk goes on to the rows after it.
            if (!fits_regex_engine(text, operation, warned)) continue;
            // The search succeeds on a match anywhere in the text, so "b" matches "abc"; a pattern
            // needs ^ and $ to cover the full text. `visit` runs only after a match because of the
            // short circuit.
            if (std::regex_search(text, *regex) && !visit(r)) return;
        }
    } catch (const std::regex_error& e) {
        // Searching can throw regex_error as well as compiling. Rows visited before the error keep
        // their effect, so callers return what was gathered up to then.
        warning("'", operation, "' :: invalid regex '", pattern, "': ", e.what());
    }
}

// Rewrites one column of every row, or every cell when `all_columns` is set. A position a row
// does not have is reported as both the read and the write of the cell would report it.
template <typename Edit>
void rewrite_cells(std::vector<TableRow>& rows, bool all_columns, int column, Edit edit) {
    // `column` is ignored when `all_columns` is set; rows may differ in length, so each one is
    // checked by itself.
    for (TableRow& row : rows) {
        if (all_columns) {
            for (std::string& cell : row.cells) edit(cell);
        } else if (column >= 0 && column < row.size()) {
            edit(row.cells[static_cast<size_t>(column)]);
        } else {
            // Both calls are made for their warning alone and their result is dropped. Column 5 on
            // a row of 3 cells logs one getString and one setString warning, and the walk
            // continues with the next row.
            row.check_index(column, "getString");
            row.check_index(column, "setString");
        }
    }
}

// Appends the replacement for one match: "$$" a dollar, "$&" the match, "$`" all text before it,
// "$'" all text after it, "$n" / "$nn" a group (two digits always read as one number; a number
// beyond the groups gives nothing); any other "$" stays as it is.
void append_substitution(std::string& out, const std::string& format, const std::smatch& match,
                         const std::string& text) {
    // Positions count from the start of the full text, also for later matches of an iterator. The
    // match's own prefix() would begin at the end of the previous match and give "$`" too little
    // text.
    const size_t at = static_cast<size_t>(match.position(0));
    const size_t length = static_cast<size_t>(match.length(0));
    for (size_t i = 0; i < format.size(); ++i) {
        // The null character stands for "nothing follows", so a "$" at the end of the format is
        // copied as it is.
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] != '$' || next == '\0') {
            out += format[i];
        } else if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            out.append(text, at, length);
            ++i;
        } else if (next == '`') {
            out.append(text, 0, at);
            ++i;
        } else if (next == '\'') {
            out.append(text, at + length);
            ++i;
        } else if (next >= '0' && next <= '9') {
            size_t group = static_cast<size_t>(next - '0');
            ++i;
            // `i` already stands on the first digit here. "$12" in a pattern with 3 groups asks
            // for group 12 and adds nothing, rather than group 1 followed by "2"; "$05" is group
            // 5, and "$123" is group 12 followed by a plain "3".
            if (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
                group = group * 10 + static_cast<size_t>(format[++i] - '0');
            }
            // size() counts the whole match as entry 0, so "$0" gives the same text as "$&". A
            // group that took no part in the match adds empty text.
            if (group < match.size()) out += match.str(group);
        } else {
            // Only the "$" is written; the character after it is copied by the next pass, so "$x"
            // stays "$x".
            out += '$';
        }
    }
}

// Every match replaced, left to right; empty matches advance by one character.
std::string replace_matches(const std::string& text, const std::regex& regex, const std::string& format) {
    // `copied` marks the end of the text already handled. With "a1b22", pattern "\d+" and format
    // "<$&>", the first match adds "a" and "<1>" and sets it to 2, the second adds "b" and "<22>"
    // and sets it to 5, giving "a<1>b<22>".
    std::string out;
    size_t copied = 0;
    // The iterator refers to `text` and `regex` without copying them, so both must stay unchanged
    // during the loop. It also steps past empty matches by itself: "x*" on "abc" with "-" gives
    // "-a-b-c-".
    for (std::sregex_iterator it(text.begin(), text.end(), regex), end; it != end; ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        out.append(text, copied, at - copied);
        append_substitution(out, format, *it, text);
        copied = at + static_cast<size_t>(it->length(0));
    }
    // Adds the tail after the last match, or the full text when nothing matched.
    out.append(text, copied);
    return out;
}

constexpr bool is_trimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void trim_text(std::string& text) {
    // The end is cut first and then bounds the search for the start, so a cell of nothing but
    // blanks ends as empty text. For "  a b " the end drops from 6 to 5 and the start rises to 2,
    // which keeps "a b".
    size_t end = text.size();
    while (end > 0 && is_trimmed(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && is_trimmed(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
}

void replace_text(std::string& text, const std::string& search, const std::string& replacement) {
    // `search` must not be empty; callers check this. The scan resumes after the inserted text, so
    // a replacement containing the search text is not expanded again: "a" to "aa" turns "aba" into
    // "aabaa". Text joined across a removal is not revisited either: removing "ab" from "aabb"
    // leaves "ab".
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
}

}  // namespace

// Used by title overloads that change the table. The find and match overloads look the title up
// directly and show a missing one through their empty result.
int Table::column_or_warn(const std::string& title, const char* operation) const {
    const int column = getColumnIndex(title);
    if (column < 0) warning("'", operation, "' :: column '", title, "' not found");
    return column;
}

// ---- finding ----

int Table::findRowIndex(const std::string& value, int column) const {
    // The comparison is exact and case-sensitive over the full cell text, and the lowest matching
    // row wins.
    for (int r = 0; r < getRowCount(); ++r) {
        if (getString(r, column) == value) return r;
    }
    return -1;
}

std::vector<int> Table::findRowIndices(const std::string& value, int column) const {
    std::vector<int> found;
    for (int r = 0; r < getRowCount(); ++r) {
        if (getString(r, column) == value) found.push_back(r);
    }
    return found;
}

TableRow* Table::findRow(const std::string& value, int column) {
    const int r = findRowIndex(value, column);
    // The pointer refers to an element of the row vector, so adding or removing rows can
    // invalidate it, and sorting can leave it pointing at another row's content.
    return r < 0 ? nullptr : &table_rows[static_cast<size_t>(r)];
}

std::vector<TableRow*> Table::findRows(const std::string& value, int column) {
    std::vector<TableRow*> found;
    for (TableRow& row : table_rows) {
        // Reads through the row itself, so a row without this column logs a warning and reads as
        // "". Searching for "" therefore also returns such rows.
        if (row.getString(column) == value) found.push_back(&row);
    }
    return found;
}

int Table::findRowIndex(const std::string& value, const std::string& title) const {
    const int column = getColumnIndex(title);
    // -1 can mean either an unknown title or no matching row.
    return column < 0 ? -1 : findRowIndex(value, column);
}
std::vector<int> Table::findRowIndices(const std::string& value, const std::string& title) const {
    const int column = getColumnIndex(title);
    return column < 0 ? std::vector<int>() : findRowIndices(value, column);
}
TableRow* Table::findRow(const std::string& value, const std::string& title) {
    const int column = getColumnIndex(title);
    return column < 0 ? nullptr : findRow(value, column);
}
std::vector<TableRow*> Table::findRows(const std::string& value, const std::string& title) {
    const int column = getColumnIndex(title);
    return column < 0 ? std::vector<TableRow*>() : findRows(value, column);
}

// ---- matching ----

int Table::matchRowIndex(const std::string& pattern, int column) const {
    int found = -1;
    // The visitor returns false to end the walk at the first match. `found` stays -1 when nothing
    // matches or the pattern does not compile.
    for_each_match(
        pattern, "matchRowIndex", getRowCount(), [&](int r) { return getString(r, column); },
        [&](int r) {
            found = r;
            return false;
        });
    return found;
}

std::vector<int> Table::matchRowIndices(const std::string& pattern, int column) const {
    std::vector<int> found;
    for_each_match(
        pattern, "matchRowIndices", getRowCount(), [&](int r) { return getString(r, column); },
        [&](int r) {
            found.push_back(r);
            return true;
        });
    return found;
}

TableRow* Table::matchRow(const std::string& pattern, int column) {
    const int r = matchRowIndex(pattern, column);
    return r < 0 ? nullptr : &table_rows[static_cast<size_t>(r)];
}

std::vector<TableRow*> Table::matchRows(const std::string& pattern, int column) {
    std::vector<TableRow*> found;
    // A row too short for the column reads as "" after its warning, so a pattern that accepts
    // empty text, such as "^$", selects it too.
    for_each_match(
        pattern, "matchRows", getRowCount(),
        [&](int r) { return table_rows[static_cast<size_t>(r)].getString(column); },
        [&](int r) {
            found.push_back(&table_rows[static_cast<size_t>(r)]);
            return true;
        });
    return found;
}

int Table::matchRowIndex(const std::string& pattern, const std::string& title) const {
    const int column = getColumnIndex(title);
    // The title is resolved before the pattern is compiled, so with an unknown title an invalid
    // pattern goes unreported.
    return column < 0 ? -1 : matchRowIndex(pattern, column);
}
std::vector<int> Table::matchRowIndices(const std::string& pattern, const std::string& title) const {
    const int column = getColumnIndex(title);
    return column < 0 ? std::vector<int>() : matchRowIndices(pattern, column);
}
TableRow* Table::matchRow(const std::string& pattern, const std::string& title) {
    const int column = getColumnIndex(title);
    return column < 0 ? nullptr : matchRow(pattern, column);
}
std::vector<TableRow*> Table::matchRows(const std::string& pattern, const std::string& title) {
    const int column = getColumnIndex(title);
    return column < 0 ? std::vector<TableRow*>() : matchRows(pattern, column);
}

// ---- sorting ----

void Table::sort_rows(int column, bool descending) {
    // Checking every row up front lets the comparison below index cells directly and compare them
    // by reference, without a bounds check or a copy for each comparison.
    const bool every_row_has_column = std::all_of(
        table_rows.begin(), table_rows.end(), [&](const TableRow& row) { return column >= 0 && column < row.size(); });
    if (every_row_has_column) {
        const size_t c = static_cast<size_t>(column);
        std::stable_sort(table_rows.begin(), table_rows.end(), [&](const TableRow& a, const TableRow& b) {
            // Descending order swaps the operands instead of reversing the result, so rows with
            // equal keys keep their earlier order both ways. Keys compare as text, which puts "10"
            // before "9" in ascending order.
            return descending ? b.cells[c] < a.cells[c] : a.cells[c] < b.cells[c];
        });
    } else {
        // Some row lacks the column: its key reads as empty text, with the row's warning.
        std::stable_sort(table_rows.begin(), table_rows.end(), [&](const TableRow& a, const TableRow& b) {
            // Missing cells come first in ascending order and last in descending order, level with
            // cells that really are empty. The warning is logged on each comparison that reads
            // such a row.
            const std::string ka = a.getString(column);
            const std::string kb = b.getString(column);
            return descending ? kb < ka : ka < kb;
        });
    }
}

void Table::sort(int column) { sort_rows(column, false); }
void Table::sortReverse(int column) { sort_rows(column, true); }

void Table::sort(const std::string& title) {
    const int column = column_or_warn(title, "sort");
    // Stopping here leaves the order untouched; passing -1 on would make every row count as
    // lacking the column.
    if (column >= 0) sort(column);
}
void Table::sortReverse(const std::string& title) {
    const int column = column_or_warn(title, "sortReverse");
    if (column >= 0) sortReverse(column);
}

// ---- clean-up ----

void Table::trim() { rewrite_cells(table_rows, true, 0, trim_text); }
void Table::trim(int column) { rewrite_cells(table_rows, false, column, trim_text); }
void Table::trim(const std::string& title) {
    const int column = column_or_warn(title, "trim");
    if (column >= 0) trim(column);
}

// `tokens` is a set of single characters, not a word: "ab" turns "cabbage" into "cge".
void Table::removeTokens(const std::string& tokens) {
    if (tokens.empty()) return;
    std::array<bool, 256> drop{};
    // The cast keeps the index within 0 to 255; where char is signed, bytes above 127 would
    // otherwise give a negative index.
    for (char c : tokens) drop[static_cast<unsigned char>(c)] = true;
    rewrite_cells(table_rows, true, 0, [&](std::string& cell) {
        std::erase_if(cell, [&](char c) { return drop[static_cast<unsigned char>(c)]; });
    });
}

void Table::removeTokens(const std::string& tokens, int column) {
    // There is no early return for empty `tokens` here: the table stays all false and no cell
    // changes, but rows without the column are still reported.
    std::array<bool, 256> drop{};
    for (char c : tokens) drop[static_cast<unsigned char>(c)] = true;
    rewrite_cells(table_rows, false, column, [&](std::string& cell) {
        std::erase_if(cell, [&](char c) { return drop[static_cast<unsigned char>(c)]; });
    });
}

void Table::removeTokens(const std::string& tokens, const std::string& title) {
    const int column = column_or_warn(title, "removeTokens");
    if (column >= 0) removeTokens(tokens, column);
}

// An empty search text matches everywhere and would never finish; it changes nothing.
void Table::replace(const std::string& search, const std::string& replacement) {
    if (search.empty()) return;
    // Both arguments are plain text, unlike in replaceAll: "$" and "." have no special meaning.
    rewrite_cells(table_rows, true, 0, [&](std::string& cell) { replace_text(cell, search, replacement); });
}

void Table::replace(const std::string& search, const std::string& replacement, int column) {
    rewrite_cells(table_rows, false, column, [&](std::string& cell) {
        // The empty check sits inside the edit so that the walk still runs and reports rows
        // lacking the column.
        if (!search.empty()) replace_text(cell, search, replacement);
    });
}

void Table::replace(const std::string& search, const std::string& replacement, const std::string& title) {
    const int column = column_or_warn(title, "replace");
    if (column >= 0) replace(search, replacement, column);
}

namespace {

// replaceAll over the chosen cells; a compile or engine error stops with the cells done so far.
void replace_all_in(std::vector<TableRow>& rows, bool all_columns, int column, const std::string& pattern,
                    const std::string& replacement) {
    const std::optional<std::regex> regex = compile_pattern(pattern, "replaceAll");
    if (!regex) return;
    bool warned = false;
    try {
        rewrite_cells(rows, all_columns, column, [&](std::string& cell) {
            // The result is built completely before it is assigned, so a cell whose search throws
            // keeps its old text.
            if (fits_regex_engine(cell, "replaceAll", warned)) cell = replace_matches(cell, *regex, replacement);
        });
    } catch (const std::regex_error& e) {
        warning("'replaceAll' :: invalid regex '", pattern, "': ", e.what());
    }
}

}  // namespace

void Table::replaceAll(const std::string& pattern, const std::string& replacement) {
    // The pattern is a regular expression: replacing "." with "" empties "3.14", whereas replace
    // would give "314".
    replace_all_in(table_rows, true, 0, pattern, replacement);
}

void Table::replaceAll(const std::string& pattern, const std::string& replacement, int column) {
    replace_all_in(table_rows, false, column, pattern, replacement);
}

void Table::replaceAll(const std::string& pattern, const std::string& replacement, const std::string& title) {
    const int column = column_or_warn(title, "replaceAll");
    if (column >= 0) replaceAll(pattern, replacement, column);
}

}  // namespace ostrel
