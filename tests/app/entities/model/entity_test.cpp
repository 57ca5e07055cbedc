/*
 * Tests the parts an entity gets from its base class, through a Dot that supplies just the
 * required overrides, and the modulated values entities hold. Stored JSON goes in through
 * deserialize and deserialize_position, and the checks look at which values, ids and warnings come
 * out. Ids come from a static counter and picking and icon sizes depend on the global view_scale,
 * so tests that rely on either set it first instead of trusting what an earlier test left.
 */
#include "app/entities/entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "app/entities/entity_drawing.h"
#include "app/entities/entity_id_scope.h"
#include "app/entities/modulated_value.h"
#include "framework/json/json_value.h"
#include "model_test_support.h"

namespace {

// The smallest concrete entity: a point with a radius, using every default slot.
class Dot : public KelvaneEntity {
public:
    ostrel::PVector p;
    float r = 5;
    void draw(ostrel::PGraphics*) override {}
    const ostrel::PVector& position() const override { return p; }
    void set_position(const ostrel::PVector& v) override { p = v; }
    float radius() const override { return r; }
    void set_radius(float v) override { r = v; }
    std::string type_name() const override { return "dot"; }
    int kind() const override { return KIND_COMMENT; }
};

using EntityJson = WarningCapture;

TEST_F(EntityJson, RoundTripsBaseAndPositionKeys) {
    Dot a;
    a.pickable = false;
    a.p = {12.5f, -3, 7};
    a.r = 42;
    ostrel::JSONObject json;
    a.serialize(json);
    a.serialize_position(json);
    EXPECT_EQ(json.getString("type"), "dot");
    EXPECT_EQ(json.getInt("id"), a.id);

    Dot b;
    b.deserialize(json);
    b.deserialize_position(json);
    EXPECT_EQ(b.id, a.id);
    EXPECT_FALSE(b.pickable);
    EXPECT_EQ(b.p, ostrel::PVector(12.5f, -3, 0));  // z is not stored
    EXPECT_FLOAT_EQ(b.r, 42);
    EXPECT_TRUE(warnings.empty());
}

// A position that is a number instead of an object counts as missing, so both coordinates stay as
// they were.
TEST_F(EntityJson, MissingKeysKeepFreshIdAndPickable) {
    Dot d;
    const int32_t fresh = d.id;
    d.p = {1, 2, 0};
    d.deserialize(parse_json("{}"));
    d.deserialize_position(parse_json(R"({"position": 5})"));
    EXPECT_EQ(d.id, fresh);
    EXPECT_TRUE(d.pickable);
    EXPECT_EQ(d.p, ostrel::PVector(1, 2, 0));
}

// Once a position object is there, a missing coordinate becomes 0: the old y of 2 is not kept.
TEST_F(EntityJson, PositionWithoutYReadsZero) {
    Dot d;
    d.p = {1, 2, 0};
    d.deserialize_position(parse_json(R"({"position": {"x": 4}})"));
    EXPECT_EQ(d.p, ostrel::PVector(4, 0, 0));
}

// The counter holds the next id to hand out, so two entities made from 100 on leave it at 102.
TEST(EntityIds, ConstructorsTakeConsecutiveIds) {
    KelvaneEntity::id_counter = 100;
    Dot a, b;
    EXPECT_EQ(a.id, 100);
    EXPECT_EQ(b.id, 101);
    EXPECT_EQ(KelvaneEntity::id_counter, 102);
}

// The setter takes 64 bits and limits the value to 1 up to the largest int32. At the top next_id
// repeats the same id instead of wrapping to a negative one, so uniqueness ends there.
TEST(EntityIds, CounterNeverOverflows) {
    KelvaneEntity::set_id_counter(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(KelvaneEntity::id_counter, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(KelvaneEntity::next_id(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(KelvaneEntity::next_id(), std::numeric_limits<int32_t>::max());
    KelvaneEntity::set_id_counter(-5);
    EXPECT_EQ(KelvaneEntity::id_counter, 1);
}

using StoredIds = WarningCapture;

TEST_F(StoredIds, OutOfRangeIdsGetTheFreshIdWithAWarning) {
    struct Case {
        const char* json;
        bool kept;
    };
    // Both ends of the range, 0 and 1000000, are accepted, and 1000001 is the first one refused.
    // 99999999999 does not fit in 32 bits, so the check has to come before any narrowing.
    const Case cases[] = {
        {R"({"id": -1})", false}, {R"({"id": 1000001})", false}, {R"({"id": 99999999999})", false},
        {R"({"id": 0})", true},   {R"({"id": 1000000})", true},
    };
    for (const Case& c : cases) {
        warnings.clear();
        Dot d;
        const int32_t fresh = d.id;
        const ostrel::JSONObject json = parse_json(c.json);
        d.deserialize(json);
        if (c.kept) {
            EXPECT_EQ(d.id, json.getInt("id")) << c.json;
            EXPECT_FALSE(warned("entity id")) << c.json;
        } else {
            EXPECT_EQ(d.id, fresh) << c.json;
            EXPECT_TRUE(warned("is out of range")) << c.json;
        }
    }
}

TEST_F(StoredIds, DocumentScopeReplacesDuplicatesAndRemapsReferences) {
    KelvaneEntity::id_counter = 500;
    // The scope is not passed to deserialize, so it has to exist before the first entity is read
    // and live until the references are resolved.
    KelvaneEntityIdScope scope;
    std::vector<std::unique_ptr<Dot>> read;
    // In order: a first use of 7, a duplicate, an id out of range, no id at all, and a second
    // valid one. Fresh ids start at 500, clear of the stored 7 and 9.
    for (const char* text : {R"({"id": 7})", R"({"id": 7})", R"({"id": -3})", R"({})", R"({"id": 9})"}) {
        read.push_back(std::make_unique<Dot>());
        read.back()->deserialize(parse_json(text));
    }
    EXPECT_EQ(read[0]->id, 7);
    EXPECT_NE(read[1]->id, 7);  // a stored duplicate
    EXPECT_TRUE(warned("'7' is already in use"));
    EXPECT_EQ(scope.resolve(7), 7);  // references to 7 mean the first
    EXPECT_EQ(scope.resolve(-3), read[2]->id);
    EXPECT_EQ(scope.resolve(9), 9);
    std::vector<int32_t> ids;
    // Sorting puts equal ids side by side, where adjacent_find sees them.
    for (const auto& d : read) ids.push_back(d->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "ids must be unique";
}

TEST_F(StoredIds, StoredIdThatClashesWithAGivenFreshIdIsRemapped) {
    // Starting at 20 makes the fresh id of a equal to the id stored for b.
    KelvaneEntity::id_counter = 20;
    KelvaneEntityIdScope scope;
    Dot a;  // fresh 20, keeps it: its stored id is invalid
    a.deserialize(parse_json(R"({"id": -1})"));
    ASSERT_EQ(a.id, 20);
    Dot b;
    b.deserialize(parse_json(R"({"id": 20})"));
    EXPECT_NE(b.id, 20);
    // References to the stored 20 mean b, the entity that was written with it.
    EXPECT_EQ(scope.resolve(20), b.id);
    // A resolved id is not looked up again: -1 leads to a's 20, although a stored 20 leads to b.
    EXPECT_EQ(scope.resolve(-1), 20);
}

TEST(EntityPick, NearestPickableWithinReachWins) {
    view_scale = 1;
    Dot near, far, hidden, equal;
    near.icon_position = {10, 0, 0};
    far.icon_position = {30, 0, 0};
    hidden.icon_position = {0, 0, 0};
    hidden.pickable = false;
    equal.icon_position = {-10, 0, 0};
    float best = std::numeric_limits<float>::max();
    KelvaneEntity* chosen = nullptr;
    for (KelvaneEntity* e : std::vector<KelvaneEntity*>{&far, &hidden, &near, &equal}) {
        // pick lowers best on a hit and returns null otherwise, so the last hit is the nearest. An
        // entity has to be strictly nearer than best: equal, also at distance 10, comes after near
        // and does not replace it.
        if (KelvaneEntity* hit = e->pick({0, 0, 0}, best)) chosen = hit;
    }
    EXPECT_EQ(chosen, &near);  // the first of two equal distances
    EXPECT_FLOAT_EQ(best, 10);

    Dot out_of_reach;
    out_of_reach.icon_position = {48, 0, 0};
    float b2 = std::numeric_limits<float>::max();
    EXPECT_EQ(out_of_reach.pick({0, 0, 0}, b2), nullptr);
}

TEST(EntityIconSize, StaysBetween16And96Pixels) {
    // The size is in world units, and size times scale gives the pixels: 24 * 4 = 96 and 160 * 0.1
    // = 16 are the limits, while 48 * 2 = 96 just reaches the upper one unchanged.
    const std::pair<float, float> cases[] = {{1, 48}, {4, 24}, {0.1f, 160}, {2, 48}};
    for (auto [scale, size] : cases) {
        view_scale = scale;
        EXPECT_FLOAT_EQ(get_entity_icon_size(48), size) << scale;
    }
    // view_scale is global and would otherwise stay at 2 for later tests.
    view_scale = 1;
}

TEST(EntityDisplay, DefaultCopiesPositionIntoBothCaches) {
    Dot d;
    d.p = {3, 4, 0};
    d.update_display_state();
    EXPECT_EQ(d.display_position, d.p);
    EXPECT_EQ(d.icon_position, d.p);
}

TEST(ModulatedValueJson, ReadsPresentKeysAndSwapsInvertedLimits) {
    // The fields are value, offset, lowest factor, highest factor, current factor and whether the
    // offset is exponential.
    ModulatedValue m{50, 0, 0.25f, 4, 1, false};
    const ostrel::JSONObject json = parse_json(R"({"volume_min": 3, "volume_max": 1})");
    // The first name is the key of the value, the second the prefix of the limit keys. There is no
    // "volume" key here, so the value stays 50, and the limits 3 and 1 are exchanged.
    deserialize_modulated_value(json, "volume", "volume", m);
    EXPECT_FLOAT_EQ(m.value, 50);
    EXPECT_FLOAT_EQ(m.min_factor, 1);
    EXPECT_FLOAT_EQ(m.max_factor, 3);

    ostrel::JSONObject out;
    serialize_modulated_value(out, "frequency", "pitch", m);
    EXPECT_FLOAT_EQ(out.getFloat("frequency"), 50);
    EXPECT_FLOAT_EQ(out.getFloat("pitch_min"), 1);
    EXPECT_FLOAT_EQ(out.getFloat("pitch_max"), 3);
    EXPECT_FALSE(out.hasKey("offset"));
}

TEST(ModulatedValueGlide, FactorApproachesLimitedTarget) {
    struct Case {
        float offset;
        bool exponential;
        float target;
    };
    // A linear target is 1 + offset, an exponential one 2 to the power of offset, both held within
    // the factor limits: 1 + 5 = 6 becomes 4, 1 - 1 = 0 becomes 0.25, and 2^12 = 4096 becomes
    // 1024.
    const Case cases[] = {{0, false, 1},      {1, false, 2},    {5, false, 4},
                          {-1, false, 0.25f}, {12, true, 1024}, {-1, true, 0.5f}};
    for (const Case& c : cases) {
        ModulatedValue m{1, c.offset,     c.exponential ? 1.0f / 1024 : 0.25f, c.exponential ? 1024.0f : 4.0f,
                         1, c.exponential};
        m.smooth();
        // One step covers a thousandth of the gap, so from 1 towards 2 the factor becomes 1.001.
        // The offset is set just once and still steers the 20000 steps that follow.
        EXPECT_FLOAT_EQ(m.factor, 1 + (c.target - 1) * 0.001f) << c.offset;
        for (int i = 0; i < 20000; ++i) m.smooth();
        EXPECT_NEAR(m.factor, c.target, c.target * 1e-3) << c.offset;
    }
}

}  // namespace
