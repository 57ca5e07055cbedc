// A shape processor working for a recording graphics of 800 × 600, and small shape builders.
#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/graphics/shape_processor.h"
#include "tests/support/fresh_process.h"
#include "tests/support/recording_graphics.h"

namespace core4 {

// A shape of the kind with one vertex per position; vertex i gets the colour (i, 0, 0, 1).
inline ostrel::UShape make_shape(int kind, std::initializer_list<glm::vec3> positions, bool closed = false) {
    ostrel::UShape shape;
    shape.mode = kind;
    shape.closed = closed;
    float i = 0.0f;
    for (const glm::vec3& p : positions) {
        ostrel::Vertex v;
        v.position = glm::vec4(p, 1.0f);
        v.color = glm::vec4(i++, 0.0f, 0.0f, 1.0f);
        shape.vertices.push_back(v);
    }
    return shape;
}

// n vertices along the x axis, 10 apart.
inline ostrel::UShape make_row(int kind, size_t n, bool closed = false) {
    ostrel::UShape shape = make_shape(kind, {}, closed);
    for (size_t i = 0; i < n; i++) {
        ostrel::Vertex v;
        v.position = glm::vec4(10.0f * static_cast<float>(i), static_cast<float>(i % 2), 0.0f, 1.0f);
        shape.vertices.push_back(v);
    }
    return shape;
}

// The processor says each of its warnings once per process: a case that looks for one runs its checks in a fresh
// process (kelvane_test::in_a_fresh_process).
class ProcessorTest : public ::testing::Test {
protected:
    kelvane_test::RecordingGraphics graphics{800.0f, 600.0f};
    ostrel::ShapeProcessor processor;
    std::vector<std::string> warnings;

    void SetUp() override {
        processor.graphics = &graphics;
        ostrel::warning_emit_timestamp = false;
        ostrel::set_warning_output_function([this](const std::string& line) { warnings.push_back(line); });
    }
    void TearDown() override {
        ostrel::set_warning_output_function({});
        ostrel::warning_emit_timestamp = true;
    }

    // How many captured warnings contain text.
    int warned(const std::string& text) const {
        int count = 0;
        for (const std::string& w : warnings) count += w.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

}  // namespace core4
