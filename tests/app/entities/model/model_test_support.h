// Test helpers: warning capture and JSON from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/json/json_text.h"

class WarningCapture : public ::testing::Test {
protected:
    std::vector<std::string> warnings;

    void SetUp() override {
        ostrel::set_warning_output_function([this](const std::string& line) { warnings.push_back(line); });
    }
    void TearDown() override { ostrel::set_warning_output_function({}); }

    // Whether one captured warning contains `text`.
    bool warned(const std::string& text) const {
        for (const auto& w : warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// The object written in `text` (the test fails on malformed text).
inline ostrel::JSONObject parse_json(const std::string& text) {
    ostrel::JsonCursor cursor{text};
    try {
        return *ostrel::parse_json_document_object(cursor);
    } catch (const std::exception& e) {
        ADD_FAILURE() << text << ": " << e.what();
        return {};
    }
}
