/*
 * Checks how a listener turns generators into a left and a right sample: gain by distance,
 * smoothing, volume, pan by heading, and storage as JSON. Constant stands in for a real generator,
 * so an expected sample can be worked out by hand from its value, distance and side.
 * update_capacity has to come before mix wherever smoothing or heard records are tested, because a
 * generator without a place in the tables is mixed at its full gain at once. Targets are renewed
 * once in 32 frames, so a move takes further mixes to be heard. The heading follows position
 * changes seen by mix and reads the shared global_settings for snapping.
 */
#include "app/entities/listener.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/entities/generator.h"
#include "app/entities/listener_stereo.h"
#include "app/scene/global_settings.h"
#include "framework/json/json_value.h"
#include "model_test_support.h"

namespace {

// A generator with a constant output.
class Constant : public KelvaneGenerator {
public:
    // Tests lower this to weight one generator against another; at 1 a mix yields the gain, pan
    // and volume alone.
    float value = 1;
    Constant(float x, float y, float radius, float curve = 0) : KelvaneGenerator(48000) {
        set_position({x, y, 0});
        // Written straight into the field, which lets a case hold a radius of 0 or -5.
        radius_.value = radius;
        set_curve(curve);
    }
    void draw(ostrel::PGraphics*) override {}
    std::string type_name() const override { return "constant"; }
    float output() const override { return value; }
    // Notes and playback changes leave the output as it is, so it depends on value only.
    void note_on() override {}
    void note_off() override {}
    void apply_playback(bool) override {}
};

// Gain runs from 1 at the centre to 0 on the rim. With curve 0 it is 1 - distance / radius, so 25
// of 100 gives 0.75. A positive curve keeps it high for longer and a negative one drops it early:
// halfway out, curve 10 gives about 0.993 and curve -10 about 0.0067. A radius of 0 or below is
// silent even at distance 0, where 0 / 0 would not be a number.
TEST(ListenerGain, FallsWithDistanceInsideTheRadius) {
    struct Case {
        float x, radius, curve;
        float gain;
    };
    const Case cases[] = {
        {0, 100, 0, 1},
        {0, 100, 10, 1},
        {0, 100, -10, 1},
        {25, 100, 0, 0.75f},
        {100, 100, 0, 0},  // on the rim
        {150, 100, 0, 0},
        {0, 0, 0, 0},
        {0, -5, 0, 0},
        {50, 100, 0.00005f, 0.5f},  // treated as linear
        {50, 100, 10, static_cast<float>((1 - std::exp(-5.0)) / (1 - std::exp(-10.0)))},
        {50, 100, -10, static_cast<float>(std::expm1(5.0) / std::expm1(10.0))},
    };
    for (const Case& c : cases) {
        KelvaneListener l;
        Constant g(c.x, 0, c.radius, c.curve);
        l.update_capacity({&g});
        EXPECT_NEAR(l.distance_gain(g), c.gain, 1e-6) << c.x << " r " << c.radius << " curve " << c.curve;
    }
}

TEST(ListenerGain, IgnoresZAndRecordsHeardGeneratorsWithinCapacity) {
    KelvaneListener l;
    Constant a(0, 0, 100), b(10, 0, 100), c(20, 0, 100), far(500, 0, 100);
    l.update_capacity({&a, &b});  // room for two records
    // Distance is taken in x and y alone. If z counted, a would be 1000 units away, far outside
    // its radius of 100.
    a.set_position({0, 0, 1000});
    // All four gains are asked for in this order. c would be heard at 0.8 but finds both places
    // taken, and far lies outside its radius.
    for (Constant* g : {&a, &b, &c, &far}) l.distance_gain(*g);
    ASSERT_EQ(l.heard.size(), 2u);
    EXPECT_FLOAT_EQ(l.heard[0].gain, 1);
    EXPECT_FLOAT_EQ(l.heard[1].x, 10);
    EXPECT_FLOAT_EQ(l.heard[1].gain, 0.9f);
}

TEST(ListenerMix, TargetsFollowTheRecomputeCycleAndSmooth) {
    KelvaneListener l;
    Constant g(0, 0, 100);
    std::vector<KelvaneGenerator*> gens{&g};
    l.update_capacity(gens);
    float left = 0, right = 0;
    l.mix(gens, left, right);
    EXPECT_FLOAT_EQ(left, 0.001f * 1.0f);  // one smoothing step of gain, volume at 1
    EXPECT_EQ(left, right);
    // Each mix closes 0.001 of the remaining difference, so 20000 of them leave 0.999^20000 of it,
    // about 2e-9 before float rounding.
    for (int i = 0; i < 20000; ++i) l.mix(gens, left, right);
    EXPECT_NEAR(left, 1, 1e-4);
    // A move is heard only from the next recompute frame on.
    g.set_position({50, 0, 0});
    // Mixes that still use the old target. With the counter at 1 there are 31 of them; at 0 there
    // are none, since the very next mix renews the targets.
    const int32_t until_recompute = (32 - l.frame_counter) % 32;
    for (int i = 0; i < until_recompute; ++i) l.mix(gens, left, right);
    EXPECT_NEAR(left, 1, 1e-3);
    l.mix(gens, left, right);
    // The target is now 0.5, so one smoothing step takes the sample from 1 to about 0.9995, just
    // under this limit of 0.9996.
    EXPECT_LT(left, 1 - 0.0004f);
    for (int i = 0; i < 20000; ++i) l.mix(gens, left, right);
    EXPECT_NEAR(left, 0.5f, 1e-3);
}

// update_capacity is not called, so no table place exists and distance 40 of 100 gives 0.6 in the
// very first mix, where a smoothed gain would stand at 0.0006. The null entry adds nothing to the
// sum.
TEST(ListenerMix, GeneratorBeyondTheTablesIsHeardUnsmoothed) {
    KelvaneListener mono;
    KelvaneListenerStereo stereo;
    Constant g(40, 0, 100);
    std::vector<KelvaneGenerator*> gens{&g, nullptr};
    float left, right;
    mono.mix(gens, left, right);
    EXPECT_FLOAT_EQ(left, 0.6f * 1.0f);
    stereo.mix(gens, left, right);
    // Straight to the right of the default heading: right side only.
    EXPECT_NEAR(left, 0, 1e-7);
    EXPECT_FLOAT_EQ(right, 0.6f);
}

// Mute moves the target of the volume to 0 and leaves the volume to glide there: starting at 1,
// each mix keeps 0.999 of it, and 1000 mixes leave about 0.368. The generator is at gain 1 without
// smoothing, so the output equals current_volume.
TEST(ListenerMix, MutedListenerFadesWithTheSmoothing) {
    KelvaneListener l;
    Constant g(0, 0, 100);
    std::vector<KelvaneGenerator*> gens{&g};
    l.mute = true;
    float left, right;
    for (int i = 0; i < 1000; ++i) l.mix(gens, left, right);
    EXPECT_NEAR(l.current_volume, std::pow(0.999f, 1000), 1e-4);
    EXPECT_NEAR(left, l.current_volume, 1e-6);
}

// The tables hold one place per generator of the room, whatever the ids: ids that reach a million,
// lie past what a file may hold or are used twice cost what small ones do and are heard the same.
TEST(ListenerTables, FollowWhatTheRoomHoldsNotItsIds) {
    struct Case {
        const char* what;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {"small ids", {1, 2, 3}},
        {"ids near a million", {1'000'000, 999'999, 999'998}},
        {"ids past what a file holds", {2'000'000'000, 3, INT32_MAX}},
        {"one id twice", {5, 5, 6}},
    };
    for (const bool stereo : {false, true}) {
        // The first case of each listener kind becomes the reference for the other three, so the
        // small ids have to stay first in the list.
        std::vector<size_t> small_sizes;
        std::vector<uint32_t> small_output;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (stereo ? ", stereo" : ", mono"));
            Constant a(10, 0, 100), b(-30, 20, 100), far(0, -50, 100);
            b.value = 0.5f;
            std::vector<KelvaneGenerator*> gens{&a, &b, &far};
            // Set before update_capacity, so a table sized by id would show up in the sizes below.
            for (size_t k = 0; k < gens.size(); ++k) gens[k]->id = c.ids[k];
            std::unique_ptr<KelvaneListener> l;
            if (stereo) {
                l = std::make_unique<KelvaneListenerStereo>();
            } else {
                l = std::make_unique<KelvaneListener>();
            }
            l->update_capacity(gens);
            // heard fills up only as generators are heard; its capacity, not its size, shows the
            // room set aside.
            std::vector<size_t> sizes{l->gains.size(), l->gain_targets.size(), l->heard.capacity()};
            for (const std::vector<float>& held : l->held_gain_targets) sizes.push_back(held.size());
            if (auto* s = dynamic_cast<KelvaneListenerStereo*>(l.get())) {
                for (const std::vector<float>* t : {&s->pans, &s->pan_targets, &s->pan_heard, &s->pan_cos, &s->pan_sin})
                    sizes.push_back(t->size());
                for (const std::vector<float>& held : s->held_pan_targets) sizes.push_back(held.size());
            }
            EXPECT_EQ(l->gains.size(), gens.size());
            // Heard through a move, mid-glide and settled.
            std::vector<uint32_t> output;
            for (int frame = 0; frame < 3000; ++frame) {
                // The distance drops from 50 to 20, which raises the gain target from 0.5 to 0.8.
                // The remaining 2000 frames cover the wait for the next renewal, the glide and the
                // settled level.
                if (frame == 1000) far.set_position({0, -20, 0});
                float left, right;
                l->mix(gens, left, right);
                // Comparing bits makes a difference in the last place, or a 0 against a -0, count
                // as a failure.
                output.push_back(std::bit_cast<uint32_t>(left));
                output.push_back(std::bit_cast<uint32_t>(right));
            }
            if (small_sizes.empty()) {
                small_sizes = sizes;
                small_output = output;
                continue;
            }
            EXPECT_EQ(sizes, small_sizes);
            EXPECT_TRUE(output == small_output);
        }
    }
}

// The two sides share one gain as the cosine and sine of an angle, so their squares add up to the
// squared gain. At distance 40 of 100 the gain is 0.6: ahead, each side gets 0.6 * 0.7071 = 0.424,
// and 0.18 + 0.18 = 0.36. y grows downwards, so a generator at y -40 is ahead at orientation 0.
TEST(ListenerPan, EqualPowerByTheSideAGeneratorLiesOn) {
    struct Case {
        float orientation;  // degrees
        float gx, gy;       // generator position, listener at the origin
        float left, right;
    };
    const float c = std::cos(std::numbers::pi_v<float> / 4);
    const Case cases[] = {
        {0, 40, 0, 0, 0.6f},              // right
        {0, -40, 0, 0.6f, 0},             // left
        {0, 0, -40, 0.6f * c, 0.6f * c},  // ahead
        {0, 0, 40, 0.6f * c, 0.6f * c},   // behind
        {0, 0, 0, c, c},                  // at the listener's position
        {90, 0, -40, 0.6f, 0},            // facing +x, a generator above is on the left
        {180, 40, 0, 0.6f, 0},
    };
    for (const Case& k : cases) {
        KelvaneListenerStereo l;
        l.set_orientation(k.orientation);
        Constant g(k.gx, k.gy, 100);
        std::vector<KelvaneGenerator*> gens{&g};
        float left, right;
        // Without update_capacity neither gain nor pan is smoothed, so a single mix already gives
        // the final values.
        l.mix(gens, left, right);
        EXPECT_NEAR(left, k.left, 1e-6) << k.orientation << " " << k.gx << "," << k.gy;
        EXPECT_NEAR(right, k.right, 1e-6) << k.orientation << " " << k.gx << "," << k.gy;
        EXPECT_NEAR(left * left + right * right, (k.left * k.left + k.right * k.right), 1e-6);
    }
}

TEST(ListenerPan, SmoothedPanFollowsTheTargetInsideTheTables) {
    KelvaneListenerStereo l;
    Constant g(40, 0, 100);
    std::vector<KelvaneGenerator*> gens{&g};
    l.update_capacity(gens);
    float left, right;
    for (int i = 0; i < 20000; ++i) l.mix(gens, left, right);
    EXPECT_NEAR(l.pans[0], 1, 1e-3);
    EXPECT_NEAR(right, 0.6f, 1e-3);
    // Near full right the left side shrinks in proportion to the pan error while the right side
    // hardly changes, hence the wider limit here.
    EXPECT_NEAR(left, 0, 2e-3);
}

// The heading is (sin, -cos) of the angle, so 0 degrees points up the screen. Reading back gives
// the angle within one turn: 450 comes back as 90 and -90 as 270.
TEST(ListenerOrientation, DegreesAndHeadingConvert) {
    struct Case {
        float degrees;
        float hx, hy, read_back;
    };
    const Case cases[] = {
        {0, 0, -1, 0}, {90, 1, 0, 90}, {180, 0, 1, 180}, {-90, -1, 0, 270}, {450, 1, 0, 90}, {-720, 0, -1, 0},
    };
    for (const Case& c : cases) {
        KelvaneListenerStereo l;
        l.set_orientation(c.degrees);
        EXPECT_NEAR(l.heading.x, c.hx, 1e-6) << c.degrees;
        EXPECT_NEAR(l.heading.y, c.hy, 1e-6) << c.degrees;
        EXPECT_NEAR(l.orientation(), c.read_back, 1e-3) << c.degrees;
    }
    KelvaneListenerStereo l;
    l.set_orientation(90);
    // Neither infinity nor a non-number has a direction; both calls leave the 90 degrees set
    // before.
    l.set_orientation(std::numeric_limits<float>::infinity());
    l.set_orientation(std::nanf(""));
    EXPECT_NEAR(l.heading.x, 1, 1e-6);
    auto list = l.get_tweak_parameters();
    EXPECT_EQ(list[0].name, "ORIENTATION");
    EXPECT_EQ(list[0].format(), "90deg");
}

class Heading : public ::testing::Test {
protected:
    KelvaneListenerStereo l;
    std::vector<KelvaneGenerator*> none;
    // The settings are shared by the whole program, so snap and grid must not leak into the next
    // test.
    void TearDown() override { global_settings = KelvaneGlobalSettings(); }
    // Carries the listener as a transporter does: set_position, then a mix.
    void carry(float x, float y) {
        l.set_position({x, y, 0});
        float a, b;
        l.mix(none, a, b);
    }
};

TEST_F(Heading, TurnsToTheDirectionOfTravelOnceMovedOneUnit) {
    global_settings.snap = false;
    carry(0, 0);
    // The point that travel is measured from stays at (0, 0) here. If it moved along, the next
    // carry would again cover only half a unit and never turn the heading.
    carry(0.5f, 0);
    EXPECT_NEAR(l.heading.y, -1, 1e-6) << "half a unit is not a step";
    carry(1, 0);
    EXPECT_NEAR(l.heading.x, 1, 1e-6);
    // Recent steps are summed over about 16 units of path.
    for (int i = 1; i <= 20; ++i) carry(1, static_cast<float>(i));
    // Twenty units down push the first step to the right out of the sum. If it were still counted,
    // x would be about 0.05.
    EXPECT_NEAR(l.heading.x, 0, 1e-6);
    EXPECT_NEAR(l.heading.y, 1, 1e-6);
}

TEST_F(Heading, SummedOverTheRecentPathLength) {
    global_settings.snap = false;
    carry(0, 0);
    for (int i = 1; i <= 4; ++i) carry(static_cast<float>(4 * i), 0);  // four steps of 4 to the right
    carry(16, 4);                                                      // then one step down
    // Newest first: (0,4), (4,0), (4,0), (4,0) reach 16 units; the oldest step is left out.
    const float m = std::sqrt(12.0f * 12.0f + 4.0f * 4.0f);
    // The sum is (12, 4), which gives (0.949, 0.316). Counting the oldest step as well would give
    // (16, 4) and a heading of (0.970, 0.243).
    EXPECT_NEAR(l.heading.x, 12 / m, 1e-5);
    EXPECT_NEAR(l.heading.y, 4 / m, 1e-5);
}

TEST_F(Heading, DraggingKeepsTheHeadingAndRestartsTheHistory) {
    global_settings.snap = false;
    l.set_orientation(90);
    l.move_to({100, 100, 0});
    carry(100, 100);
    EXPECT_NEAR(l.heading.x, 1, 1e-6);
    EXPECT_EQ(l.motion_count, 0u);
    // move_to restarts the measuring point, so the mix after it sees no travel. The same jump
    // through set_position would turn the heading towards (-100, 200).
    l.move_to({0, 300, 0});
    carry(0, 300);
    EXPECT_NEAR(l.heading.x, 1, 1e-6);
}

TEST_F(Heading, GridSizedStepsSnapToEightDirections) {
    struct Case {
        float step_x, step_y;
        bool snapped;
    };
    // The step lengths are 16.8, 15.5 and 36.1, so the first two lie on either side of half the
    // grid of 32.
    const Case cases[] = {{16, 5, true}, {15, 4, false}, {-20, 30, true}};
    for (const Case& c : cases) {
        KelvaneListenerStereo s;
        global_settings.snap = true;
        global_settings.grid = 32;
        float a, b;
        // The first mix fixes the point from which the step is measured.
        s.mix(none, a, b);
        s.set_position({c.step_x, c.step_y, 0});
        s.mix(none, a, b);
        // The angle in eighths of a turn, a whole number when snapped. The step (15, 4) stands at
        // 14.9 degrees, or 0.33, and keeps that value.
        const float angle = std::atan2(s.heading.y, s.heading.x) / (std::numbers::pi_v<float> / 4);
        const bool on_grid = std::fabs(angle - std::round(angle)) < 1e-5f;
        EXPECT_EQ(on_grid, c.snapped) << c.step_x << "," << c.step_y;
        EXPECT_NEAR(std::hypot(s.heading.x, s.heading.y), 1, 1e-6);
    }
}

using ListenerJson = WarningCapture;

TEST_F(ListenerJson, RoundTripsBothKinds) {
    KelvaneListener a;
    a.set_position({3, 4, 0});
    a.volume = 2;
    a.mute = true;
    KelvaneListenerStereo s;
    s.set_position({-7, 1, 0});
    s.volume = 0.5f;
    s.set_orientation(135);
    for (KelvaneListener* l : std::vector<KelvaneListener*>{&a, &s}) {
        ostrel::JSONObject json;
        l->serialize(json);
        EXPECT_FALSE(json.hasKey("radius"));
        std::unique_ptr<KelvaneListener> b;
        if (l->is_stereo()) {
            b = std::make_unique<KelvaneListenerStereo>();
        } else {
            b = std::make_unique<KelvaneListener>();
        }
        EXPECT_EQ(json.getString("type"), b->type_name());
        b->deserialize(json);
        ostrel::JSONObject again;
        b->serialize(again);
        if (l->is_stereo()) {
            // Degrees pass through a unit vector: equal up to float rounding.
            EXPECT_NEAR(again.getFloat("orientation"), 135, 1e-3);
            // With the rounded orientation replaced, the texts of all other keys can be compared
            // exactly.
            again.setFloat("orientation", json.getFloat("orientation"));
        }
        EXPECT_EQ(again.serialize(0), json.serialize(0));
        EXPECT_FLOAT_EQ(b->current_volume, l->volume) << "no fade-in after loading";
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ListenerJson, ReadValuesAreLimitedAndMissingKeysKept) {
    KelvaneListenerStereo l;
    l.volume = 3;
    // A key that is absent leaves its value alone, so the volume stays at 3. Volumes that are read
    // are held between 0 and 4.
    l.deserialize(parse_json(R"({"orientation": -90})"));
    EXPECT_FLOAT_EQ(l.volume, 3);
    EXPECT_NEAR(l.orientation(), 270, 1e-3);
    ostrel::JSONObject out;
    l.serialize(out);
    EXPECT_NEAR(out.getFloat("orientation"), 270, 1e-3);
    l.deserialize(parse_json(R"({"volume": 12})"));
    EXPECT_FLOAT_EQ(l.volume, 4);
    l.deserialize(parse_json(R"({"volume": -1})"));
    EXPECT_FLOAT_EQ(l.volume, 0);
}

TEST(ListenerDisplay, CopiesUnderTheLockForDrawing) {
    KelvaneListenerStereo l;
    Constant g(10, 0, 100);
    std::vector<KelvaneGenerator*> gens{&g};
    // Without room in heard, the mix would record nothing and the display copy would stay empty.
    l.update_capacity(gens);
    float a, b;
    l.mix(gens, a, b);
    l.set_orientation(90);
    // The display fields show the state at the last call, so this follows both the mix and the
    // turn.
    l.update_display_state();
    EXPECT_EQ(l.heard_display.size(), 1u);
    EXPECT_FLOAT_EQ(l.display_peak, l.peak);
    EXPECT_NEAR(l.display_heading.x, 1, 1e-6);
}

}  // namespace
