// Shared helpers of the transporter tests: a passenger that counts how it was placed, a frame
// runner, and a fixture that resets the beat clock and global settings between cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entities/entity.h"
#include "app/entities/transporter.h"
#include "app/scene/beat_clock.h"
#include "app/scene/global_settings.h"
#include "framework/console/console.h"
#include "framework/json/json_text.h"
#include "tests/support/json_from_text.h"

// The sample rate every case runs at.
inline constexpr float rate = 48000;

// A point entity recording set_position and move_to calls.
class Probe : public KelvaneEntity {
public:
    ostrel::PVector p;
    int placed = 0;  // set_position calls, move_to included
    int moves = 0;   // move_to calls
    void draw(ostrel::PGraphics*) override {}
    const ostrel::PVector& position() const override { return p; }
    void set_position(const ostrel::PVector& v) override {
        p = v;
        ++placed;
    }
    void move_to(const ostrel::PVector& v) override {
        ++moves;
        set_position(v);
    }
    float radius() const override { return 1; }
    void set_radius(float) override {}
    std::string type_name() const override { return "probe"; }
    int kind() const override { return KIND_GENERATOR; }
};

// What the audio pass does for one transporter per frame, n times.
inline void run_frames(KelvaneTransporter& t, int n, bool playing = true) {
    for (int i = 0; i < n; ++i) {
        t.advance(playing);
        t.move_passengers();
    }
}

inline void set_beat(double beat) { get_clock()->beat.store(beat); }

// Resets the clock and global settings and captures console lines.
class TransportTest : public ::testing::Test {
protected:
    std::vector<std::string> console_lines;

    void SetUp() override {
        global_settings = KelvaneGlobalSettings();
        set_beat(0);
        ostrel::set_console_output_function([this](const std::string& line) { console_lines.push_back(line); });
    }
    // In the destructor, so lines printed while a derived fixture's members die are still captured.
    ~TransportTest() override {
        ostrel::set_console_output_function({});
        set_beat(0);
    }
};
