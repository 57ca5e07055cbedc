// Bounded, fixed-seed fuzzing of the CSV/TSV reader and the XML parse path, run over the fixture
// corpora and mutations of them; meant to run under ASan and UBSan.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "framework/data/table.h"
#include "framework/data/xml.h"
#include "log_capture.h"
#include "oracle_support.h"

namespace ostrel {
namespace {

constexpr int kMutationsPerSeed = 300;

std::vector<std::string> corpus(const std::vector<std::string>& folders) {
    std::vector<std::string> texts;
    for (const std::string& folder : folders) {
        const std::string dir = testing::test_data_dir() + "/fixtures/" + folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            texts.push_back(testing::read_file(entry.path().string()));
        }
    }
    return texts;
}

// Small random edits biased towards the bytes the parsers care about.
std::string mutate(std::string text, std::mt19937& rng) {
    static const char bytes[] = ",\"\t\r\n<>/&;=!?[]-' \0\xff\xc3";
    static const std::string interesting(bytes, sizeof bytes - 1);
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 5) {
            case 0:
                text.insert(at, 1, interesting[rng() % interesting.size()]);
                break;
            case 1:
                if (at < text.size()) text[at] = static_cast<char>(rng());
                break;
            case 2:
                if (at < text.size()) text.erase(at, 1 + rng() % 16);
                break;
            case 3:
                if (!text.empty()) text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 32));
                break;
            default:
                text.resize(at);
                break;
        }
    }
    return text;
}

// Reading never breaks the table's shape, and what is written reads back as the same cells.
void check_table_text(const std::string& text) {
    for (const char* options : {"", "header", "tsv", "tsv header"}) {
        Table table;
        table.parse(text, options);
        for (const TableRow& row : table.rows()) ASSERT_EQ(row.size(), table.getColumnCount());
        const std::string written = table.to_csv_string(options);
        Table back(written, options);
        ASSERT_EQ(back.getColumnCount(), table.getColumnCount()) << options;
        ASSERT_EQ(back.getRowCount(), table.getRowCount()) << options;
        for (int r = 0; r < table.getRowCount(); ++r) ASSERT_EQ(back.rows()[r].cells, table.rows()[r].cells);
        if (table.hasColumnTitles()) {
            ASSERT_EQ(back.getColumnTitles(), table.getColumnTitles());
        }
    }
}

// Walks every element through the handle and prints it; printing raw is a fixed point.
void check_xml(const std::string& text) {
    const XML root = XML::parse(text);
    if (!root.isValid()) return;
    std::vector<XML> pending = {root};
    size_t visited = 0;
    while (!pending.empty() && visited < 100000) {
        const XML node = pending.back();
        pending.pop_back();
        ++visited;
        for (const std::string& name : node.listAttributes()) node.getFloat(name, 0.0f);
        node.getContent("");
        node.getChild("0/0");
        for (const XML& child : node.getChildren()) pending.push_back(child);
    }
    const std::string raw = root.format(-1);
    root.format(2);
    const XML again = XML::parse(raw);
    ASSERT_TRUE(again.isValid()) << raw;
    ASSERT_EQ(again.format(-1), raw);
}

TEST(DataFuzz, TableTextReaders) {
    testing::LogCapture quiet;
    std::mt19937 rng(20261214);
    for (const std::string& seed : corpus({"csv", "fuzz"})) {
        check_table_text(seed);
        for (int i = 0; i < kMutationsPerSeed; ++i) check_table_text(mutate(seed, rng));
        if (HasFatalFailure()) return;
    }
}

TEST(DataFuzz, XMLParse) {
    testing::LogCapture quiet;
    std::mt19937 rng(20261215);
    for (const std::string& seed : corpus({"xml", "fuzz"})) {
        check_xml(seed);
        for (int i = 0; i < kMutationsPerSeed; ++i) check_xml(mutate(seed, rng));
        if (HasFatalFailure()) return;
    }
    // Deep nesting, closed and unclosed: nothing here may recurse per level.
    std::string open, close;
    for (int i = 0; i < 5000; ++i) open += "<d>", close += "</d>";
    check_xml(open + "x" + close);
    check_xml(open + "x");
    for (int i = 0; i < 10; ++i) check_xml(mutate(open + close, rng));
}

}  // namespace
}  // namespace ostrel
