// A fixture that captures warning and error lines without headers, and leaves `g` null after each case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/runtime/settings.h"

class LogCapture : public ::testing::Test {
protected:
    std::vector<std::string> warnings, errors;

    void SetUp() override {
        ostrel::warning_emit_timestamp = ostrel::error_emit_timestamp = false;
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        ostrel::set_error_output_function([this](const std::string& l) { errors.push_back(l); });
    }
    void TearDown() override {
        ostrel::g = nullptr;
        ostrel::set_warning_output_function({});
        ostrel::set_error_output_function({});
        ostrel::warning_emit_timestamp = ostrel::error_emit_timestamp = true;
    }
};
