// A room of its own as current_room, with the editing globals the pointer queries read reset
// around each test; entities placed here are deleted with the room.
#pragma once

#include <gtest/gtest.h>

#include "app/editing/editing_state.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/shell/frame_state.h"

// The room is a member, so it lives through SetUp, the test body and TearDown. The builders append
// in call order, and tests on room order or on ties depend on that, so swapping two builder calls
// can change a result.
class PointerRoom : public ::testing::Test {
protected:
    KelvaneRoom room;

    void SetUp() override {
        current_room = &room;
        reset_editing();
    }
    void TearDown() override {
        reset_editing();
        // The global must let go of the room before the fixture is destroyed, or it would be left
        // pointing at a dead member.
        current_room = &root_room;
    }

    static void reset_editing() {
        path_in_creation = nullptr;
        rect_start = {};
        mouse_position_pan = {};
        mouse_position_snap = {};
    }

    KelvaneGeneratorOscillator* generator(float x, float y) {
        auto* g = new KelvaneGeneratorOscillator(48000);
        g->set_position({x, y, 0});
        room.generators.push_back(g);
        return g;
    }
    KelvaneTransporterCircle* circle(float x, float y) {
        auto* t = new KelvaneTransporterCircle(48000);
        t->set_position({x, y, 0});
        room.transporters.push_back(t);
        return t;
    }
    // Only the two ends are placed, both in scene coordinates; nothing here sets the transporter's
    // own position.
    KelvaneTransporterAB* segment(ostrel::PVector a, ostrel::PVector b) {
        auto* t = new KelvaneTransporterAB(48000);
        t->handle_a.set_position(a);
        t->handle_b.set_position(b);
        room.transporters.push_back(t);
        return t;
    }
    // The path joins the room's list at once, even when a test also makes it path_in_creation.
    KelvaneTransporterPath* path(std::initializer_list<ostrel::PVector> points) {
        auto* t = new KelvaneTransporterPath(48000);
        for (const ostrel::PVector& p : points) t->add_point(p);
        room.transporters.push_back(t);
        return t;
    }
};
