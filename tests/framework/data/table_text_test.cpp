/*
 * Checks how tables are read from and written to CSV and TSV text, in memory and through files,
 * along with type guessing, options taken from file extensions, and printing. The reading rules
 * are lists of cases that serve twice: once parsed as whole texts and once read from a file in
 * small pieces. Tables with awkward cells are saved, loaded again and compared with Python's csv
 * module where it is installed. table_of and all_cells convert between plain records and tables,
 * and an options string selects the format and the title row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "framework/api/files.h"
#include "framework/data/table.h"
#include "log_capture.h"
#include "oracle_support.h"

namespace ostrel {
namespace {

using testing::LogCapture;
using testing::Records;
using Cells = std::vector<std::string>;

// Takes the raw cells, so titles and the missing text do not appear in the result.
Records all_cells(const Table& table) {
    Records records;
    for (const TableRow& row : table.rows()) records.push_back(row.cells);
    return records;
}

Table table_of(const Records& rows) {
    Table table;
    // The first record sets the width, and addRow then cuts or pads the later ones to it. The
    // columns have no titles until a test sets them.
    if (!rows.empty()) table.setColumnCount(static_cast<int>(rows[0].size()));
    for (const auto& row : rows) table.addRow(row);
    return table;
}

// The text is a std::string because some cases contain a NUL. Those give the length explicitly,
// since construction from a plain literal would stop at the NUL.
struct ParseCase {
    const char* name;
    std::string text;
    Records expected;
};

// Reading rules of the CSV reader, beyond what the RFC fixtures below show.
const ParseCase kCsvRules[] = {
    {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
    {"no final lf", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
    {"blank lines skipped", "\na\n\n\r\n\rb\n", {{"a"}, {"b"}}},
    {"comma only", "x,y\n,\n", {{"x", "y"}, {"", ""}}},
    {"quoted empty kept", "x\n\"\"\n", {{"x"}, {""}}},
    {"quotes inside field", "a\"b,c\"d\n", {{"ab,cd"}}},
    {"doubled quote", "\"a\"\"b\"\n", {{"a\"b"}}},
    {"quoted cr kept", "\"a\r\",b\r\n", {{"a\r", "b"}}},
    {"bare cr dropped", "a\rb,c\n", {{"ab", "c"}}},
    {"quoted lf", "\"a\nb\",c\n", {{"a\nb", "c"}}},
    {"unterminated quote", "a,\"b\nc", {{"a", "b\nc"}}},
    {"nul ends record", std::string("a\0b\n", 4), {{"a"}, {"b"}}},
    {"nul inside quotes", std::string("\"a\0b\",c\n", 8), {{std::string("a\0b", 3), "c"}}},
    {"ragged", "a,b\n1\n1,2,3\n", {{"a", "b"}, {"1", ""}, {"1", "2"}}},
};

TEST(TableCsvRead, Rules) {
    // Two cases worth tracing: in a"b,c"d the quotes open and close inside the field, so the comma
    // between them is text and one cell "ab,cd" results. In the ragged case the first record sets
    // two columns, so "1" is padded and "1,2,3" loses its 3.
    for (const ParseCase& c : kCsvRules) {
        Table table;
        EXPECT_TRUE(table.parse(c.text, ""));
        EXPECT_EQ(all_cells(table), c.expected) << c.name;
        EXPECT_FALSE(table.hasColumnTitles()) << c.name;
    }
}

// In TSV a quote counts only at the start of a field, and only if its closing quote is followed by
// a tab or the end of the line; otherwise it is ordinary text. Lines made of blanks and tabs are
// skipped.
const ParseCase kTsvRules[] = {
    {"trailing tab", "a\tb\t\n", {{"a", "b", ""}}},
    {"blank line skipped", "x\ty\n \t \r\n\nz\tw\r\n", {{"x", "y"}, {"z", "w"}}},
    {"inner quotes are text", "5\" nail\ta\"b\"\n", {{"5\" nail", "a\"b\""}}},
    {"unbalanced leading quote is text", "\"abc\tx\n", {{"\"abc", "x"}}},
    {"quote not closing a field is text", "\"a\" b\tx\n", {{"\"a\" b", "x"}}},
    {"quoted field", "\"a\tb\"\t\"c\nd\"\t\"e\"\"f\"\r\n", {{"a\tb", "c\nd", "e\"f"}}},
    {"blanks kept inside", " a \tb\n", {{" a ", "b"}}},
};

TEST(TableTsvRead, Rules) {
    for (const ParseCase& c : kTsvRules) {
        Table table(c.text, "tsv");
        EXPECT_EQ(all_cells(table), c.expected) << c.name;
    }
}

TEST(TableText, HeaderAndOptions) {
    Table table;
    EXPECT_TRUE(table.parse("a,b\r\n1,2\r\n", "header"));
    EXPECT_EQ(table.getColumnTitles(), (Cells{"a", "b"}));
    EXPECT_TRUE(table.hasColumnTitles());
    EXPECT_EQ(all_cells(table), (Records{{"1", "2"}}));

    // A title line alone is a successful parse with two columns and no rows. It also replaces what
    // the earlier parse left in the table.
    EXPECT_TRUE(table.parse("only,titles", "header"));
    EXPECT_EQ(table.getColumnCount(), 2);
    EXPECT_EQ(table.getRowCount(), 0);

    table.setMissingString("NA");
    // Empty text reports failure but still clears the old columns and titles.
    EXPECT_FALSE(table.parse("", "header"));
    EXPECT_EQ(table.getColumnCount(), 0);
    EXPECT_FALSE(table.hasColumnTitles());
    EXPECT_EQ(table.getString(0, 0), "NA");  // missing values survive parsing

    // Options are whole, case-sensitive words separated by commas or blanks, so "tsvx" and "TSV"
    // do not count as tsv. A hyphen does not separate words, as "header-row" below shows.
    const std::pair<const char*, bool> words[] = {
        {"header,tsv", true}, {"tsv header", true}, {"tsv", true},    {"tsvx", false},
        {"TSV", false},       {"xtsv", false},      {"a, tsv", true}, {"", false},
    };
    for (const auto& [options, has_tsv] : words) EXPECT_EQ(table.options_has(options, "tsv"), has_tsv) << options;
    EXPECT_FALSE(table.options_has("header-row", "header"));
    EXPECT_EQ(table.detect_delimiter("header tsv", ""), '\t');
    // The word tsv in the second argument does not select the tab.
    EXPECT_EQ(table.detect_delimiter("csv", "tsv"), ',');
}

// The rows go through table_of, so a short later row is padded to the first row's width before it
// is written.
struct TextWriteCase {
    const char* name;
    Records rows;
    const char* options;
    std::string expected;
};

TEST(TableText, Write) {
    // Some quotes exist for the reader's sake. A lone empty cell would leave a blank line, which
    // reading skips, so it is written as "". A TSV row of blanks would be skipped too, so its
    // first cell is quoted; CSV keeps a line holding one blank and needs no quotes there.
    const TextWriteCase cases[] = {
        {"plain", {{"a", "b"}, {"1", "2"}}, "", "a,b\n1,2\n"},
        {"comma quoted", {{"a,b", "c"}}, "", "\"a,b\",c\n"},
        {"quote doubled", {{"say \"hi\"", "x"}}, "", "\"say \"\"hi\"\"\",x\n"},
        {"cr quoted", {{"a\rb", "x"}}, "", "\"a\rb\",x\n"},
        {"lf quoted", {{"a\nb", "x"}}, "", "\"a\nb\",x\n"},
        {"nul quoted", {{std::string("a\0b", 3), "x"}}, "", std::string("\"a\0b\",x\n", 8)},
        {"one-column empty cell", {{"v"}, {""}, {" "}}, "", "v\n\"\"\n \n"},
        {"empty cells", {{"", ""}}, "", ",\n"},
        {"tsv tab quoted", {{"a\tb", "a,b"}}, "tsv", "\"a\tb\"\ta,b\n"},
        {"tsv blank line kept", {{" ", ""}, {""}}, "tsv", "\" \"\t\n\"\"\t\n"},
    };
    for (const TextWriteCase& c : cases) {
        const Table table = table_of(c.rows);
        EXPECT_EQ(table.to_csv_string(c.options), c.expected) << c.name;
    }
    Table titled = table_of({{"1", "2"}});
    titled.setColumnTitles({"a", "b"});
    // Titles are left out unless the options ask for them, even when the table has them.
    EXPECT_EQ(titled.to_csv_string(""), "1,2\n");
    EXPECT_EQ(titled.to_csv_string("header"), "a,b\n1,2\n");
    Table no_columns;
    no_columns.setColumnTitles({});
    no_columns.addRow();
    // Without columns, both the title line and the row become empty lines.
    EXPECT_EQ(no_columns.to_csv_string("header"), "\n\n");
}

// Fixtures of RFC 4180 text read like Python's csv module reads them, apart from the documented
// differences: blank records are dropped and every row takes the first record's width.
TEST(TableCsvOracle, FixturesMatchPythonCsv) {
    if (!testing::have_program(testing::python_program())) GTEST_SKIP() << "python3 not available";
    const std::string dir = testing::test_data_dir() + "/fixtures/csv";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string path = entry.path().string();
        bool ok = false;
        Records expected = testing::python_read(path, "csv", &ok);
        ASSERT_TRUE(ok) << path;
        // Must come before the resize below, which takes the width from the first record: a
        // leading blank record would set it to zero.
        std::erase_if(expected, [](const Cells& record) { return record.empty(); });
        for (Cells& record : expected) record.resize(expected[0].size());
        std::unique_ptr<Table> table(loadTable(path));
        ASSERT_NE(table, nullptr) << path;
        EXPECT_EQ(all_cells(*table), expected) << path;
        ++checked;
    }
    // Without this check, an empty fixture folder would let the test pass with nothing compared.
    EXPECT_GT(checked, 0);
}

// Tables whose cells hold what CSV and TSV must escape.
const Records kTrickyTables[] = {
    {{"name", "note"}, {"a,b", "say \"hi\""}, {"\"", "\"\""}, {"", ""}},
    {{"cr", "lf"}, {"a\rb", "a\nb"}, {"end\r", "\r\n"}, {"\r", "x\r\ny"}},
    {{"one"}, {""}, {"v"}, {""}, {" "}, {"\"q"}},
    {{"nul", "x"}, {std::string("a\0b", 3), std::string(1, '\0')}},
    {{"tab", "blank"}, {"a\tb", " "}, {" ", " "}, {"\t", ""}},
    {{"utf8"}, {"Z\xC3\xBCrich"}, {"\xE2\x82\xAC 5"}},
};

TEST(TableCsvOracle, RoundTripsThroughOurReaderAndPython) {
    // Python is optional here: the round trip through the table's own reader runs in either case.
    const bool python = testing::have_program(testing::python_program());
    testing::TempDir dir;
    for (const char* kind : {"csv", "tsv"}) {
        const std::string options = std::string("header ") + kind;
        for (const Records& records : kTrickyTables) {
            // The first record becomes the titles and the rest the rows. The header option writes
            // the titles back as the first line, so Python's result is compared with the full
            // records.
            Table table = table_of(Records(records.begin() + 1, records.end()));
            table.setColumnTitles(records[0]);
            const std::string path = dir.file(std::string("out.") + kind);
            ASSERT_TRUE(table.save(path, options));

            // Our own reader gives back every title and cell.
            std::unique_ptr<Table> back(loadTable(path, options));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getColumnTitles(), records[0]) << kind;
            EXPECT_EQ(all_cells(*back), Records(records.begin() + 1, records.end())) << kind << " " << records[0][0];
            if (!python) continue;

            // Python's reader (strict quoting) agrees with what was written...
            bool ok = false;
            EXPECT_EQ(testing::python_read(path, kind, &ok), records) << kind << " " << records[0][0];
            EXPECT_TRUE(ok) << kind << " " << records[0][0];
            // ...and what Python's writer makes reads back the same, except what the readers
            // skip by design: Python leaves NUL unquoted (a record end outside quotes) and writes
            // TSV records of blanks as blank lines.
            if (records[0][0] == "nul") continue;
            const std::string theirs = dir.file(std::string("theirs.") + kind);
            ASSERT_TRUE(testing::python_write(theirs, kind, records, dir.file("records.txt")));
            std::unique_ptr<Table> from_python(loadTable(theirs, options));
            ASSERT_NE(from_python, nullptr);
            EXPECT_EQ(from_python->getColumnTitles(), records[0]) << kind;
            Records expected(records.begin() + 1, records.end());
            // Python leaves blanks unquoted, so the rows {" ", " "} and {"", ""} come out as lines
            // of blanks and tabs, which the TSV reader drops. {"\t", ""} stays, because its tab
            // forces quotes.
            if (std::string(kind) == "tsv") {
                std::erase_if(expected, [](const Cells& row) {
                    if (row.size() == 1 && row[0].empty()) return false;  // written as ""
                    return std::all_of(row.begin(), row.end(), [](const std::string& cell) {
                        return cell.find_first_not_of(' ') == std::string::npos;
                    });
                });
            }
            EXPECT_EQ(all_cells(*from_python), expected) << kind << " " << records[0][0];
        }
    }
}

TEST(TableFiles, SaveReportsFailure) {
    testing::TempDir dir;
    const Table table = table_of({{"a"}});
    testing::write_file(dir.file("plain"), "x");
    LogCapture log;
    // The parent is a file, so neither the folder nor the file can be made.
    EXPECT_FALSE(table.save(dir.file("plain/t.csv"), ""));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0], "Failed to write to file: " + dir.file("plain/t.csv"));
    // The device takes the open but not the bytes: the failure shows only when flushing.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(table.save("/dev/full", ""));
    }

    log.clear();
    // saveTable returns nothing and reports failure by a warning of its own, after the one from
    // save, hence back().
    saveTable(&table, dir.file("plain/t.csv"));
    EXPECT_EQ(log.warnings.back(), "saveTable() failed to save file: '" + dir.file("plain/t.csv") + "'");
    // The null check comes before any file is opened, so no empty file is left behind.
    saveTable(nullptr, dir.file("t.csv"));
    EXPECT_EQ(log.warnings.back(), "saveTable() called with null table");
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.csv")));

    // Missing parent folders are made on the way.
    saveTable(&table, dir.file("new/folder/t.csv"));
    EXPECT_EQ(testing::read_file(dir.file("new/folder/t.csv")), "a\n");
}

// A file read piece by piece gives the table its whole text gives, wherever the pieces end: inside quotes,
// between a quote and its double, between CR and LF, inside a long quoted field.
TEST(TableFiles, ReadInPiecesGivesTheTableOfTheWholeText) {
    testing::TempDir dir;
    std::vector<std::pair<std::string, std::string>> texts;  // text, options
    for (const ParseCase& c : kCsvRules) texts.emplace_back(c.text, "");
    for (const ParseCase& c : kTsvRules) texts.emplace_back(c.text, "tsv");
    for (const char* kind : {"csv", "tsv"}) {
        for (const Records& records : kTrickyTables) {
            Table table = table_of(records);
            // The text is written without the header option but read with it, so the first record,
            // written as data, comes back as the titles.
            texts.emplace_back(table.to_csv_string(kind), std::string("header ") + kind);
        }
    }
    // The quoted field is longer than the largest piece of 64 bytes, so it spans several pieces at
    // each size tried.
    texts.emplace_back("a,\"" + std::string(100, 'x') + "\"\"" + std::string(50, 'y') + "\"\nb,c\n", "");
    // Whether the leading quote opens a quoted field depends on a closing quote more than 100
    // bytes later, so the reader cannot decide from one piece.
    texts.emplace_back("\"" + std::string(100, 'x') + "\nz\"\tq\r\nb\tc", "tsv");
    for (const auto& [text, options] : texts) {
        const Table whole(text, options);
        const std::string path = dir.file("pieces.txt");
        testing::write_file(path, text);
        // Size 1 puts a border between every two bytes, which splits each CR LF and each doubled
        // quote; the larger sizes move the borders around.
        for (size_t piece : {1, 2, 3, 5, 8, 64}) {
            Table table;
            EXPECT_TRUE(table.parse_file(path, options, piece));
            EXPECT_EQ(table.getColumnTitles(), whole.getColumnTitles()) << options << " piece " << piece;
            EXPECT_EQ(all_cells(table), all_cells(whole)) << ::testing::PrintToString(text) << " piece " << piece;
        }
    }
}

// Saving writes the bytes of `to_csv_string`, however small the pieces it writes them in.
TEST(TableFiles, SaveInPiecesWritesTheWholeText) {
    testing::TempDir dir;
    for (const char* options : {"header", "header tsv", ""}) {
        for (const Records& records : kTrickyTables) {
            Table table = table_of(Records(records.begin() + 1, records.end()));
            table.setColumnTitles(records[0]);
            // Size 1 cuts even between the two halves of a doubled quote, while 4096 exceeds these
            // texts and writes them in one go. The same path is used again, so each save must
            // replace the old content.
            for (size_t piece : {1, 7, 4096}) {
                ASSERT_TRUE(table.save(dir.file("out.txt"), options, piece));
                EXPECT_EQ(testing::read_file(dir.file("out.txt")), table.to_csv_string(options)) << options;
            }
        }
    }
}

// A relative name is saved below the sketch folder (its missing folders made) and loaded from its data folder.
TEST(TableFiles, RelativeNamesResolveInTheSketchFolder) {
    testing::TempDir dir;
    set_sketch_path(dir.file(""));
    const Table table = table_of({{"a", "b"}});
    EXPECT_TRUE(table.save("made/t.csv", ""));
    EXPECT_EQ(testing::read_file(dir.file("made/t.csv")), "a,b\n");
    std::filesystem::create_directories(dir.file("data"));
    testing::write_file(dir.file("data/in.csv"), "c,d\n");
    std::unique_ptr<Table> loaded(loadTable("in.csv"));
    // The sketch path is shared by the whole program. It is reset before the ASSERT, which would
    // otherwise leave the test early and pass the setting on to later tests.
    set_sketch_path("");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(all_cells(*loaded), (Records{{"c", "d"}}));
}

TEST(TableFiles, LoadMissingOrEmpty) {
    testing::TempDir dir;
    testing::write_file(dir.file("empty.csv"), "");
    LogCapture log;
    for (const std::string& path : {dir.file("missing.csv"), dir.file("empty.csv")}) {
        // Cleared so that the second path is judged by its own messages. A missing and an empty
        // file look the same to the caller: null, one warning and one error.
        log.clear();
        EXPECT_EQ(loadTable(path, "header"), nullptr);
        EXPECT_EQ(log.warnings, (Cells{"Failed to read string from: " + path}));
        EXPECT_EQ(log.errors, (Cells{"'loadTable' :: loadTable() failed or empty file: '" + path + "'"}));
    }
}

TEST(TableText, TypedParse) {
    // Column by column: whole numbers give INT, and 2.5 makes its column FLOAT although 4 would
    // fit INT. Empty cells do not count against a type, so the last column, with nothing but empty
    // cells, is INT. A leading blank is accepted, as in " 7", but the trailing one in "7 " makes a
    // STRING.
    std::unique_ptr<Table> table(Table::typedParse("1,2.5,x,1, 7,7 ,\n3,4,y,, -2,8,\n", ""));
    EXPECT_EQ(table->getColumnTypes(), (std::vector<int>{Table::INT, Table::FLOAT, Table::STRING, Table::INT,
                                                         Table::INT, Table::STRING, Table::INT}));
    // One above the largest int moves the column to FLOAT, not to LONG.
    std::unique_ptr<Table> wide(Table::typedParse("n\n2147483648\n", "header"));
    EXPECT_EQ(wide->getColumnType(0), Table::FLOAT);
    std::unique_ptr<Table> special(Table::typedParse("a,b,c\n1e5,inf,0x1p3\n", "header"));
    EXPECT_EQ(special->getColumnTypes(), (std::vector<int>{Table::FLOAT, Table::FLOAT, Table::FLOAT}));
    // Without rows there is nothing to judge by and the columns stay STRING, unlike a column of
    // empty cells, which becomes INT.
    std::unique_ptr<Table> titles_only(Table::typedParse("a,b\n", "header"));
    EXPECT_EQ(titles_only->getColumnTypes(), (std::vector<int>{Table::STRING, Table::STRING}));
}

TEST(TableText, ExtensionOptions) {
    // The extension is compared without regard to case and adds its format word to the options;
    // ".txt" counts as tsv. "mycsv" already contains csv, so nothing is added. The dot in "a.b/c"
    // belongs to a folder and is no extension.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"data/T.CSV", "header", "header csv"},
        {"data/T.csv", "mycsv", "mycsv"},
        {"x.txt", "", "tsv"},
        {"x.tsv", "header", "header tsv"},
        {"x.json", "header", "header"},
        {"noext", "", ""},
        {"a.b/c", "", ""},
        {"x.\xC3\x87SV", "", ""},
    };
    for (const auto& [path, options, expected] : cases) {
        EXPECT_EQ(Table::extensionOptions(true, path, options), expected) << path << " " << options;
    }
}

TEST(TableText, PrintAndTitleRow) {
    Table table = table_of({{"xyz", "1"}});
    table.setColumnTitles({"a", "bb"});
    LogCapture log;
    table.print();
    // A column is as wide as its longest title or cell plus a blank on each side: "xyz" gives five
    // dashes and "bb" gives four.
    EXPECT_EQ(log.console_lines,
              (Cells{"+-----+----+", "| a   | bb |", "+-----+----+", "| xyz | 1  |", "+-----+----+"}));

    // Returns the old titles and blanks them. Columns and rows stay, but the table no longer
    // counts as titled.
    EXPECT_EQ(table.removeTitleRow(), (Cells{"a", "bb"}));
    EXPECT_EQ(table.getColumnTitles(), (Cells{"", ""}));
    EXPECT_FALSE(table.hasColumnTitles());
    EXPECT_EQ(table.getRowCount(), 1);

    log.clear();
    Table untitled;
    untitled.addRow();
    untitled.print();
    // Without columns the frame shrinks to single characters, and without titles there is no title
    // line: top border, one row, bottom border.
    EXPECT_EQ(log.console_lines, (Cells{"+", "|", "+"}));
}

}  // namespace
}  // namespace ostrel
