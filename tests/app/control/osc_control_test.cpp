// Parsing OSC commands, the bounded queue and reported set, and applying commands to a scene.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "app/control/osc_apply.h"
#include "app/control/osc_command.h"
#include "app/editing/entity_mute.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/scene/audio_pass.h"
#include "osc/OscOutboundPacketStream.h"
#include "tests/support/warning_capture.h"

namespace {

// One argument of a message built for a case; 0 = none.
struct Arg {
    // Chooses what parse streams: 'T', 'F', 'f', 'i', 's' and 'd' each add one argument, and a tag
    // outside these adds none.
    char tag = 0;
    // Read just for tag 'f', but it sits before i, so an integer row has to fill it too: {'i', 0,
    // -1} sends -1.
    float f = 0;
    int i = 0;
};

// Writes the message with oscpack and reads it back through its received-packet types, so a row
// exercises the wire form, type tags included. The stream writes into buffer, which must outlive
// the parse; address, tags and argument have to fit its 512 bytes or oscpack throws.
OscCommand parse(const std::string& address, Arg arg = {}) {
    std::array<char, 512> buffer{};
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    p << osc::BeginMessage(address.c_str());
    switch (arg.tag) {
        case 'T':
            p << true;
            break;
        case 'F':
            p << false;
            break;
        case 'f':
            p << arg.f;
            break;
        case 'i':
            p << static_cast<osc::int32>(arg.i);
            break;
        case 's':
            p << "text";
            break;
        case 'd':
            // A double literal, so the tag is 'd'; 1.0f would go out as 'f'.
            p << 1.0;
            break;
        default:
            break;
    }
    p << osc::EndMessage;
    return parse_osc_command(osc::ReceivedMessage(osc::ReceivedPacket(p.Data(), static_cast<int>(p.Size()))));
}

struct ParseCase {
    std::string address;
    Arg arg;
    int kind;
    uint32_t id;
    bool value;
    std::string error;
};

// The rows pin the edges: a float counts as true from 0.5 up, an integer when it is not zero.
// Leading zeros are allowed, so 0007 is id 7. Nine digits pass and ten are refused, although
// 1234567890 would still fit uint32_t. An empty id makes the whole address unknown, while a
// non-numeric one is a bad id.
TEST(OscCommandParse, AddressesAndArguments) {
    const std::vector<ParseCase> cases = {
        {"/kelvane/play", {'T'}, OscCommand::PLAY, 0, true, ""},
        {"/kelvane/play", {'F'}, OscCommand::PLAY, 0, false, ""},
        {"/kelvane/play", {'f', 0.5f}, OscCommand::PLAY, 0, true, ""},
        {"/kelvane/play", {'f', 0.49f}, OscCommand::PLAY, 0, false, ""},
        {"/kelvane/play", {'i', 0, 0}, OscCommand::PLAY, 0, false, ""},
        {"/kelvane/play", {'i', 0, -1}, OscCommand::PLAY, 0, true, ""},
        {"/kelvane/play", {'s'}, OscCommand::ERROR, 0, false, "bad argument type 's'"},
        {"/kelvane/play", {'d'}, OscCommand::ERROR, 0, false, "bad argument type 'd'"},
        {"/kelvane/play", {}, OscCommand::ERROR, 0, false, "no argument"},
        {"/kelvane/entity/0007/mute", {'T'}, OscCommand::ENTITY_MUTE, 7, true, ""},
        {"/kelvane/entity/123456789/mute", {'F'}, OscCommand::ENTITY_MUTE, 123456789, false, ""},
        {"/kelvane/entity/1234567890/mute", {'T'}, OscCommand::ERROR, 0, false, "bad entity id"},
        {"/kelvane/entity/1/2/mute", {'T'}, OscCommand::ERROR, 0, false, "bad entity id"},
        {"/kelvane/entity/-1/mute", {'T'}, OscCommand::ERROR, 0, false, "bad entity id"},
        // The address is judged before the argument.
        {"/kelvane/entity/x/mute", {}, OscCommand::ERROR, 0, false, "bad entity id"},
        {"/kelvane/entity//mute", {'T'}, OscCommand::ERROR, 0, false, "unknown address"},
        {"/kelvane/entity/12/mute/", {'T'}, OscCommand::ERROR, 0, false, "unknown address"},
        {"/kelvane/entity/mute", {'T'}, OscCommand::ERROR, 0, false, "unknown address"},
        {"/kelvane/play/", {'T'}, OscCommand::ERROR, 0, false, "unknown address"},
        {"/kelvane/PLAY", {'T'}, OscCommand::ERROR, 0, false, "unknown address"},
    };
    for (const auto& c : cases) {
        // A missing tag is shown as '-', since a zero char would put a NUL byte into the trace
        // text.
        SCOPED_TRACE(c.address + " " + std::string(1, c.arg.tag ? c.arg.tag : '-'));
        const OscCommand command = parse(c.address, c.arg);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.id, c.id);
        EXPECT_EQ(command.value, c.value);
        EXPECT_EQ(command.error, c.error);
        // The address must come back for error rows as well, because the reports quote it.
        EXPECT_EQ(command.address, c.address);
    }
}

OscCommand play(bool value) {
    OscCommand c;
    c.kind = OscCommand::PLAY;
    c.value = value;
    c.address = "/kelvane/play";
    return c;
}

// The address is built from the same id, so the warning texts expected below can be spelled out
// from the id alone.
OscCommand mute(uint32_t id, bool value) {
    OscCommand c;
    c.kind = OscCommand::ENTITY_MUTE;
    c.id = id;
    c.value = value;
    c.address = "/kelvane/entity/" + std::to_string(id) + "/mute";
    return c;
}

// A world of an oscillator, a comment, an AB transporter and a room generator holding an
// oscillator; the queue and the reported set start empty.
class OscApply : public WarningCapture {
protected:
    KelvaneGeneratorOscillator* oscillator = nullptr;
    KelvaneCommentBox* comment = nullptr;
    KelvaneTransporterAB* ab = nullptr;
    KelvaneGeneratorOscillator* inside = nullptr;

    // The scene, the receiver, the flash time and the transport are globals that outlive a test,
    // so each is put back here. A stale reported set would swallow a warning a test counts, and
    // leftover queued commands would run in its first step.
    void SetUp() override {
        WarningCapture::SetUp();
        root_room.clear();
        oscillator = new KelvaneGeneratorOscillator(48000);
        comment = new KelvaneCommentBox();
        ab = new KelvaneTransporterAB(48000);
        auto* room = new KelvaneGeneratorRoom(48000);
        inside = new KelvaneGeneratorOscillator(48000);
        room->room.generators.push_back(inside);
        root_room.generators.push_back(oscillator);
        root_room.generators.push_back(room);
        root_room.comments.push_back(comment);
        root_room.transporters.push_back(ab);
        osc_control.clear_reported();
        std::vector<OscCommand> drop;
        osc_control.take_pending(drop);
        osc_flash_until = 0;
        playing = false;
    }
    void TearDown() override {
        root_room.clear();
        WarningCapture::TearDown();
    }
    // Queues the commands in order, then runs a single frame step over them. An empty list still
    // runs the step. The vector is taken by value so its commands can be moved out.
    void apply(std::vector<OscCommand> commands) {
        for (auto& c : commands) osc_control.enqueue(std::move(c));
        apply_osc_commands();
    }
    // Compares line ends, so whatever the log puts in front of the text does not matter.
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& w : warnings) n += w.ends_with(text);
        return n;
    }
};

// Both commands land in one step and run in queue order: playing goes to true, then back to false.
// The flash time rising from 0 shows that the step did act on them.
TEST_F(OscApply, LaterPlayWinsAndFlashes) {
    apply({play(true), play(false)});
    EXPECT_FALSE(playing);
    EXPECT_GT(osc_flash_until, 0);
}

// 42 is an arbitrary mark; a step with an empty queue must not write over it.
TEST_F(OscApply, FrameWithoutCommandsLeavesTheFlashAlone) {
    osc_flash_until = 42;
    apply({});
    EXPECT_EQ(osc_flash_until, 42);
}

// Three ways to find a target: directly in the root room, through a handle's id, which mutes the
// transporter owning it, and inside a room generator. No warning may appear, as each id resolves.
TEST_F(OscApply, MuteFindsHandlesOwnersAndNestedRooms) {
    std::vector<KelvaneEntity*> handles;
    ab->collect_handles(handles);
    ASSERT_FALSE(handles.empty());
    apply({mute(static_cast<uint32_t>(oscillator->id), true), mute(static_cast<uint32_t>(handles[0]->id), true),
           mute(static_cast<uint32_t>(inside->id), true)});
    EXPECT_TRUE(oscillator->mute);
    EXPECT_TRUE(ab->mute);
    EXPECT_TRUE(inside->mute);
    EXPECT_TRUE(warnings.empty());
}

// The comment's id fails twice within one step and 999999 fails in two separate steps, yet each is
// logged once. Clearing the reported set lets 999999 through again, which brings its count to 2.
TEST_F(OscApply, ProblemsAreReportedOncePerScene) {
    const auto id = static_cast<uint32_t>(comment->id);
    const std::string no_mute =
        "OSC: entity " + std::to_string(id) + " has no MUTE ( /kelvane/entity/" + std::to_string(id) + "/mute )";
    apply({mute(id, true), mute(id, true), mute(999999, true)});
    apply({mute(999999, true)});
    EXPECT_EQ(count(no_mute), 1);
    EXPECT_EQ(count("OSC: no entity 999999 ( /kelvane/entity/999999/mute )"), 1);
    osc_control.clear_reported();
    apply({mute(999999, true)});
    EXPECT_EQ(count("OSC: no entity 999999 ( /kelvane/entity/999999/mute )"), 2);
}

TEST_F(OscApply, ReportedSetIsBounded) {
    // Each address differs, because a repeated one would be dropped as already reported and would
    // not fill the set. The 50 extra reports add a single line between them, the closing notice,
    // hence max_reported + 1 warnings.
    for (size_t i = 0; i < KelvaneOSC::max_reported + 50; ++i) osc_control.report_error("x", std::to_string(i));
    EXPECT_EQ(warnings.size(), KelvaneOSC::max_reported + 1);
    EXPECT_TRUE(warned("further OSC errors not shown"));
    osc_control.clear_reported();
    osc_control.report_error("x", "0");
    EXPECT_TRUE(warnings.back().ends_with("OSC: x ( 0 )"));
}

// An address as a sender wrote it cannot put terminal control sequences into the log.
TEST_F(OscApply, AddressesAreLoggedWithControlAndStrayBytesEscaped) {
    // ESC, BEL and the stray 0xFF become \x1B, \x07 and \xFF, while the valid UTF-8 pair C3 A9
    // passes unchanged. The backslash is doubled so that a real one cannot be mistaken for the
    // start of an escape.
    osc_control.report_error("unknown address", "/\x1b]0;owned\x07\xc3\xa9\xff\\");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].ends_with("OSC: unknown address ( /\\x1B]0;owned\\x07\xc3\xa9\\xFF\\\\ )")) << warnings[0];
}

TEST(KelvaneOscQueue, TheCommandPastTheBoundIsLost) {
    KelvaneOSC control;
    // The loop runs max_pending + 1 times and just the last command carries true. A false at the
    // back therefore proves that the newest command was dropped, not the oldest.
    for (size_t i = 0; i <= KelvaneOSC::max_pending; ++i) control.enqueue(play(i == KelvaneOSC::max_pending));
    std::vector<OscCommand> taken;
    control.take_pending(taken);
    ASSERT_EQ(taken.size(), KelvaneOSC::max_pending);
    EXPECT_FALSE(taken.back().value);
    // taken still holds the first batch here, so ending up empty shows that take_pending replaces
    // the vector's contents and that the first call drained the queue.
    control.take_pending(taken);
    EXPECT_TRUE(taken.empty());
}

TEST(KelvaneOscQueue, CloseWithoutOpenIsHarmless) {
    KelvaneOSC control;
    control.close();
    EXPECT_FALSE(control.is_listening());
}

TEST(EntityMute, SwitchesOfEveryKind) {
    KelvaneGeneratorOscillator generator(48000);
    KelvaneListener listener;
    KelvaneManipulatorVolume manipulator;
    KelvaneTransporterCircle transporter(48000);
    KelvaneCommentBox comment;
    // The comment has no mute switch and the last entry is null; neither has an expectation below,
    // they just have to pass through the call.
    for (KelvaneEntity* e :
         std::vector<KelvaneEntity*>{&generator, &listener, &manipulator, &transporter, &comment, nullptr}) {
        set_entity_mute(e, true);
    }
    EXPECT_TRUE(generator.mute);
    EXPECT_TRUE(listener.mute);
    EXPECT_TRUE(manipulator.mute);
    EXPECT_TRUE(transporter.mute);
}

// The jump needs sync on and a change from muted to unmuted. Without sync, when muting, or when
// the transporter stays muted, moved must remain false.
TEST(EntityMute, UnmutingASyncedTransporterJumpsToTheClock) {
    struct Case {
        bool sync;
        bool was_muted;
        bool muted;
        bool jumps;
    };
    for (const Case c : {Case{true, true, false, true}, Case{false, true, false, false}, Case{true, false, true, false},
                         Case{true, true, true, false}}) {
        KelvaneTransporterCircle t(48000);
        t.sync = c.sync;
        t.mute = c.was_muted;
        // moved is the sign of a jump, so it is cleared before the call to make sure a true comes
        // from set_entity_mute.
        t.moved = false;
        set_entity_mute(&t, c.muted);
        EXPECT_EQ(t.mute, c.muted);
        EXPECT_EQ(t.moved, c.jumps) << c.sync << c.was_muted << c.muted;
    }
}

}  // namespace
