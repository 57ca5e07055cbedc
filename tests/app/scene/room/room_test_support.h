// Test helpers for the scene container: a constant generator, warning capture, JSON from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entities/generator.h"
#include "framework/console/console.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

// A generator with a constant output at a fixed place.
class ConstantGenerator : public KelvaneGenerator {
public:
    float value = 1;
    ConstantGenerator(float x = 0, float y = 0, float radius = 100) : KelvaneGenerator(48000) {
        set_position({x, y, 0});
        radius_.value = radius;
    }
    void draw(ostrel::PGraphics*) override {}
    std::string type_name() const override { return "constant"; }
    float output() const override { return value; }
    void note_on() override {}
    void note_off() override {}
    void apply_playback(bool) override {}
};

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
