/*
 * Checks the transporter that carries passengers along a line through any number of handles,
 * closed into a loop or left open. Phase is a share of the total length, so a case runs a known
 * number of frames and compares the carry point with a position measured along the sides. Later
 * cases cover points that move, are added or are removed, as well as hit tests, JSON and the order
 * of destruction. Lengths are read after a frame has run, once the path has taken up the changes.
 */
#include "app/entities/transporter_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/json/json_value.h"
#include "transport_test_support.h"

namespace {

// A square of side 100 with corners (0, 0), (100, 0), (100, 100), (0, 100).
class PathTransporter : public TransportTest {
protected:
    KelvaneTransporterPath path{rate};
    Probe rider;

    void SetUp() override {
        TransportTest::SetUp();
        for (const ostrel::PVector& p :
             {ostrel::PVector(0, 0), ostrel::PVector(100, 0), ostrel::PVector(100, 100), ostrel::PVector(0, 100)}) {
            path.add_point(p);
        }
        path.add_passenger(&rider);
    }

    // One frame moves the point by 400 / 48000, about 0.008 on the closed square, so the tolerance
    // allows for a few frames.
    void expect_at(float x, float y) {
        EXPECT_NEAR(path.current_point().x, x, 0.05);
        EXPECT_NEAR(path.current_point().y, y, 0.05);
    }
};

TEST_F(PathTransporter, ClosedSquareIsTravelledByArcLength) {
    // A quarter of the cycle is 100 of 400, which is the second corner. The next 6000 frames add
    // 50 down the right side.
    run_frames(path, 12000);
    EXPECT_DOUBLE_EQ(path.length(), 400);
    expect_at(100, 0);
    run_frames(path, 6000);
    expect_at(100, 50);

    // A longer first side takes proportionally longer.
    path.points[1]->set_position({300, 0});
    path.points[2]->set_position({300, 100});
    // Goes back to the first point, so the 24000 frames below measure half of the new length from
    // there.
    path.phase = 0;
    run_frames(path, 24000);  // half of 800 is 400: past the first side by 100
    EXPECT_DOUBLE_EQ(path.length(), 800);
    expect_at(300, 100);
}

TEST_F(PathTransporter, OpenSquareJumpsBackLoopingAndStopsAsOneShot) {
    path.closed = false;
    run_frames(path, 16000);  // a third of 300
    EXPECT_DOUBLE_EQ(path.length(), 300);
    expect_at(100, 0);
    // 47990 frames leave 10 before the end, and 10 * 300 / 48000 is 0.06 short of (0, 100). The
    // next 20 end as far past the wrap, on the first side, and the jump between the two ends
    // reaches the rider as a single move_to.
    run_frames(path, 31990);
    expect_at(0.06f, 100);  // the last side runs back to x = 0
    EXPECT_EQ(rider.moves, 0);
    run_frames(path, 20);
    expect_at(0.06f, 0);
    EXPECT_EQ(rider.moves, 1);

    path.set_loop(false);
    path.restart();
    // An open one-shot stops at the last point, unlike a closed one, which goes on round to its
    // start.
    run_frames(path, 48100);
    EXPECT_TRUE(path.finished);
    expect_at(0, 100);
}

TEST_F(PathTransporter, ClosedOneShotRunsOneRound) {
    path.set_loop(false);
    path.start = 0.5f;
    path.restart();
    run_frames(path, 48010);
    EXPECT_TRUE(path.finished);
    // Start 0.5 lies 200 along the square, at the third corner, and a full round ends there again.
    expect_at(100, 100);
}

TEST_F(PathTransporter, TwoPointsClosedGoThereAndBack) {
    KelvaneTransporterPath two(rate);
    two.add_point({0, 0});
    two.add_point({100, 0});
    // The way back counts as a second side, so the length is 200: half a cycle reaches the far
    // point and three quarters are halfway back.
    run_frames(two, 24000);
    EXPECT_NEAR(two.current_point().x, 100, 0.05);
    run_frames(two, 12000);
    EXPECT_NEAR(two.current_point().x, 50, 0.05);
    run_frames(two, 11999);
    EXPECT_NEAR(two.current_point().x, 0, 0.05);
}

TEST_F(PathTransporter, FewPointsOrNoLengthHoldTheCarryPoint) {
    KelvaneTransporterPath empty(rate);
    // With no points the carry point is whatever was last set, and the phase stands still.
    empty.carry_point = {7, 8};
    run_frames(empty, 100);
    EXPECT_EQ(empty.current_point(), ostrel::PVector(7, 8));
    EXPECT_EQ(empty.phase, 0);
    EXPECT_EQ(empty.position(), ostrel::PVector(7, 8));
    empty.set_position({1, 1});  // nothing to move

    empty.add_point({3, 4});
    run_frames(empty, 100);
    EXPECT_EQ(empty.current_point(), ostrel::PVector(3, 4));
    EXPECT_EQ(empty.phase, 0);

    empty.add_point({3, 4});
    empty.add_point({3, 4});
    run_frames(empty, 100);
    EXPECT_EQ(empty.current_point(), ostrel::PVector(3, 4));
    // Three points in one place do make a path, though one without length: the phase runs on while
    // the carry point stays.
    EXPECT_GT(empty.phase, 0);
}

TEST_F(PathTransporter, ZeroLengthSegmentsArePassedOver) {
    path.add_point({100, 0}, 2);  // a duplicate of the second corner
    ASSERT_EQ(path.points.size(), 5u);
    run_frames(path, 12000);
    expect_at(100, 0);
    // 13200 frames in all are 110 of 400. The side between the two equal points takes up no time,
    // so the point is 10 down the right side.
    run_frames(path, 1200);
    expect_at(100, 10);
}

TEST_F(PathTransporter, LengthsFollowMovedPointsAndShapeChanges) {
    run_frames(path, 1);
    EXPECT_DOUBLE_EQ(path.length(), 400);
    path.points[3]->set_position({0, 200});  // the last two sides grow
    run_frames(path, 1);
    // The side from (100, 100) to (0, 200) is the diagonal 141.42, and the closing side back to
    // the origin is 200. Opening the path drops that closing side.
    EXPECT_NEAR(path.length(), 100 + 100 + 141.42136 + 200, 1e-3);
    path.closed = false;
    run_frames(path, 1);
    EXPECT_NEAR(path.length(), 100 + 100 + 141.42136, 1e-3);
    KelvaneHandle* extra = path.add_point({0, 300});
    run_frames(path, 1);
    EXPECT_NEAR(path.length(), 100 + 100 + 141.42136 + 100, 1e-3);
    ASSERT_TRUE(path.remove_point(extra));
    // The handle is no longer in the path, so a second removal changes nothing and reports false.
    EXPECT_FALSE(path.remove_point(extra));
    run_frames(path, 1);
    EXPECT_NEAR(path.length(), 100 + 100 + 141.42136, 1e-3);

    // A point carried by another transporter bends the path the same way.
    KelvaneTransporterPath carrier(rate);
    carrier.add_point({0, 400});
    ASSERT_TRUE(carrier.add_passenger(path.points[3]));
    // The carrier has a single point and so puts its passenger there, at (0, 400). It must run
    // before path does, so that the side from (100, 100) is measured as 316.23 in the same frame.
    run_frames(carrier, 1);
    run_frames(path, 1);
    EXPECT_NEAR(path.length(), 100 + 100 + 316.22777, 1e-3);
}

TEST_F(PathTransporter, TouchesAnyPointAndFindsTheNearest) {
    EXPECT_TRUE(path.touches({0, 95}, 10));  // only the last corner is near
    EXPECT_FALSE(path.touches({50, 50}, 10));
    EXPECT_EQ(path.nearest_point({90, 80}), ostrel::PVector(100, 100));
    EXPECT_EQ(path.nearest_point({50, -10}), ostrel::PVector(0, 0));  // equal distance: the earlier point
    // The last point stands for the position of the whole path, and set_position moves that point
    // alone.
    EXPECT_EQ(path.position(), ostrel::PVector(0, 100));
    path.set_position({0, 120});
    EXPECT_EQ(path.points.back()->position(), ostrel::PVector(0, 120));
}

TEST_F(PathTransporter, PickReturnsTheNearestQualifyingPoint) {
    // Display states are brought up to date after points are placed and before picking, here and
    // again after the move below.
    for (KelvaneHandle* p : path.points) p->update_display_state();
    float best = 1e9f;
    EXPECT_EQ(path.pick({95, 90}, best), path.points[2]);
    best = 1e9f;
    path.points[2]->pickable = false;
    EXPECT_EQ(path.pick({95, 90}, best), nullptr);  // the others are out of reach
    path.points[1]->set_position({40, 0});
    path.points[1]->update_display_state();
    best = 1e9f;
    EXPECT_EQ(path.pick({20, 0}, best), path.points[0]);  // equal distance: the earlier point
}

TEST_F(PathTransporter, JsonAppendsPointsWithStoredIds) {
    KelvaneTransporterPath read(rate);
    read.deserialize(parse_json(R"({"radius": 12, "closed": false,
        "points": [{"x": 10, "y": 20}, 5, {"id": 42, "x": -1, "y": 2}]})"));
    // A skipped entry leaves no gap, so the third element of the array becomes points[1].
    ASSERT_EQ(read.points.size(), 2u);  // the non-object is skipped
    EXPECT_EQ(read.points[0]->position(), ostrel::PVector(10, 20));
    EXPECT_EQ(read.points[1]->id, 42);
    EXPECT_EQ(read.points[1]->owner(), &read);
    EXPECT_EQ(read.points[1]->radius(), 12);
    EXPECT_FALSE(read.closed);

    path.set_radius(9);
    ostrel::JSONObject json;
    path.serialize(json);
    EXPECT_FALSE(json.hasKey("position"));
    KelvaneTransporterPath copy(rate);
    copy.deserialize(json);
    ASSERT_EQ(copy.points.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.points[i]->id, path.points[i]->id);
        EXPECT_EQ(copy.points[i]->position(), path.points[i]->position());
        EXPECT_EQ(copy.points[i]->radius(), 9);
    }
    EXPECT_TRUE(copy.closed);

    // Reading into a path with points extends it.
    copy.deserialize_position(parse_json(R"({"points": [{"x": 1, "y": 1}]})"));
    EXPECT_EQ(copy.points.size(), 5u);
}

TEST_F(PathTransporter, DestroysItsPointsInOrder) {
    auto doomed = std::make_unique<KelvaneTransporterPath>(rate);
    // The ids are copied now because the handles are gone by the time the lines are compared.
    // Points go first to last, whereas the two handles of an AB transporter go in reverse.
    const int first = doomed->add_point({})->id;
    const int second = doomed->add_point({})->id;
    std::vector<KelvaneEntity*> handles;
    doomed->collect_handles(handles);
    EXPECT_EQ(handles.size(), 2u);
    console_lines.clear();
    doomed.reset();
    ASSERT_EQ(console_lines.size(), 2u);
    EXPECT_NE(console_lines[0].find("KelvaneHandle destroyed: " + std::to_string(first)), std::string::npos);
    EXPECT_NE(console_lines[1].find("KelvaneHandle destroyed: " + std::to_string(second)), std::string::npos);
}

TEST_F(PathTransporter, ParametersIncludeClosed) {
    std::vector<std::string> names;
    for (const auto& p : path.get_tweak_parameters()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SPEED", "SYNC", "LOOP", "CLOSED", "START", "MUTE"}));
    // The list is a temporary, but its setter still reaches the path itself. Index 3 is CLOSED,
    // and 0 means off.
    path.get_tweak_parameters()[3].set(0);
    EXPECT_FALSE(path.closed);
}

}  // namespace
