// A fixture that captures the warning lines of each test case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/console.h"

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
