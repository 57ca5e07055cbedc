// Shared helpers of the JSON tests: warning capture and parsing from text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

namespace json_test {

// Collects the warning lines (message only) logged while a test runs.
class WarningCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::warning_emit_timestamp = false;
        ostrel::set_warning_output_function([this](const std::string& line) { warnings.push_back(strip(line)); });
    }
    void TearDown() override {
        ostrel::set_warning_output_function({});
        ostrel::warning_emit_timestamp = true;
    }
    // The line without colour codes.
    static std::string strip(const std::string& line) {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\x1b') {
                while (i < line.size() && line[i] != 'm') ++i;
                continue;
            }
            out.push_back(line[i]);
        }
        return out;
    }
    std::vector<std::string> warnings;
};

// Parses an object document within a budget (none by default); throws like the parser.
inline std::unique_ptr<ostrel::JSONObject> parse_object(const std::string& text,
                                                        size_t budget = ostrel::json_no_budget) {
    ostrel::JsonCursor cursor{text, budget};
    return ostrel::parse_json_document_object(cursor);
}

inline std::unique_ptr<ostrel::JSONArray> parse_array(const std::string& text) {
    ostrel::JsonCursor cursor{text};
    return ostrel::parse_json_document_array(cursor);
}

// The parser's error message for a text, or "" when it parses.
inline std::string parse_error(const std::string& text, size_t budget = ostrel::json_no_budget) {
    try {
        parse_object(text, budget);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace json_test
