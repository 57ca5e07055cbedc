/*
 * Checks the transporter that carries its passengers along a straight segment between two handles.
 * Most cases set a speed or move an end, run a known number of frames at 48000 per second and
 * compare the carry point with a position worked out by hand. The others cover hit tests, picking,
 * handle ids, JSON and the order of destruction. The fixture's segment is 100 long, so x reads as
 * a percentage of the cycle.
 */
#include "app/entities/transporter_ab.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/entities/entity_drawing.h"
#include "app/entities/entity_id_scope.h"
#include "app/entities/transporter_circle.h"
#include "framework/json/json_value.h"
#include "transport_test_support.h"

namespace {

// An AB transporter from (0, 0) to (100, 0).
class ABTransporter : public TransportTest {
protected:
    KelvaneTransporterAB t{rate};
    Probe rider;

    void SetUp() override {
        TransportTest::SetUp();
        // The base SetUp runs first, so the clock and global settings are reset before the segment
        // is laid out.
        t.handle_b.set_position({100, 0});
        t.add_passenger(&rider);
    }
};

TEST_F(ABTransporter, HandlesTakeTheNextTwoIdsAndDieBFirst) {
    auto ab = std::make_unique<KelvaneTransporterAB>(rate);
    EXPECT_EQ(ab->handle_a.id, ab->id + 1);
    EXPECT_EQ(ab->handle_b.id, ab->id + 2);
    EXPECT_EQ(KelvaneEntity::id_counter, ab->id + 3);
    EXPECT_EQ(ab->handle_a.owner(), ab.get());
    EXPECT_EQ(ab->handle_a.display_name(), "TransporterAB(Handle)");
    EXPECT_EQ(ab->handle_b.kind(), KIND_TRANSPORTER);
    ab->handle_a.id = 11;
    ab->handle_b.id = 12;
    // Drops the lines printed so far, leaving just the two from destruction. B's line comes first,
    // as the ids 12 and 11 set above show.
    console_lines.clear();
    ab.reset();
    ASSERT_EQ(console_lines.size(), 2u);
    EXPECT_NE(console_lines[0].find("KelvaneHandle destroyed: 12"), std::string::npos);
    EXPECT_NE(console_lines[1].find("KelvaneHandle destroyed: 11"), std::string::npos);

    std::vector<KelvaneEntity*> handles;
    t.collect_handles(handles);
    EXPECT_EQ(handles, (std::vector<KelvaneEntity*>{&t.handle_a, &t.handle_b}));
}

// Neither end is moved, so the segment has no length. The carry point must still be exactly the
// origin after many frames.
TEST_F(ABTransporter, CoincidingEndsHoldTheCarryPoint) {
    KelvaneTransporterAB still(rate);
    run_frames(still, 12345);
    EXPECT_EQ(still.current_point(), ostrel::PVector(0, 0, 0));
}

TEST_F(ABTransporter, LoopingRunsAToBAndJumpsBackOnce) {
    t.set_speed(0.5f);
    // 24000 frames are half a second, at speed 0.5 a quarter of the cycle: x is 25. After 95990 of
    // the 96000 frames in a cycle x is just under 100, and 20 more carry it past the wrap. The
    // rider gets that jump through move_to and the ordinary steps through set_position.
    run_frames(t, 24000);
    EXPECT_NEAR(t.current_point().x, 25, 1e-3);
    EXPECT_EQ(rider.p, t.current_point());
    EXPECT_EQ(rider.moves, 0);
    run_frames(t, 71990);
    EXPECT_GT(t.current_point().x, 99.9);
    run_frames(t, 20);
    EXPECT_LT(t.current_point().x, 0.1);
    EXPECT_EQ(rider.moves, 1);
    EXPECT_FALSE(t.finished);
}

TEST_F(ABTransporter, OneShotStopsAtTheEndItRunsInto) {
    struct Case {
        float speed;
        float start;
        float rest_x;
    };
    // Forwards the run ends at B, backwards at A. The third case covers only the half segment from
    // 0.5 to 1, because an AB one-shot stops at an end and doesn't come round to its start.
    for (const Case& c : {Case{1, 0, 100}, Case{-1, 1, 0}, Case{2, 0.5f, 100}}) {
        SCOPED_TRACE(c.speed);
        t.set_speed(c.speed);
        t.start = c.start;
        t.set_loop(false);
        t.restart();
        run_frames(t, 10);
        EXPECT_FALSE(t.finished);
        run_frames(t, 48000);
        EXPECT_TRUE(t.finished);
        EXPECT_EQ(t.current_point().x, c.rest_x);
        // The fixture's transporter is shared by the rounds, so looping goes back on before the
        // next one switches it off.
        t.set_loop(true);
    }
}

TEST_F(ABTransporter, MovingAnEndBendsTheMotionAtOnce) {
    run_frames(t, 24000);       // phase 0.5
    t.set_position({100, 40});  // drags B
    run_frames(t, 1);
    EXPECT_NEAR(t.current_point().y, 20, 1e-2);

    // B riding on a circle follows it; the carry point follows the segment.
    KelvaneTransporterCircle circle(rate);
    circle.set_position({100, 0});
    circle.set_radius(50);
    ASSERT_TRUE(circle.add_passenger(&t.handle_b));
    // The circle must place the handle before t advances. Its first frame puts B almost straight
    // above the centre at (100, -50), and the midpoint of the segment is then at y -25.
    circle.advance(true);
    circle.move_passengers();
    EXPECT_NEAR(t.handle_b.position().y, -50, 1e-2);
    run_frames(t, 1);
    EXPECT_NEAR(t.current_point().y, -25, 1e-2);
}

TEST_F(ABTransporter, TouchesEitherEndOrTheCarryPoint) {
    run_frames(t, 24000);  // carry point at (50, 0)
    EXPECT_TRUE(t.touches({0, 5}, 10));
    EXPECT_TRUE(t.touches({100, 5}, 10));
    EXPECT_TRUE(t.touches({50, 5}, 10));
    EXPECT_FALSE(t.touches({25, 5}, 10));
    EXPECT_FALSE(t.touches({0, 10}, 10));  // strictly closer
    // Only the ends are candidates: (40, 0) is 10 away from the carry point, yet the answer is A.
    EXPECT_EQ(t.nearest_point({40, 0}), ostrel::PVector(0, 0));
    EXPECT_EQ(t.nearest_point({50, 0}), ostrel::PVector(100, 0));  // a tie goes to B
}

TEST_F(ABTransporter, PickTriesOnlyTheNearerHandle) {
    t.handle_a.update_display_state();
    t.handle_b.update_display_state();
    // best works both ways: on entry it is the distance to beat, and after a hit it holds the
    // distance found, here 3.
    float best = 1e9f;
    EXPECT_EQ(t.pick({3, 0}, best), &t.handle_a);
    EXPECT_FLOAT_EQ(best, 3);
    best = 1e9f;
    EXPECT_EQ(t.pick({97, 0}, best), &t.handle_b);
    best = 2;
    EXPECT_EQ(t.pick({97, 0}, best), nullptr);  // not better than the caller's best
    best = 1e9f;
    EXPECT_EQ(t.pick({50, 200}, best), nullptr);  // beyond the icon

    // Both handles within reach, the nearer one unpickable: no fallback to the other.
    t.handle_b.set_position({20, 0});
    t.handle_b.update_display_state();
    // The query at x 8 is 8 from A and 12 from B, so A is the one tried and its refusal ends the
    // search.
    t.handle_a.pickable = false;
    best = 1e9f;
    ASSERT_LT(20, get_entity_icon_size(48));
    EXPECT_EQ(t.pick({8, 0}, best), nullptr);
}

TEST_F(ABTransporter, JsonKeepsEndsIdsAndRadius) {
    t.handle_a.set_position({-5, 7});
    t.set_radius(35);
    ostrel::JSONObject json;
    t.serialize(json);
    EXPECT_FALSE(json.hasKey("position"));
    EXPECT_EQ(json.getInt("handle_a_id"), t.handle_a.id);
    EXPECT_EQ(json.getString("type"), "transporter_ab");

    KelvaneTransporterAB b(rate);
    // t is still alive with the same ids. No id scope is open here, and the stored ids are taken
    // over as they are.
    b.deserialize(json);
    EXPECT_EQ(b.id, t.id);
    EXPECT_EQ(b.handle_a.id, t.handle_a.id);
    EXPECT_EQ(b.handle_b.id, t.handle_b.id);
    EXPECT_EQ(b.handle_a.position(), ostrel::PVector(-5, 7));
    EXPECT_EQ(b.position(), ostrel::PVector(100, 0));
    EXPECT_EQ(b.radius(), 35);
    EXPECT_EQ(b.handle_a.radius(), 35);
    EXPECT_EQ(b.handle_b.radius(), 35);
    for (const auto& p : b.get_tweak_parameters()) EXPECT_NE(p.name, "RADIUS");

    // A malformed end point leaves that end alone.
    b.deserialize_position(parse_json(R"({"position_a": 3, "position_b": {"x": 1, "y": 2}})"));
    EXPECT_EQ(b.handle_a.position(), ostrel::PVector(-5, 7));
    EXPECT_EQ(b.handle_b.position(), ostrel::PVector(1, 2));
}

TEST_F(ABTransporter, StoredHandleIdsGoThroughTheDocumentScope) {
    std::vector<std::string> warnings;
    ostrel::set_warning_output_function([&](const std::string& line) { warnings.push_back(line); });
    {
        // Inside a scope a stored id is taken only if it is free and in range. Otherwise the
        // handle gets another id, and resolve leads from the stored number to the new one, as -4
        // shows.
        KelvaneEntityIdScope scope;
        KelvaneTransporterAB a(rate), b(rate);
        a.deserialize(parse_json(R"({"id": 500, "handle_a_id": 501, "handle_b_id": 502})"));
        b.deserialize(parse_json(R"({"id": 600, "handle_a_id": 501, "handle_b_id": -4})"));
        EXPECT_EQ(a.handle_a.id, 501);
        EXPECT_NE(b.handle_a.id, 501);  // already in use
        EXPECT_NE(b.handle_b.id, -4);   // out of range
        EXPECT_EQ(scope.resolve(-4), b.handle_b.id);
    }
    // The hook refers to the local vector, so it is removed before that vector goes away.
    ostrel::set_warning_output_function({});
    // One warning for the second use of 501 and one for -4.
    EXPECT_EQ(warnings.size(), 2u);
}

}  // namespace
