// Test helpers for the scene container: a constant generator, warning capture, JSON from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entities/generator.h"
#include "framework/console/console.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"
#include "tests/support/json_from_text.h"
#include "tests/support/warning_capture.h"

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
