/*
 * Checks a single row of text cells outside any table: numbers are converted from text when read
 * and stored as text when written. Rows get either no title list or a pointer to a list the test
 * owns, which must outlive the row. Unreadable numbers give zero silently, while bad positions and
 * unknown titles give zero or "" with a warning that names the method called.
 */
#include "framework/data/table_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

#include "log_capture.h"

namespace ostrel {
namespace {

using testing::LogCapture;

// One cell text and what the getters must make of it. The float result has no field: it is derived
// from as_double by a cast, so as_double has to stay within float range.
struct ReadCase {
    const char* cell;
    int as_int;
    int64_t as_long;
    double as_double;
};

// Leading-number reading: white space and sign accepted, trailing text ignored, no number or an
// out-of-range number reads 0, and nothing is logged.
TEST(TableRowRead, LeadingNumberRulesWithoutWarnings) {
    // Integer and floating reads can differ on one text. "0x10" is 0 as an integer, because
    // decimal reading stops at the x, but 16 as a double, which accepts hexadecimal. "1.5e3" gives
    // 1 and 1500. "2147483648" is one above the largest int, so getInt gives 0 while getLong still
    // holds it.
    const ReadCase cases[] = {
        {"", 0, 0, 0.0},
        {"abc", 0, 0, 0.0},
        {"42", 42, 42, 42.0},
        {"12abc", 12, 12, 12.0},
        {" 7", 7, 7, 7.0},
        {"\t-5", -5, -5, -5.0},
        {"+9", 9, 9, 9.0},
        {"+-9", 0, 0, 0.0},
        {"3.7", 3, 3, 3.7},
        {"0x10", 0, 0, 16.0},
        {"1.5e3", 1, 1, 1500.0},
        {"2147483648", 0, 2147483648LL, 2147483648.0},
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648LL, -2147483648.0},
        {"9223372036854775808", 0, 0, 9223372036854775808.0},
        {"-", 0, 0, 0.0},
        {".5", 0, 0, 0.5},
    };
    LogCapture log;
    for (const ReadCase& c : cases) {
        TableRow row(nullptr, 1);
        row.setString(0, c.cell);
        EXPECT_EQ(row.getInt(0), c.as_int) << "'" << c.cell << "'";
        EXPECT_EQ(row.getLong(0), c.as_long) << "'" << c.cell << "'";
        EXPECT_DOUBLE_EQ(row.getDouble(0), c.as_double) << "'" << c.cell << "'";
        EXPECT_FLOAT_EQ(row.getFloat(0), static_cast<float>(c.as_double)) << "'" << c.cell << "'";
    }
    EXPECT_TRUE(log.warnings.empty());
}

TEST(TableRowRead, FloatSpecialsAndRange) {
    TableRow row(nullptr, 1);
    // Too large even for a double, so both reads give 0 and not infinity. 1e300 below fits a
    // double and fails as a float alone.
    row.setString(0, "1e400");
    EXPECT_EQ(row.getFloat(0), 0.0f);
    EXPECT_EQ(row.getDouble(0), 0.0);
    row.setString(0, "1e300");
    EXPECT_EQ(row.getFloat(0), 0.0f);
    EXPECT_EQ(row.getDouble(0), 1e300);
    // Infinity written out is a value, not an overflow, and is kept.
    row.setString(0, "-inf");
    EXPECT_TRUE(std::isinf(row.getFloat(0)) && row.getFloat(0) < 0);
    row.setString(0, "nan");
    // NaN compares unequal even to itself, so EXPECT_EQ could not test it.
    EXPECT_TRUE(std::isnan(row.getDouble(0)));
}

// The value is narrowed to float before it is compared with float_text, so that text shows the
// nearest float and not the double.
struct WriteCase {
    double value;
    const char* float_text;
    const char* double_text;
};

// The text stored by setFloat / setDouble is printf's %.9g / %.17g.
TEST(TableRowWrite, FloatAndDoubleText) {
    // The digits show the precision of the type: 123456789 has no exact float, and the nearest one
    // is 123456792. For 1e10, nine digits are too few for plain notation, so the float text has an
    // exponent while the double text has none.
    const WriteCase cases[] = {
        {0.1, "0.100000001", "0.10000000000000001"},
        {1.0, "1", "1"},
        {2.5, "2.5", "2.5"},
        {1e10, "1e+10", "10000000000"},
        {123456789.0, "123456792", "123456789"},
        {0.0001, "9.99999975e-05", "0.0001"},
        {-0.5, "-0.5", "-0.5"},
    };
    for (const WriteCase& c : cases) {
        TableRow row(nullptr, 2);
        row.setFloat(0, static_cast<float>(c.value));
        row.setDouble(1, c.value);
        EXPECT_EQ(row.getString(0), c.float_text) << c.value;
        EXPECT_EQ(row.getString(1), c.double_text) << c.value;
    }
}

// A global C++ locale with a decimal comma and digit grouping must not reach cell texts.
TEST(TableRowWrite, IndependentOfGlobalLocale) {
    // Under this locale a stream would write 1234567 as "1.234.567" and 1234.5 as "1.234,5". The
    // string "\3" asks for groups of three digits.
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet, so it is not deleted here. The old global locale is
    // kept because the setting applies to the whole process.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    TableRow row(nullptr, 3);
    row.setFloat(0, 1234.5f);
    row.setInt(1, 1234567);
    row.setString(2, "2.5");
    const float read_back = row.getFloat(2);
    // Put back before the checks, so that failure messages and later tests run under the usual
    // locale.
    std::locale::global(previous);
    EXPECT_EQ(row.getString(0), "1234.5");
    EXPECT_EQ(row.getString(1), "1234567");
    EXPECT_EQ(read_back, 2.5f);
}

TEST(TableRowWrite, IntegerText) {
    TableRow row(nullptr, 2);
    row.setInt(0, -5);
    // The smallest 64-bit value cannot be written as one literal: the minus would apply to
    // 9223372036854775808, which does not fit.
    row.setLong(1, -9223372036854775807LL - 1);
    EXPECT_EQ(row.getString(0), "-5");
    EXPECT_EQ(row.getString(1), "-9223372036854775808");
}

TEST(TableRowAccess, BadPositionsWarnAndChangeNothing) {
    LogCapture log;
    TableRow row(nullptr, 3);
    row.setString(0, "keep");
    // A write past the end does not grow the row; the size is still 3 below.
    row.setInt(5, 1);
    EXPECT_EQ(row.getString(-1), "");
    EXPECT_EQ(row.getDouble(3), 0.0);
    ASSERT_EQ(log.warnings.size(), 3u);
    EXPECT_EQ(log.warnings[0], "TableRow::setInt() column index 5 out of range (size=3)");
    EXPECT_EQ(log.warnings[1], "TableRow::getString() column index -1 out of range (size=3)");
    EXPECT_EQ(log.warnings[2], "TableRow::getDouble() column index 3 out of range (size=3)");
    EXPECT_EQ(row.size(), 3);
    EXPECT_EQ(row.getString(0), "keep");
}

TEST(TableRowAccess, TitleLookup) {
    const std::vector<std::string> titles = {"Name", "name", "x", "Name", "far"};
    // Five titles but three cells, so that a title can be found and still have no cell in this
    // row.
    TableRow row(&titles, 3);
    row.setString("name", "lower");
    row.setString("Name", "upper");
    // Titles are case-sensitive, so "name" and "Name" are different cells. "Name" is listed at 0
    // and 3, and the write goes to 0.
    EXPECT_EQ(row.cells, (std::vector<std::string>{"upper", "lower", ""}));
    EXPECT_EQ(row.column_index("Name"), 0);  // first of two equal titles
    EXPECT_EQ(row.column_index("NAME"), -1);
    EXPECT_EQ(row.column_index(" x"), -1);

    LogCapture log;
    EXPECT_EQ(row.getInt("far"), 0);  // listed at 4, the row holds 3 cells
    EXPECT_EQ(row.getString("missing"), "");
    row.setFloat("missing", 1.0f);
    ASSERT_EQ(log.warnings.size(), 3u);
    // A title that is found passes the same range check as a plain index, so this warning gives
    // the index. An unknown title has a warning of its own.
    EXPECT_EQ(log.warnings[0], "TableRow::getInt() column index 4 out of range (size=3)");
    EXPECT_EQ(log.warnings[1], "TableRow::getString() column 'missing' not found");
    EXPECT_EQ(log.warnings[2], "TableRow::setFloat() column 'missing' not found");
}

TEST(TableRowAccess, FreeStandingRow) {
    LogCapture log;
    TableRow row;
    EXPECT_EQ(row.size(), 0);
    EXPECT_EQ(row.getLong(0), 0);
    // The row has no titles to search, so the lookup must report the title as not found.
    EXPECT_EQ(row.getFloat("a"), 0.0f);
    ASSERT_EQ(log.warnings.size(), 2u);
    EXPECT_EQ(log.warnings[0], "TableRow::getLong() column index 0 out of range (size=0)");
    EXPECT_EQ(log.warnings[1], "TableRow::getFloat() column 'a' not found");
}

TEST(TableRowShape, NegativeCountsGiveNoCells) {
    // A negative count becomes zero; cast straight to an unsigned size it would ask for an
    // enormous row.
    TableRow row(nullptr, -3);
    EXPECT_EQ(row.size(), 0);
    row.resize(4);
    EXPECT_EQ(row.size(), 4);
    row.resize(-1);
    EXPECT_EQ(row.size(), 0);
}

TEST(TableRowShape, CopyKeepsTitlePointer) {
    const std::vector<std::string> titles = {"a"};
    TableRow row(&titles, 1);
    row.setString("a", "v");
    // The copy shares the title list and owns its cells. The list must therefore outlive both
    // rows, and copying a table has to point the copied rows to the new table's titles.
    const TableRow copy = row;
    EXPECT_EQ(copy.column_titles, &titles);
    EXPECT_EQ(copy.getString("a"), "v");
}

}  // namespace
}  // namespace ostrel
