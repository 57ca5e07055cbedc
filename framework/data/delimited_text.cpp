#include "framework/data/delimited_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ostrel::delimited_text {
namespace {

// Bytes that end a run of ordinary bytes outside quotes.
constexpr std::array<bool, 256> csv_special_bytes() {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(',')] = true;
    table[static_cast<unsigned char>('"')] = true;
    table[static_cast<unsigned char>('\r')] = true;
    table[static_cast<unsigned char>('\n')] = true;
    table[0] = true;
    return table;
}
constexpr std::array<bool, 256> kCsvSpecial = csv_special_bytes();

bool is_blank_line(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

bool needs_quotes(const std::string& field, char separator) {
    for (char c : field) {
        if (c == separator || c == '"' || c == '\n' || c == '\r' || c == '\0') return true;
    }
    return false;
}

void append_field(std::string& out, const std::string& field, bool quoted) {
    if (!quoted) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

enum class QuotedField { QUOTED, PLAIN, UNDECIDED };

// Reads a quoted TSV field starting at the quote at `i`; when it is QUOTED, `i` is past the closing quote.
// UNDECIDED (only before the last piece): no closing quote yet. (A field decided at the very end of a piece
// leaves its record unfinished there, so that the reader takes it again with the next piece.)
QuotedField read_quoted_tsv_field(std::string_view text, size_t& i, std::string& field, bool last) {
    std::string content;
    size_t j = i + 1;
    while (j < text.size()) {
        if (text[j] == '"') {
            if (j + 1 < text.size() && text[j + 1] == '"') {
                content += '"';
                j += 2;
                continue;
            }
            break;
        }
        content += text[j++];
    }
    if (j >= text.size()) return last ? QuotedField::PLAIN : QuotedField::UNDECIDED;  // unterminated so far
    const size_t k = j + 1;
    const bool closes = k == text.size() || text[k] == '\t' || text[k] == '\n' ||
                        (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] == '\n'));
    if (!closes) return QuotedField::PLAIN;
    field = std::move(content);
    i = k;
    return QuotedField::QUOTED;
}

}  // namespace

size_t read_csv(std::string_view text, const RecordSink& sink, bool last) {
    Record record;
    std::string field;
    bool quoted = false;
    bool record_had_quote = false;
    const size_t n = text.size();
    size_t i = 0;
    size_t record_start = 0;

    size_t width = 1;  // fields of the last record, to size the next one in one allocation
    auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        if (record.size() == 1 && record[0].empty() && !record_had_quote) {
            record.clear();
        } else {
            width = record.size();
            sink(std::move(record));
            record = Record();
            record.reserve(width);
        }
        record_had_quote = false;
    };

    while (i < n) {
        if (!quoted) {
            size_t j = i;
            while (j < n && !kCsvSpecial[static_cast<unsigned char>(text[j])]) ++j;
            field.append(text.data() + i, j - i);
            if (j >= n) break;
            const char c = text[j];
            i = j + 1;
            if (c == '"') {
                quoted = true;
                record_had_quote = true;
            } else if (c == ',') {
                record.push_back(std::move(field));
                field.clear();
            } else if (c != '\r') {
                end_record();  // LF or NUL
                record_start = i;
            }
        } else {
            size_t j = i;
            while (j < n && text[j] != '"') ++j;
            field.append(text.data() + i, j - i);
            if (j >= n) break;
            if (j + 1 < n && text[j + 1] == '"') {
                field += '"';
                i = j + 2;
            } else {
                quoted = false;
                i = j + 1;
            }
        }
    }
    if (!last) return record_start;
    if (quoted) {
        // An unterminated quote: the field and record are kept as they are.
        record.push_back(std::move(field));
        sink(std::move(record));
    } else {
        end_record();
    }
    return n;
}

size_t read_tsv(std::string_view text, const RecordSink& sink, bool last) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const size_t record_start = i;
        const size_t newline = text.find('\n', i);
        if (newline == std::string_view::npos && !last) return record_start;
        const size_t line_end = std::min(newline, n);
        if (is_blank_line(text.substr(i, line_end - i))) {
            i = line_end + 1;
            continue;
        }
        Record record;
        while (true) {
            std::string field;
            bool was_quoted = false;
            if (i < n && text[i] == '"') {
                const QuotedField quoted = read_quoted_tsv_field(text, i, field, last);
                if (quoted == QuotedField::UNDECIDED) return record_start;
                was_quoted = quoted == QuotedField::QUOTED;
            }
            if (!was_quoted) {
                size_t j = i;
                while (j < n && text[j] != '\t' && text[j] != '\n') ++j;
                field.assign(text.data() + i, j - i);
                i = j;
            }
            if (i < n && text[i] == '\r') ++i;         // only after a quoted field: its line's CR
            if (i >= n && !last) return record_start;  // the record may go on in the next piece
            const bool more = i < n && text[i] == '\t';
            if (!more && !was_quoted && !field.empty() && field.back() == '\r') field.pop_back();
            record.push_back(std::move(field));
            if (!more) break;
            ++i;
        }
        sink(std::move(record));
        ++i;  // past the LF (or beyond the end)
    }
    return n;
}

void write_record(std::string& out, const Record& fields, char separator) {
    bool any_quoted = false;
    bool only_blanks = true;
    for (const std::string& field : fields) {
        if (needs_quotes(field, separator)) any_quoted = true;
        if (field.find_first_not_of(' ') != std::string::npos) only_blanks = false;
    }
    // The readers skip what looks like a blank line: a single empty CSV field, a TSV line of blanks.
    const bool keep_line =
        !fields.empty() && !any_quoted && (separator == '\t' ? only_blanks : (fields.size() == 1 && fields[0].empty()));
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) out += separator;
        append_field(out, fields[k], (k == 0 && keep_line) || needs_quotes(fields[k], separator));
    }
    out += '\n';
}

}  // namespace ostrel::delimited_text
