/*
 * Exercises the manipulators, which act on the generators inside their radius: how the weight
 * falls off, what apply adds to offsets and records in links, and the text, tweak rows, JSON and
 * ring drawn from the same settings. Tests that need a room build it through Scene, then call
 * apply directly or run whole control frames. Offsets and trigger counts add up on the entities,
 * so these tests each start from a new room. The last tests cover trigger manipulators, which
 * count hits on triggered generators and one-shot transporters.
 */
#include "app/entities/manipulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/entities/generator_oscillator.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/room.h"
#include "room_test_support.h"

namespace {

// A room whose generators and manipulators the test places; capacity updated like editing does.
struct Scene {
    KelvaneRoom room;

    // Works on any of the room's entity lists. The capacity update must come after the push, since
    // apply fills links only up to the capacity reserved for them.
    template <typename T, typename... A>
    T* add(std::vector<KelvaneEntity*>& list, A&&... args) {
        auto* e = new T(std::forward<A>(args)...);
        list.push_back(e);
        room.update_capacity();
        return e;
    }
    ConstantGenerator* generator(float x, float y) { return add<ConstantGenerator>(room.generators, x, y); }
    // Curve 0 gives a linear falloff, so with radius 100 a generator at distance 50 gets weight
    // 0.5. The position is left at its default, which the tests rely on being the origin.
    template <typename T>
    T* manipulator(float radius = 100, float curve = 0) {
        T* m = add<T>(room.manipulators);
        m->set_radius(radius);
        m->set_curve(curve);
        return m;
    }
};

// The weight is expm1(-curve * (1 - distance / radius)) / expm1(-curve), and the plain linear
// fraction when the curve is 0. At half the radius that is about 0.88 for curve 4, 0.5 for curve 0
// and 0.12 for curve -4, so a positive curve holds the weight up further out.
TEST(ManipulatorWeight, FollowsDistanceAndCurve) {
    struct Case {
        float distance, radius, curve, weight;
    };
    const Case cases[] = {
        {0, 100, 0, 1},
        {0, 100, 4, 1},
        {0, 100, -4, 1},
        {50, 100, 0, 0.5f},
        {50, 100, 4, static_cast<float>(std::expm1(-2.0) / std::expm1(-4.0))},
        {50, 100, -4, static_cast<float>(std::expm1(2.0) / std::expm1(4.0))},
        {100, 100, 0, 0},  // the edge itself is outside
        {150, 100, 0, 0},
        {10, 0, 0, 0},  // no zone without a radius
        {10, -50, 0, 0},
    };
    for (const Case& c : cases) {
        KelvaneManipulatorVolume m;
        m.set_radius(c.radius);
        m.set_curve(c.curve);
        EXPECT_NEAR(m.weight({c.distance, 0, 0}), c.weight, 1e-5f)
            << "distance " << c.distance << " radius " << c.radius << " curve " << c.curve;
    }
}

// Each volume manipulator adds 0.2 times its weight. The centre gets 0.2 + 0.2 = 0.4, the
// generator at 50 gets 0.1 + 0.1 = 0.2, and the one at 300 lies outside the radius of 100.
TEST(ManipulatorApply, AddsWeightedOffsetsThatSumOverManipulators) {
    Scene s;
    ConstantGenerator* centre = s.generator(0, 0);
    ConstantGenerator* half = s.generator(50, 0);
    ConstantGenerator* outside = s.generator(300, 0);
    auto* a = s.manipulator<KelvaneManipulatorVolume>();
    auto* b = s.manipulator<KelvaneManipulatorVolume>();
    a->max_offset = b->max_offset = 0.2f;
    a->apply(s.room);
    b->apply(s.room);
    EXPECT_FLOAT_EQ(centre->volume.offset, 0.4f);
    EXPECT_FLOAT_EQ(half->volume.offset, 0.2f);
    EXPECT_EQ(outside->volume.offset, 0.0f);
    // Links follow the order of the generator list and leave out those outside the zone. Element 3
    // holds the weight, 0.5 here, not the offset of 0.1.
    ASSERT_EQ(a->links.size(), 2u);
    EXPECT_FLOAT_EQ(a->links[1][3], 0.5f);
}

// A zone keeps the weights of the generators that cannot move, chunk after chunk while they stay;
// a carried generator, a zone moved mid-chunk, a new chunk, and between chunks a generator moved,
// picked up or set down must give the offsets and links a walk of the whole list gives (a room
// whose positions are not current walks it).
TEST(ManipulatorApply, KeptWeightsMatchAWalkOfTheList) {
    // Both rooms get the same entities and edits, but only kept has chunks begun, so walked never
    // has current positions and serves as the reference.
    Scene kept, walked;
    std::vector<ConstantGenerator*> generators[2];
    KelvaneManipulatorVolume* zones[2];
    KelvaneTransporterCircle* carriers[2];
    for (int s = 0; s < 2; ++s) {
        Scene& scene = s == 0 ? kept : walked;
        // A grid of 6 by 4 at a spacing of 25: index 7 sits at (25, 25) and index 16 at (100, 50).
        // The zone covers only part of it, so moves change which generators are linked.
        for (int i = 0; i < 24; ++i) {
            generators[s].push_back(
                scene.generator(static_cast<float>(i % 6) * 25.0f, static_cast<float>(i / 6) * 25.0f));
        }
        zones[s] = scene.manipulator<KelvaneManipulatorVolume>(60, 2);
        zones[s]->set_position({40, 30});
        zones[s]->max_offset = 0.3f;
        auto* carrier = scene.add<KelvaneTransporterCircle>(scene.room.transporters, 48000.0f);
        carrier->set_position({60, 40});
        carrier->set_radius(50);
        carrier->set_speed(2000);
        carrier->add_passenger(generators[s][7]);
        carrier->add_passenger(generators[s][16]);
        carriers[s] = carrier;
        // The update inside add ran before the passengers were put aboard, so it is repeated.
        scene.room.update_capacity();
    }
    for (int frame = 0; frame < 64; ++frame) {
        // Frames 40, 48 and 56 are multiples of 8, so these edits land before the end_chunk and
        // begin_chunk of the same pass.
        for (int s = 0; s < 2; ++s) {
            // Edits between chunks that add nothing, so no capacity update follows.
            if (frame == 40) generators[s][3]->set_position({70, 20});
            if (frame == 48) carriers[s]->add_passenger(generators[s][10]);
            if (frame == 56) std::erase(carriers[s]->passengers, generators[s][7]);
        }
        if (frame % 8 == 0) {
            kept.room.end_chunk();
            kept.room.begin_chunk();
            // If the positions were not current, both rooms would walk the list and the comparison
            // would prove nothing.
            ASSERT_TRUE(kept.room.positions_current());
        }
        // None of these frames starts a chunk, so weights kept since the chunk began go stale
        // here. Frames 13 and 14 move the zone twice in a row within one chunk.
        if (frame == 5 || frame == 13 || frame == 14) {
            for (KelvaneManipulatorVolume* z : zones) z->set_position({10.0f + static_cast<float>(frame), 50});
        }
        // A wider radius in mid-chunk must bring in generators that had no weight before, not just
        // rescale the kept ones.
        if (frame == 21) {
            for (KelvaneManipulatorVolume* z : zones) z->set_radius(90);
        }
        unsigned long long t = 0;
        kept.room.control_frame(true, nullptr, t);
        walked.room.control_frame(true, nullptr, t);
        ASSERT_FALSE(walked.room.positions_current());
        for (size_t i = 0; i < generators[0].size(); ++i) {
            // Compared exactly, with no tolerance: a kept weight has to be the very value the walk
            // computes.
            ASSERT_EQ(generators[0][i]->volume.offset, generators[1][i]->volume.offset) << frame << " " << i;
        }
        ASSERT_EQ(zones[0]->links, zones[1]->links) << frame;
    }
    // Two empty link lists would also compare equal, so this makes sure the zone reached
    // something.
    EXPECT_FALSE(zones[0]->links.empty());
}

TEST(ManipulatorApply, TargetsItsKindsParameterOnly) {
    Scene s;
    auto* osc = s.add<KelvaneGeneratorOscillator>(s.room.generators, 48000.0f);
    ConstantGenerator* plain = s.generator(0, 0);  // has no pitch to move
    // No max_offset is set, so the expected 0.2 and -4 are the defaults of the two kinds at full
    // weight.
    s.manipulator<KelvaneManipulatorPitch>()->apply(s.room);
    s.manipulator<KelvaneManipulatorCutoff>()->apply(s.room);
    EXPECT_FLOAT_EQ(osc->frequency.offset, 0.2f);
    EXPECT_FLOAT_EQ(osc->cutoff.offset, -4.0f);
    EXPECT_FLOAT_EQ(plain->cutoff.offset, -4.0f);
    EXPECT_EQ(plain->volume.offset, 0.0f);
}

// Muting stops the offset but not the link. A muted trigger manipulator differs: it empties its
// links.
TEST(ManipulatorApply, MutedChangesNothingButKeepsItsLinks) {
    Scene s;
    ConstantGenerator* g = s.generator(0, 0);
    auto* m = s.manipulator<KelvaneManipulatorVolume>();
    m->mute = true;
    m->apply(s.room);
    EXPECT_EQ(g->volume.offset, 0.0f);
    EXPECT_EQ(m->links.size(), 1u);
}

TEST(ManipulatorApply, NeverGrowsItsLinksButStillModulates) {
    Scene s;
    auto* m = s.manipulator<KelvaneManipulatorVolume>();
    // Generators added without a capacity update: the links are full, the offsets still land.
    auto* a = new ConstantGenerator(0, 0);
    auto* b = new ConstantGenerator(0, 0);
    s.room.generators = {a, b};
    // Reserved when the manipulator was added, with no generators in the room yet. An unchanged
    // capacity after apply shows that the links did not reallocate.
    const size_t capacity = m->links.capacity();
    m->apply(s.room);
    EXPECT_EQ(m->links.capacity(), capacity);
    EXPECT_LE(m->links.size(), capacity);
    EXPECT_FLOAT_EQ(a->volume.offset, -0.5f);
    EXPECT_FLOAT_EQ(b->volume.offset, -0.5f);
}

TEST(ManipulatorText, FormatsOffsetByKind) {
    struct Case {
        std::unique_ptr<KelvaneManipulator> m;
        float offset;
        const char* text;
    };
    Case cases[] = {
        {std::make_unique<KelvaneManipulatorPitch>(), 0.2f, "+20%"},
        {std::make_unique<KelvaneManipulatorVolume>(), -0.5f, "-50%"},
        {std::make_unique<KelvaneManipulatorRadius>(), 0.004f, "0%"},
        {std::make_unique<KelvaneManipulatorRadius>(), -0.004f, "0%"},
        {std::make_unique<KelvaneManipulatorCutoff>(), -4, "-4.0oct"},
        {std::make_unique<KelvaneManipulatorQ>(), 2, "+2.0oct"},
        {std::make_unique<KelvaneManipulatorQ>(), 0.04f, "+0.0oct"},
    };
    // Taken by reference because the unique_ptr makes a Case impossible to copy.
    for (Case& c : cases) {
        c.m->max_offset = c.offset;
        EXPECT_EQ(c.m->format_offset(), c.text) << c.m->type_name() << " " << c.offset;
    }
}

TEST(ManipulatorParameters, OffsetRowUsesTheKindsRangeAndEntryUnit) {
    KelvaneManipulatorCutoff cutoff;
    const auto rows = cutoff.get_tweak_parameters();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "MAX_OFFSET");
    EXPECT_EQ(rows[0].min, -10);
    EXPECT_EQ(rows[0].max, 10);
    EXPECT_EQ(rows[0].entry_scale, 1);
    EXPECT_EQ(rows[1].name, "RADIUS");
    EXPECT_EQ(rows[2].name, "CURVE");
    // The setter clamps 25 to 10 and must refresh curve_norm, the divisor expm1(-curve), along
    // with it; a stale one would scale the weights wrongly.
    rows[2].set(25);
    EXPECT_EQ(cutoff.curve, 10);
    EXPECT_FLOAT_EQ(cutoff.curve_norm, std::expm1(-10.0f));
    KelvaneManipulatorTrigger trigger;
    const auto trigger_rows = trigger.get_tweak_parameters();
    ASSERT_EQ(trigger_rows.size(), 2u);
    EXPECT_EQ(trigger_rows[0].name, "RADIUS");
    EXPECT_EQ(trigger_rows[1].name, "MUTE");
}

TEST(ManipulatorJson, RoundTripsItsKeys) {
    KelvaneManipulatorPitch a;
    a.set_position({10, -20, 0});
    a.set_radius(70);
    a.max_offset = 1.5f;
    a.set_curve(-3);
    a.mute = true;
    ostrel::JSONObject json;
    a.serialize(json);
    KelvaneManipulatorPitch b;
    b.deserialize(json);
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.position(), a.position());
    EXPECT_EQ(b.radius(), 70);
    EXPECT_EQ(b.max_offset, 1.5f);
    EXPECT_EQ(b.curve, -3);
    // curve_norm has to follow the loaded curve: -3 gives expm1(3).
    EXPECT_FLOAT_EQ(b.curve_norm, std::expm1(3.0f));
    EXPECT_TRUE(b.mute);

    KelvaneManipulatorTrigger trigger;
    ostrel::JSONObject trigger_json;
    trigger.serialize(trigger_json);
    EXPECT_FALSE(trigger_json.hasKey("curve"));
    EXPECT_TRUE(trigger_json.hasKey("max_offset"));
}

// Limits depend on the kind: max_offset 50 becomes 3 for pitch, -7 becomes -1 for volume and -40
// becomes -10 for cutoff. A negative radius becomes 0, and a missing one leaves 100.
TEST(ManipulatorJson, ClampsWhatAFileCannotMean) {
    struct Case {
        std::unique_ptr<KelvaneManipulator> m;
        const char* text;
        float radius, max_offset, curve;
    };
    Case cases[] = {
        {std::make_unique<KelvaneManipulatorPitch>(), R"({"radius": -30, "max_offset": 50, "curve": 3})", 0, 3, 3},
        {std::make_unique<KelvaneManipulatorVolume>(), R"({"max_offset": -7})", 100, -1, 0},
        {std::make_unique<KelvaneManipulatorCutoff>(), R"({"max_offset": -40, "curve": -99})", 100, -10, -10},
        {std::make_unique<KelvaneManipulatorQ>(), R"({"max_offset": 2.5})", 100, 2.5f, 0},
    };
    for (Case& c : cases) {
        c.m->set_curve(5);  // a missing "curve" resets it
        c.m->deserialize(parse_json(c.text));
        EXPECT_EQ(c.m->radius(), c.radius) << c.text;
        EXPECT_EQ(c.m->max_offset, c.max_offset) << c.text;
        EXPECT_EQ(c.m->curve, c.curve) << c.text;
    }
}

// The ring lies where the weight is one half. For radius 120 that is distance 60 at curve 0, about
// 99.7 at curve 4 and about 20.3 at curve -4. Small rings still get 8 dashes, and a zone without a
// radius gets none.
TEST(ManipulatorRing, HalfWeightRingMatchesTheWeight) {
    for (float curve : {0.0f, 4.0f, -4.0f}) {
        KelvaneManipulatorVolume m;
        m.set_radius(120);
        m.set_curve(curve);
        const auto ring = m.half_weight_ring();
        EXPECT_NEAR(m.weight({ring.distance, 0, 0}), 0.5f, 1e-3f) << curve;
        EXPECT_GE(ring.dashes, 8);
    }
    KelvaneManipulatorVolume tiny;
    tiny.set_radius(1);
    EXPECT_EQ(tiny.half_weight_ring().dashes, 8);
    KelvaneManipulatorVolume none;
    none.set_radius(0);
    EXPECT_EQ(none.half_weight_ring().dashes, 0);
}

TEST(TriggerManipulator, MarksTriggeredGeneratorsOnly) {
    Scene s;
    ConstantGenerator* triggered = s.generator(10, 0);
    triggered->playback = TRIGGERED;
    ConstantGenerator* continuous = s.generator(0, 10);
    ConstantGenerator* far = s.generator(500, 0);
    far->playback = TRIGGERED;
    auto* t = s.manipulator<KelvaneManipulatorTrigger>();
    t->apply(s.room);
    EXPECT_EQ(triggered->trigger_count, 1);
    // The bit is the id modulo 64, so manipulators whose ids differ by 64 share one.
    EXPECT_EQ(triggered->trigger_mask, uint64_t{1} << (t->id % 64));
    EXPECT_EQ(continuous->trigger_count, 0);
    EXPECT_EQ(far->trigger_count, 0);
    EXPECT_EQ(t->generators_touched, 1);

    t->mute = true;
    // Cleared by hand, since the count from the first apply would hide whether the muted one added
    // to it.
    triggered->trigger_count = 0;
    t->apply(s.room);
    EXPECT_EQ(triggered->trigger_count, 0);
    EXPECT_TRUE(t->links.empty());
}

TEST(TriggerManipulator, FlashesOnlyWhenSomethingNewComesUnder) {
    Scene s;
    ConstantGenerator* g = s.generator(0, 0);
    g->playback = TRIGGERED;
    auto* t = s.manipulator<KelvaneManipulatorTrigger>();
    t->apply(s.room);
    // apply is given no time, so the flash is dated from this first update after it. It lasts 120:
    // still on at 1119, off at 1120.
    EXPECT_TRUE(t->update_flash(1000));
    EXPECT_TRUE(t->update_flash(1119));
    EXPECT_FALSE(t->update_flash(1120));
    t->apply(s.room);  // same generator again: no new flash
    EXPECT_FALSE(t->update_flash(1200));
}

TEST(TriggerManipulator, CountsOnOneShotTransportersItTouchesButNotItsCarrier) {
    Scene s;
    auto* t = s.manipulator<KelvaneManipulatorTrigger>(50);
    auto* one_shot = new KelvaneTransporterCircle(48000);
    one_shot->set_loop(false);
    auto* looping = new KelvaneTransporterCircle(48000);
    auto* carrier = new KelvaneTransporterCircle(48000);
    // One-shot as well, so that carrying the trigger is what rules it out, not looping.
    carrier->set_loop(false);
    ASSERT_TRUE(carrier->add_passenger(t));
    for (KelvaneTransporterCircle* c : {one_shot, looping, carrier}) {
        c->set_position({0, 100, 0});  // carrying point (0, 0) at phase 0
        c->advance(false);
        s.room.transporters.push_back(c);
    }
    t->apply_to_transporters(s.room.transporters);
    EXPECT_EQ(one_shot->trigger_count, 1);
    EXPECT_EQ(looping->trigger_count, 0);
    EXPECT_EQ(carrier->trigger_count, 0);
    EXPECT_EQ(t->transporters_touched, 1);
}

}  // namespace
