// The room generator's gate, rewind and freeze, its JSON, and the room factories it depends on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/entities/comment_box.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/entity_factories.h"
#include "tests/app/scene/room/room_test_support.h"

namespace {

constexpr float rate = 48000;
constexpr int ramp = 240;  // 5 ms at 48 kHz

// Whether a captured warning line ends with `text` (lines carry a time stamp in front).
bool ends_with(const std::string& line, const std::string& text) {
    // The size test must come first: with a shorter line the unsigned subtraction would wrap and
    // `compare` would throw.
    return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
}

// A constant voice that records what the nested pass does to it.
class ProbeGenerator : public ConstantGenerator {
public:
    int processed = 0;
    int rewinds = 0;
    bool playing = true;
    void process() override {
        // Calls the generator base directly, past `ConstantGenerator`, so the common per-frame
        // work is still done before the call is counted.
        KelvaneGenerator::process();
        ++processed;
    }
    // Only records the flag, which lets a test see when the room stops its contents.
    void set_playing(bool p) override { playing = p; }
    void rewind() override {
        KelvaneGenerator::rewind();
        ++rewinds;
    }
};

// A triggered room holding a probe voice, a mono listener on it and a circle transporter.
class TriggeredRoom : public WarningCapture {
protected:
    KelvaneGeneratorRoom room{rate};
    // SetUp puts this and `circle` into the room's lists and nothing here deletes them; the
    // fixture keeps the pointers only to look at them.
    ProbeGenerator* voice = new ProbeGenerator();
    KelvaneTransporterCircle* circle = new KelvaneTransporterCircle(rate);

    void SetUp() override {
        WarningCapture::SetUp();
        voice->id = 1;
        auto* listener = new KelvaneListener();
        listener->id = 2;
        circle->id = 3;
        room.room.generators.push_back(voice);
        room.room.listeners.push_back(listener);
        room.room.transporters.push_back(circle);
        room.update_capacity();
        room.playback = TRIGGERED;
        // `playback` is a plain field, so the change has to be applied. A triggered room then
        // stays closed until `note_on`.
        room.apply_playback(true);
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) room.process();
    }
};

TEST_F(TriggeredRoom, ClosedRoomIsNotEvaluated) {
    // A left-over output value is planted here to show that a closed room clears it instead of
    // repeating it.
    room.room.last_left = 0.5f;
    run(100);
    EXPECT_EQ(voice->processed, 0);
    EXPECT_EQ(room.output(), 0.0f);
    EXPECT_EQ(room.room.last_left, 0.0f);
}

TEST_F(TriggeredRoom, TriggerOpensOverFiveMilliseconds) {
    room.note_on();
    // The first frame goes to the restart and does not raise the level, so the ramp counts from
    // the next one: 120 of 240 frames give 0.5.
    run(1);
    EXPECT_EQ(voice->rewinds, 1);  // the restart rewinds the closed room at once
    run(ramp / 2);
    EXPECT_NEAR(room.level, 0.5f, 1e-3f);
    run(ramp / 2);
    EXPECT_NEAR(room.level, 1.0f, 1e-5f);
    run(4000);  // listener gain and volume settle
    EXPECT_GT(room.output(), 0.1f);
}

TEST_F(TriggeredRoom, RetriggerFadesRewindsAndReopens) {
    room.note_on();
    run(ramp + 1000);
    const double before = circle->phase;
    // Without this the later check that the phase went back could not mean anything.
    ASSERT_GT(before, 0.0);
    const int rewinds = voice->rewinds;

    room.note_on();
    // The room is fully open, so a second trigger first fades it out: after 120 of 240 frames the
    // level is 0.5 and nothing has been rewound. The rewind waits for silence, where the jump in
    // phase cannot be heard.
    run(ramp / 2);
    EXPECT_NEAR(room.level, 0.5f, 1e-3f);
    EXPECT_EQ(voice->rewinds, rewinds);
    // The other half of the fade, plus one frame in which the rewind happens.
    run(ramp / 2 + 1);
    EXPECT_EQ(voice->rewinds, rewinds + 1);
    EXPECT_FALSE(room.restart_pending);
    EXPECT_LT(circle->phase, before);
    run(ramp + 1);
    EXPECT_FLOAT_EQ(room.level, 1.0f);
}

TEST_F(TriggeredRoom, ReleaseFreezesTransportThenIdles) {
    room.note_on();
    run(ramp + 100);
    EXPECT_TRUE(voice->playing);
    room.note_off();
    // The contents are told to stop on the first frame after the release, long before the fade is
    // over.
    run(1);
    EXPECT_FALSE(voice->playing);
    const double phase = circle->phase;
    run(ramp / 2);
    // The fade is about half done and the room can still be heard, yet the transporter has not
    // moved.
    EXPECT_EQ(circle->phase, phase);
    EXPECT_GT(room.level, 0.0f);
    // By now 361 frames have passed since the release, more than the 240 of the fade, so the level
    // is exactly zero.
    run(ramp);
    EXPECT_EQ(room.level, 0.0f);
    const int processed = voice->processed;
    run(50);
    // Once silent, the room no longer runs its contents, and its last output is cleared as in a
    // room that was never opened.
    EXPECT_EQ(voice->processed, processed);
    EXPECT_EQ(room.room.last_left, 0.0f);
    EXPECT_EQ(room.room.last_right, 0.0f);
}

TEST_F(TriggeredRoom, ContinuousFollowsMuteWithAFade) {
    room.playback = CONTINUOUS;
    room.mute = true;
    room.apply_playback(true);
    // Applied with true, the muted state takes hold at once, without a fade.
    EXPECT_EQ(room.level, 0.0f);
    run(10);
    EXPECT_GT(voice->processed, 0);  // muting never stops the nested evaluation
    // Here the flag alone is changed, and `process` picks it up by itself and fades: 60 of 240
    // frames give 0.25.
    room.mute = false;
    run(ramp / 4);
    EXPECT_NEAR(room.level, 0.25f, 1e-3f);
}

TEST_F(TriggeredRoom, ClampLimitsTheNestedSum) {
    // Far above the limit, so the sum has to be cut. The lower bound of 0.9 below shows that the
    // output is limited and not just silent.
    voice->value = 50;
    room.playback = CONTINUOUS;
    room.apply_playback(true);
    room.clamp = true;
    run(6000);
    EXPECT_LE(room.output(), 1.0f);
    EXPECT_GT(room.output(), 0.9f);
}

TEST(RoomGeneratorText, LabelAndName) {
    KelvaneGeneratorRoom room(rate);
    room.id = 7;
    // With no text the label is made from the id, padded to three digits.
    EXPECT_EQ(room.label(), "ROOM[007]");
    const auto parameters = room.get_tweak_parameters();
    ASSERT_GE(parameters.size(), 3u);
    EXPECT_EQ(parameters[0].name, "NAME");
    EXPECT_EQ(parameters[0].format(), "-");
    EXPECT_EQ(parameters[2].name, "CLAMP");
    // The parameter list was fetched before this change, and its text must still follow the room's
    // current name.
    room.text = "drums";
    EXPECT_EQ(room.label(), "drums");
    EXPECT_EQ(parameters[0].format(), "drums");
    EXPECT_EQ(room.parameter_modulation(PARAMETER_PITCH), nullptr);
}

TEST(RoomView, ReadResetsAndLimitsScale) {
    RoomView view;
    // Values that differ from the defaults, so the read below has to reset what the text leaves
    // out. It gives only a scale, and 0.05 is raised to the minimum of 0.1.
    view.pan = {5, 6, 0};
    view.play = false;
    read_room_view(view, parse_json(R"({"scale": 0.05})"));
    EXPECT_FLOAT_EQ(view.scale, 0.1f);
    EXPECT_EQ(view.pan.x, 0.0f);
    EXPECT_TRUE(view.play);
    ostrel::JSONObject out;
    view.pan = {3, 4, 0};
    // The last argument decides whether "play" is written; pan is written either way.
    write_room_view(view, out, false);
    EXPECT_FALSE(out.hasKey("play"));
    RoomView back;
    read_room_view(back, out);
    EXPECT_EQ(back.pan.x, 3.0f);
    EXPECT_EQ(back.pan.y, 4.0f);
}

class RoomJson : public WarningCapture {
protected:
    KelvaneStateContext context{rate, {}};
};

TEST_F(RoomJson, NestedRoomReadsWithItsView) {
    KelvaneRoom world;
    ASSERT_TRUE(world.deserialize(parse_json(R"({"generators": [{"type": "generator_room", "id": 4, "name": "inner",
        "clamp": true, "room": {"view": {"pan": {"x": 10, "y": -2}, "scale": 2},
        "generators": [{"type": "generator_oscillator", "id": 5}], "listeners": [{"type": "listener", "id": 6}]}}]})"),
                                  context));
    ASSERT_EQ(world.generators.size(), 1u);
    // The cast also checks that the factory built the right class, since the list holds only base
    // pointers.
    auto* room = dynamic_cast<KelvaneGeneratorRoom*>(world.generators[0]);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->text, "inner");
    EXPECT_TRUE(room->clamp);
    EXPECT_EQ(room->room.generators.size(), 1u);
    EXPECT_EQ(room->room.listeners.size(), 1u);
    EXPECT_EQ(room->room.view.pan.x, 10.0f);
    EXPECT_EQ(room->room.view.scale, 2.0f);
}

TEST_F(RoomJson, FailedNestedDocumentKeepsOldContentsAndFailsTheOuterRead) {
    KelvaneGeneratorRoom room(rate);
    room.room.listeners.push_back(new KelvaneListener());
    room.deserialize(parse_json(R"({"room": {"generators": [{"type": "bogus"}]}})"));
    // The nested read reports failure through this flag. The old listener survives because the
    // contents are replaced only after the whole nested document has been read.
    EXPECT_FALSE(room.room_loaded);
    EXPECT_EQ(room.room.listeners.size(), 1u);
    EXPECT_TRUE(warned("unknown generator type: 'bogus'"));

    KelvaneRoom world;
    // The failure lies one level down, yet the outer read fails as a whole: even the valid
    // listener beside the room is not kept.
    EXPECT_FALSE(world.deserialize(parse_json(R"({"generators": [{"type": "generator_room",
        "room": {"listeners": [{"type": "nope"}]}}], "listeners": [{"type": "listener"}]})"),
                                   context));
    EXPECT_TRUE(world.generators.empty());
    EXPECT_TRUE(world.listeners.empty());
}

// A document nesting rooms `depth` deep, with a listener at the bottom.
std::string nested_rooms(int depth) {
    std::string text = R"({"listeners": [{"type": "listener"}]})";
    // Builds from the inside out, each round wrapping the text so far in one more room. Depth 0 is
    // the bare listener document.
    for (int i = 0; i < depth; ++i) text = R"({"generators": [{"type": "generator_room", "room": )" + text + "}]}";
    return text;
}

TEST_F(RoomJson, NestingBombIsRefused) {
    KelvaneRoom deep;
    // The deepest nesting this test expects to load. The 100 below must stay above `max_nesting`,
    // or the second half tests nothing.
    EXPECT_TRUE(deep.deserialize(parse_json(nested_rooms(KelvaneRoom::max_nesting - 1)), context));
    EXPECT_EQ(deep.generators.size(), 1u);

    KelvaneRoom bomb;
    EXPECT_FALSE(bomb.deserialize(parse_json(nested_rooms(100)), context));
    EXPECT_TRUE(bomb.generators.empty());
    EXPECT_TRUE(warned("rooms are nested deeper than"));
}

TEST_F(RoomJson, RoomCannotMoveIntoItself) {
    KelvaneRoom world;
    auto* outer = new KelvaneGeneratorRoom(rate);
    auto* inner = new KelvaneGeneratorRoom(rate);
    outer->room.generators.push_back(inner);
    world.generators.push_back(outer);
    EXPECT_FALSE(world.move_entity(outer, outer->room));
    // The target may lie at any depth inside the moved room, so comparing it with the room's
    // direct contents is not enough. Such a move would cut `outer` off from the world and make it
    // contain itself.
    EXPECT_FALSE(world.move_entity(outer, inner->room));
    EXPECT_EQ(world.generators.size(), 1u);
}

struct UnknownCase {
    const char* list;
    const char* family;
};

// GoogleTest finds this by its name. Without it, the raw bytes of the struct would be printed,
// which are pointers that can change from run to run.
void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.list; }

class UnknownType : public RoomJson, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownType, WarnsExactlyAndFails) {
    const UnknownCase c = GetParam();
    KelvaneRoom world;
    // The unknown type is a real one with an "s" added, so a match on the beginning of the name
    // would wrongly accept it. The manipulator is valid, but must not stay behind after the failed
    // read.
    const std::string text = std::string(R"({")") + c.list + R"(": [{"type": "generator_rooms"}],
        "manipulators": [{"type": "manipulator_pitch"}]})";
    EXPECT_FALSE(world.deserialize(parse_json(text), context));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_PRED2(ends_with, warnings[0], std::string("unknown ") + c.family + " type: 'generator_rooms'");
    EXPECT_TRUE(world.manipulators.empty());
}

// The last argument names each case after its list, which works because such names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, UnknownType,
                         ::testing::Values(UnknownCase{"generators", "generator"}, UnknownCase{"listeners", "listener"},
                                           UnknownCase{"transporters", "transporter"}),
                         [](const auto& info) { return std::string(info.param.list); });

TEST_F(RoomJson, UnknownManipulatorWarns) {
    // A missing type reads as an empty string and goes the same way as an unknown one: a warning
    // and a null result.
    EXPECT_EQ(kelvane_state_create_manipulator(parse_json(R"({})")), nullptr);
    EXPECT_PRED2(ends_with, warnings.back(), "unknown manipulator type: ''");
}

TEST_F(RoomJson, SamplerAsksTheLookupByName) {
    std::string asked = "-";
    context.sample_lookup = [&](const std::string& name) -> ostrel::SamplerT<float>* {
        asked = name;
        if (name != "bell") return nullptr;
        // Nothing here deletes the new sampler; it is handed over through the returned pointer.
        // The array form of `shared_ptr` frees the four floats with `delete[]`.
        return new ostrel::SamplerT<float>(std::shared_ptr<const float[]>(new float[4]{0, 1, 0, -1}), 4, rate);
    };
    std::unique_ptr<KelvaneEntity> found(
        kelvane_state_create_generator(parse_json(R"({"type": "generator_sampler", "sample_name": "bell"})"), context));
    auto* sampler = dynamic_cast<KelvaneGeneratorSampler*>(found.get());
    ASSERT_NE(sampler, nullptr);
    EXPECT_NE(sampler->sampler, nullptr);
    EXPECT_EQ(sampler->sample_name, "bell");
    EXPECT_TRUE(warnings.empty());

    std::unique_ptr<KelvaneEntity> missing(
        kelvane_state_create_generator(parse_json(R"({"type": "generator_sampler", "sample_name": "gone"})"), context));
    // A lost sample does not fail the load: the generator is still made, only without a sampler,
    // and keeps its place in the room.
    ASSERT_NE(dynamic_cast<KelvaneGeneratorSampler*>(missing.get()), nullptr);
    EXPECT_EQ(static_cast<KelvaneGeneratorSampler*>(missing.get())->sampler, nullptr);
    EXPECT_EQ(asked, "gone");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_PRED2(ends_with, warnings[0], "sample 'gone' not found. generator is loaded but stays silent.");

    // Calling an empty `std::function` throws, so the factory has to test the lookup before using
    // it. The result is the same warning, here with an empty name.
    context.sample_lookup = nullptr;
    std::unique_ptr<KelvaneEntity> unnamed(
        kelvane_state_create_generator(parse_json(R"({"type": "generator_sampler"})"), context));
    EXPECT_NE(unnamed, nullptr);
    EXPECT_PRED2(ends_with, warnings.back(), "sample '' not found. generator is loaded but stays silent.");
}

TEST_F(RoomJson, RoomGeneratorUsesTheContextLookupForItsNestedScene) {
    int asked = 0;
    context.sample_lookup = [&](const std::string&) -> ostrel::SamplerT<float>* {
        ++asked;
        return nullptr;
    };
    KelvaneRoom world;
    EXPECT_TRUE(world.deserialize(parse_json(R"({"generators": [{"type": "generator_room", "room":
        {"generators": [{"type": "generator_sampler", "sample_name": "x"}]}}]})"),
                                  context));
    // The nested sampler is looked up through the context given to the outer read, and just once.
    // A null answer does not fail that read.
    EXPECT_EQ(asked, 1);
    // The lookup must not stay behind in the room: it refers to local variables of its caller and
    // would dangle after they are gone.
    EXPECT_FALSE(static_cast<KelvaneGeneratorRoom*>(world.generators[0])->sample_lookup);
}

TEST_F(RoomJson, SpeechAndCommentsAreRead) {
    KelvaneRoom world;
    ASSERT_TRUE(world.deserialize(parse_json(R"({"generators": [{"type": "generator_sam", "text": "hi"}],
        "comments": [{"type": "comment_box", "id": 9, "text": "first"}, 3, {"type": "comment_box", "text": "b"}]})"),
                                  context));
    ASSERT_EQ(world.generators.size(), 1u);
    auto* sam = dynamic_cast<KelvaneGeneratorSAM*>(world.generators[0]);
    ASSERT_NE(sam, nullptr);
    EXPECT_EQ(sam->text, "hi");
    // The bare 3 in the middle of the list is not an object and is skipped without failing the
    // read, so two of the three entries remain.
    ASSERT_EQ(world.comments.size(), 2u);
    auto* box = dynamic_cast<KelvaneCommentBox*>(world.comments[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "first");
}

}  // namespace
