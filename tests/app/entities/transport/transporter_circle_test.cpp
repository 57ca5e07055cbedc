/*
 * Checks the transporter that carries passengers round a circle, and with it the timing rules of
 * phase, start, one-shot runs and beat sync. Free-running cases count frames: at speed 1 a cycle
 * takes 48000 of them. Synced cases set the beat and run a single frame, because the phase is then
 * computed from the clock. Many cases write fields such as phase or sync directly to reach a state
 * without the side effects of the setters. The last groups cover JSON and the tweak parameters.
 */
#include "app/entities/transporter_circle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene/musical_tables.h"
#include "framework/json/json_value.h"
#include "transport_test_support.h"

namespace {

using CircleMotion = TransportTest;

TEST_F(CircleMotion, CarryPointFollowsPhaseRotationAndDirection) {
    struct Case {
        const char* what;
        float speed;
        float rotation;
        ostrel::PVector center;
        int frames;
        ostrel::PVector expected;
    };
    // Scene y grows downwards: phase 0 is straight above the centre, positive speed turns clockwise.
    const Case cases[] = {
        {"start above", 1, 0, {0, 0}, 1, {0, -100}},
        {"quarter turn right", 1, 0, {0, 0}, 12000, {100, 0}},
        {"half turn below", 1, 0, {0, 0}, 24000, {0, 100}},
        {"backwards to the left", -1, 0, {0, 0}, 12000, {-100, 0}},
        {"rotation moves phase 0", 1, 90, {0, 0}, 1, {100, 0}},
        {"around a centre", 2, 0, {50, -20}, 6000, {150, -20}},
    };
    // The angle is the phase in turns plus the rotation, and the radius is 100 by default. In the
    // last case 6000 frames at speed 2 make a quarter turn, which puts the point 100 to the right
    // of (50, -20), at (150, -20).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KelvaneTransporterCircle t(rate);
        t.set_speed(c.speed);
        t.rotation = c.rotation;
        t.set_position(c.center);
        run_frames(t, c.frames);
        // The tolerance covers the motion of a single frame: the cases that run one frame have
        // already moved about 0.013 along the circle.
        EXPECT_NEAR(t.current_point().x, c.expected.x, 0.05);
        EXPECT_NEAR(t.current_point().y, c.expected.y, 0.05);
        EXPECT_EQ(t.current_point().z, 0);
    }
}

TEST_F(CircleMotion, StoppedTransportMovesNothingAndMutedStillPlacesPassengers) {
    KelvaneTransporterCircle t(rate);
    Probe rider;
    ASSERT_TRUE(t.add_passenger(&rider));
    run_frames(t, 100, /*playing=*/false);
    EXPECT_EQ(t.phase, 0);

    t.sync = true;
    // With the default entry "1" a running transporter would be at phase 0.3 on this beat, so a
    // phase of 0 shows that the clock is ignored while stopped.
    set_beat(3.3);
    run_frames(t, 100, false);
    EXPECT_EQ(t.phase, 0);

    t.sync = false;
    t.set_mute(true);
    // Counts from zero again, so that the 100 placements below belong to the muted frames alone.
    rider.placed = 0;
    run_frames(t, 100);
    EXPECT_EQ(t.phase, 0);
    EXPECT_EQ(rider.placed, 100);
    EXPECT_EQ(rider.p, t.current_point());
}

TEST_F(CircleMotion, OneShotRunsExactlyOneCycleAndRestsOnStart) {
    for (float speed : {1.0f, -1.0f}) {
        SCOPED_TRACE(speed);
        KelvaneTransporterCircle t(rate);
        t.set_speed(speed);
        t.start = 0.25f;
        t.set_loop(false);
        t.restart();
        // Ten frames short of a full cycle. The next 20 run past its end, and the phase must then
        // be exactly start, not the few frames beyond it that were stepped.
        run_frames(t, 47990);
        EXPECT_FALSE(t.finished);
        EXPECT_NE(t.phase, 0.25);
        run_frames(t, 20);
        EXPECT_TRUE(t.finished);
        EXPECT_DOUBLE_EQ(t.phase, 0.25);
        run_frames(t, 1000);
        EXPECT_DOUBLE_EQ(t.phase, 0.25);
        EXPECT_NEAR(t.current_point().x, 100, 1e-3);  // 0.25 is a quarter turn: right of the centre

        t.restart();
        run_frames(t, 10);
        EXPECT_FALSE(t.finished);
    }
}

TEST_F(CircleMotion, SwitchingToOneShotStopsWhenStartComesRoundAgain) {
    KelvaneTransporterCircle t(rate);
    t.start = 0.25f;
    t.phase = 0.75;
    t.set_loop(false);
    // Forwards from 0.75 it is half a cycle to start at 0.25, so travelled is set to 0.5 as if the
    // other half had already been run. That leaves 24000 frames, which the two runs below bracket.
    EXPECT_DOUBLE_EQ(t.travelled, 0.5);
    run_frames(t, 23990);
    EXPECT_FALSE(t.finished);
    run_frames(t, 20);
    EXPECT_TRUE(t.finished);
    EXPECT_DOUBLE_EQ(t.phase, 0.25);

    // Backwards the remaining distance is measured the other way round.
    KelvaneTransporterCircle back(rate);
    back.set_speed(-1);
    back.start = 0.25f;
    back.phase = 0.75;
    back.set_loop(false);
    EXPECT_DOUBLE_EQ(back.travelled, 0.5);
    back.phase = 0.5;
    // travelled is worked out when looping is switched off, so the switch is flipped again after
    // the phase change. Backwards from 0.5 to 0.25 a quarter is left, which gives 0.75.
    back.set_loop(true);
    back.set_loop(false);
    EXPECT_DOUBLE_EQ(back.travelled, 0.75);

    t.set_loop(true);
    // Looping again clears the one-shot progress, and the finished transporter runs on.
    EXPECT_EQ(t.travelled, 0);
    run_frames(t, 10);
    EXPECT_FALSE(t.finished);
    EXPECT_GT(t.phase, 0);
}

TEST_F(CircleMotion, SyncedRestartWaitsForTheQuantizeGrid) {
    struct Case {
        double restart_at;
        double origin;
    };
    // The grid here is whole beats. A restart at 10.02 still counts as being on beat 10, while
    // 10.3 has missed it and waits for 11. One at 9.97 waits for the coming beat 10.
    for (const Case& c : {Case{10.02, 10}, Case{10.3, 11}, Case{9.97, 10}}) {
        SCOPED_TRACE(c.restart_at);
        KelvaneTransporterCircle t(rate);
        t.start = 0.5f;
        t.sync = true;
        set_beat(c.restart_at);
        t.restart();
        EXPECT_DOUBLE_EQ(t.sync_origin, c.origin);

        set_beat(c.origin - 0.01);
        // A phase that is neither start nor the expected result, so the next check proves that
        // waiting frames overwrite it.
        t.phase = 0.9;
        run_frames(t, 1);
        EXPECT_DOUBLE_EQ(t.phase, 0.5);  // waiting on start
        set_beat(c.origin + 0.25);       // entry "1": one cycle per beat
        run_frames(t, 1);
        // A quarter beat after the origin is a quarter cycle, added to start: 0.5 + 0.25.
        EXPECT_DOUBLE_EQ(t.phase, 0.75);
    }
}

TEST_F(CircleMotion, SyncedPhaseIsAFunctionOfTheClock) {
    KelvaneTransporterCircle t(rate);
    t.sync = true;
    t.set_beats_index(11);  // "-1/2": two cycles per beat, backwards
    ASSERT_EQ(kelvane_beats_values()[11].name, "-1/2");
    set_beat(0.125);
    run_frames(t, 1);
    // 0.125 beats at two cycles per beat is a quarter cycle, which taken backwards from 0 wraps to
    // 0.75.
    EXPECT_DOUBLE_EQ(t.phase, 0.75);
    set_beat(0.25);
    run_frames(t, 1);
    EXPECT_DOUBLE_EQ(t.phase, 0.5);

    // A synced one-shot rests on start once a whole cycle has passed.
    t.set_beats_index(nearest_beats_index(4));
    t.set_loop(false);
    t.start = 0.1f;
    set_beat(3);
    run_frames(t, 1);
    // Three of four beats are 0.75 of a cycle, plus the start of 0.1. At beat 4.5 more than one
    // cycle has passed, so the phase goes back to 0.1.
    EXPECT_NEAR(t.phase, 0.85, 1e-6);
    EXPECT_FALSE(t.finished);
    set_beat(4.5);
    run_frames(t, 1);
    EXPECT_NEAR(t.phase, 0.1, 1e-6);
    EXPECT_TRUE(t.finished);
}

TEST_F(CircleMotion, SyncSwitchKeepsTheFreeSpeedRoughly) {
    struct Case {
        float speed;
        const char* entry;
    };
    // At 120 bpm a cycle per second is half a beat... the cycle length in beats is bpm / (speed 60).
    for (const Case& c : {Case{0, "1"}, Case{2, "1"}, Case{0.5f, "4"}, Case{-1, "-2"}, Case{0.4f, "6"}}) {
        SCOPED_TRACE(c.speed);
        KelvaneTransporterCircle t(rate);
        t.set_speed(c.speed);
        t.set_sync(true);
        EXPECT_EQ(kelvane_beats_values()[static_cast<size_t>(t.beats_index)].name, c.entry);
        EXPECT_EQ(t.speed(), c.speed);  // the free speed is kept for switching back
    }
}

TEST_F(CircleMotion, SyncSwitchOnAFinishedOneShotKeepsItAtRest) {
    KelvaneTransporterCircle t(rate);
    t.set_loop(false);
    t.restart();
    run_frames(t, 48010);
    ASSERT_TRUE(t.finished);
    set_beat(7);
    t.set_sync(true);  // speed 1 at 120 bpm: entry "2"
    // The origin is set one whole cycle of 2 beats before beat 7, so the one-shot still counts as
    // complete and doesn't start a new round.
    EXPECT_DOUBLE_EQ(t.sync_origin, 5);
    run_frames(t, 1);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.phase, 0);

    // Switching off measures the one-shot progress from the clock.
    set_beat(5.5);
    t.set_sync(false);
    // Half a beat after the origin at 5 is a quarter of the 2-beat cycle.
    EXPECT_DOUBLE_EQ(t.travelled, 0.25);
}

TEST_F(CircleMotion, PassengersJumpWithMoveToOnlyOnce) {
    struct Case {
        const char* what;
        void (*act)(KelvaneTransporterCircle&);
    };
    const Case cases[] = {
        {"placed by the user",
         [](KelvaneTransporterCircle& t) {
             t.move_to({5, 5});
         }},
        {"restart", [](KelvaneTransporterCircle& t) { t.restart(); }},
        {"beats change while synced",
         [](KelvaneTransporterCircle& t) {
             // The field is written directly because set_sync causes a jump of its own, which
             // would hide whether the beats change does.
             t.sync = true;
             t.set_beats_index(3);
         }},
        {"unmute while synced",
         [](KelvaneTransporterCircle& t) {
             // Both fields bypass their setters for the same reason: the jump must come from
             // set_mute(false) alone.
             t.sync = true;
             t.mute = true;
             t.set_mute(false);
         }},
        {"sync switched on", [](KelvaneTransporterCircle& t) { t.set_sync(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KelvaneTransporterCircle t(rate);
        Probe rider;
        t.add_passenger(&rider);
        run_frames(t, 10);
        EXPECT_EQ(rider.moves, 0);
        c.act(t);
        run_frames(t, 10);
        // Only the first frame after the action uses move_to; the other nine use set_position.
        // placed counts both kinds, hence 20 over the two runs.
        EXPECT_EQ(rider.moves, 1);
        EXPECT_EQ(rider.placed, 20);
    }

    // Not a jump: beats change while free-running, mute while free-running.
    KelvaneTransporterCircle t(rate);
    Probe rider;
    t.add_passenger(&rider);
    // The beats entry has no effect on the motion while free-running, and muting just holds the
    // phase where it is, so neither leaves a gap to jump over.
    t.set_beats_index(3);
    t.set_mute(true);
    t.set_mute(false);
    run_frames(t, 10);
    EXPECT_EQ(rider.moves, 0);
}

TEST_F(CircleMotion, BeatsIndexIsClamped) {
    KelvaneTransporterCircle t(rate);
    EXPECT_EQ(kelvane_beats_values()[static_cast<size_t>(t.beats_index)].name, "1");
    // Indices outside the table go to the nearest valid one instead of wrapping round.
    t.set_beats_index(-5);
    EXPECT_EQ(t.beats_index, 0);
    t.set_beats_index(99);
    EXPECT_EQ(t.beats_index, 33);
}

using CircleJson = TransportTest;

TEST_F(CircleJson, RoundTripKeepsEveryKey) {
    KelvaneTransporterCircle a(rate);
    a.set_position({12, -7});
    a.set_radius(55);
    a.set_speed(-0.25f);
    a.mute = true;
    a.phase = 0.375;
    a.start = 0.5f;
    // Comes after speed, phase and start because it derives travelled from all three.
    a.set_loop(false);
    a.sync = true;
    a.set_beats_index(kelvane_beats_index_by_name(kelvane_beats_values(), "1/4"));
    a.rotation = 45;
    Probe p1, p2;
    a.add_passenger(&p1);
    // An empty slot in the passenger list must be skipped on writing: the stored ids below are
    // those of p1 and p2 only.
    a.passengers.push_back(nullptr);
    a.add_passenger(&p2);
    ostrel::JSONObject json;
    a.serialize(json);

    EXPECT_EQ(json.getString("type"), "transporter_circle");
    EXPECT_FLOAT_EQ(json.getFloat("beats"), 0.25f);  // the length, not the index
    const ostrel::JSONArray* ids = json.getJSONArray("passengers");
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->toIntArray(), (std::vector<int>{p1.id, p2.id}));

    KelvaneTransporterCircle b(rate);
    b.deserialize(json);
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.position(), a.position());
    EXPECT_EQ(b.radius(), 55);
    EXPECT_EQ(b.speed(), -0.25f);
    EXPECT_TRUE(b.mute);
    EXPECT_DOUBLE_EQ(b.phase, 0.375);
    EXPECT_EQ(b.start, 0.5f);
    EXPECT_FALSE(b.loop);
    EXPECT_DOUBLE_EQ(b.travelled, 0.125);  // backwards from 0.375, 0.875 of a cycle is left to 0.5
    EXPECT_TRUE(b.sync);
    EXPECT_EQ(b.beats_index, a.beats_index);
    EXPECT_EQ(b.rotation, 45);
    EXPECT_TRUE(b.passengers.empty());  // linked by the room
}

TEST_F(CircleJson, ValuesAreClampedOrWrappedOnRead) {
    struct Case {
        const char* json;
        double phase;
        float start;
        float rotation;
        const char* entry;
    };
    // Phase and start are clamped to 0..1, while rotation wraps into one turn, so -90 becomes 270
    // and 720 becomes 0. A beats length goes to a nearby entry of the same sign, and 0 reads as
    // "1".
    const Case cases[] = {
        {R"({"phase": 1.5, "start": -0.2, "rotation": -90})", 1, 0, 270, "1"},
        {R"({"phase": -3, "start": 7, "rotation": 720, "beats": 0})", 0, 1, 0, "1"},
        {R"({"beats": 5})", 0, 0, 0, "6"},
        {R"({"beats": -0.3})", 0, 0, 0, "-1/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        KelvaneTransporterCircle t(rate);
        t.set_beats_index(0);
        // Without a beats key the index must stay as it was, so that case begins on 23, the entry
        // "1". The others begin on 0 and have to be changed by the read.
        if (std::string(c.json).find("beats") == std::string::npos) t.set_beats_index(23);
        t.deserialize(parse_json(c.json));
        EXPECT_DOUBLE_EQ(t.phase, c.phase);
        EXPECT_EQ(t.start, c.start);
        EXPECT_EQ(t.rotation, c.rotation);
        EXPECT_EQ(kelvane_beats_values()[static_cast<size_t>(t.beats_index)].name, c.entry);
        EXPECT_EQ(t.radius(), 100);  // absent keys change nothing
        EXPECT_EQ(t.speed(), 1);
    }
}

using CircleParameters = TransportTest;

// Keeps the order of the list, so comparing the names also checks their positions.
std::vector<std::string> names_of(const std::vector<TweakParameter>& list) {
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p.name);
    return names;
}

TEST_F(CircleParameters, ListFollowsSyncAndSettersKeepRanges) {
    KelvaneTransporterCircle t(rate);
    EXPECT_EQ(names_of(t.get_tweak_parameters()),
              (std::vector<std::string>{"SPEED", "SYNC", "LOOP", "START", "ROTATION", "RADIUS", "MUTE"}));
    auto list = t.get_tweak_parameters();
    list[3].set(1.7f);
    EXPECT_EQ(t.start, 1);
    list[4].set(-45);
    EXPECT_EQ(t.rotation, 315);
    // The list was built before the change, yet format shows the new value: an entry reads the
    // transporter when asked.
    EXPECT_EQ(list[4].format(), "315deg");
    list[1].set(1);
    EXPECT_TRUE(t.sync);

    // The list has to be fetched again after sync changes, since its first entry is now BEATS in
    // place of SPEED.
    list = t.get_tweak_parameters();
    EXPECT_EQ(list[0].name, "BEATS");
    EXPECT_FALSE(list[0].entry_allowed);
    // 19.5 goes to index 20, and the step of -1 below then moves to index 19, "1/6".
    list[0].set(19.5f);  // rounds half away from zero: "1/4"
    EXPECT_EQ(list[0].format(), "1/4");
    tweak_step(list[0], -1, false);
    EXPECT_EQ(list[0].format(), "1/6");
}

}  // namespace
