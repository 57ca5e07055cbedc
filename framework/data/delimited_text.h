// Cutting CSV and TSV text into records of fields, and writing fields back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::delimited_text {

using Record = std::vector<std::string>;
// Receives each record as it is read.
using RecordSink = std::function<void(Record&&)>;

// Both readers also read text that arrives in pieces: with `last` false they hand over only the
// records that certainly end within `text` and return where the first unfinished one starts; the
// caller hands that rest again with the next piece appended, and the last piece with `last` set.
// Records come out as from the whole text at once. With `last` set they return text.size().

// Lenient CSV: quotes may start and stop anywhere in a field, "" inside quotes is one quote,
// CR outside quotes is dropped, LF (or NUL) outside quotes ends a record, an unterminated quote
// runs to the end of the text. A record of one unquoted empty field (a blank line) is dropped;
// a record of one quoted empty field ("") is kept.
size_t read_csv(std::string_view text, const RecordSink& sink, bool last = true);

// TSV: one record per line (LF, with one trailing CR removed), fields split at TAB, lines holding
// only blanks, TABs and CRs skipped. A field that starts with a quote and whose closing quote is
// followed by a TAB, a line end or the end of the text is read as a quoted field (it may hold
// TABs, LFs and doubled quotes); any other quote is plain text.
size_t read_tsv(std::string_view text, const RecordSink& sink, bool last = true);

// Appends one record and its LF. A field is quoted (inner quotes doubled) when it holds the
// separator, a quote, CR, LF or NUL; a record that the reader would drop as a blank line gets its
// first field quoted so it reads back.
void write_record(std::string& out, const Record& fields, char separator);

}  // namespace ostrel::delimited_text
