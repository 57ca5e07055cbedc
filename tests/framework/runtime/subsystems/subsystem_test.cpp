/*
 * Checks the registry of subsystem records: how ids are given, how walks choose what to call, and
 * who frees a record. The list `subsystems` and the id counter belong to the process, so cases
 * that call `add_subsystem` run in a fresh one, where ids start at 0. Records on the stack or in a
 * local vector must be off the list before they go out of scope, which is why cases end by
 * clearing it.
 */
#include "framework/runtime/subsystem.h"

#include <gtest/gtest.h>

#include "framework/console/console.h"
#include "framework/platform/events.h"
#include "framework/runtime/hid_events.h"
#include "framework/runtime/libraries.h"
#include "framework/runtime/settings.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace ostrel;
using kelvane_test::in_a_fresh_process;

// Both installed functions hold `this`, so the destructor replaces them before the vectors are
// destroyed.
struct Captured {
    std::vector<std::string> console, warnings;
    Captured() {
        set_console_output_function([this](const std::string& l) { console.push_back(l); });
        set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
    }
    ~Captured() {
        set_console_output_function({});
        set_warning_output_function({});
    }
};

const char* named() { return "Named"; }
// A name function that returns null is a different case from having no name function; both are
// reported as "(unknown)".
const char* null_name() { return nullptr; }

// Ids are given once in a process and never again: the cases that register records run where none was given yet.
TEST(AddSubsystem, GivesIdsInOrderAndReportsNames) {
    in_a_fresh_process([&] {
        Captured captured;
        Subsystem a, b, c;
        a.name = named;
        b.name = null_name;
        EXPECT_TRUE(add_subsystem(&a));
        EXPECT_FALSE(add_subsystem(nullptr));  // ignored; the counter does not move
        EXPECT_TRUE(add_subsystem(&b));
        EXPECT_TRUE(add_subsystem(&c));
        EXPECT_EQ(a.id, 0);
        EXPECT_EQ(b.id, 1);
        EXPECT_EQ(c.id, 2);
        EXPECT_EQ(subsystems, (std::vector<Subsystem*>{&a, &b, &c}));
        ASSERT_EQ(captured.console.size(), 3u);
        EXPECT_NE(captured.console[0].find(fl("added subsystem") + "SUBSYS(00) Named"), std::string::npos);
        EXPECT_NE(captured.console[1].find("SUBSYS(01) (unknown)"), std::string::npos);
        EXPECT_NE(captured.console[2].find("SUBSYS(02) (unknown)"), std::string::npos);
        EXPECT_TRUE(captured.warnings.empty());
        subsystems.clear();
    });
}

// Ids are 8-bit signed: the 129th registration would wrap to -128 and is refused.
TEST(AddSubsystem, RefusesRegistrationThatWouldWrapTheId) {
    in_a_fresh_process([&] {
        print_console_info_during_initialization = false;
        // Sized once, so the registered pointers stay valid: 128 records take ids 0 to 127 and two
        // are left to be refused.
        std::vector<Subsystem> records(130);
        records[128].name = named;
        for (int i = 0; i < 128; ++i) ASSERT_TRUE(add_subsystem(&records[i]));
        EXPECT_EQ(records[127].id, 127);
        Captured captured;
        EXPECT_FALSE(add_subsystem(&records[128]));
        // A second refusal shows that the first did not move the counter on to a usable value.
        EXPECT_FALSE(add_subsystem(&records[129]));
        EXPECT_EQ(subsystems.size(), 128u);
        ASSERT_EQ(captured.warnings.size(), 2u);
        EXPECT_NE(captured.warnings[0].find("'add_subsystem' :: no subsystem id left"), std::string::npos);
        EXPECT_NE(captured.warnings[0].find("'Named' not registered"), std::string::npos);
        // A wrapped id would show up as a negative number.
        for (const Subsystem* s : subsystems) EXPECT_GE(s->id, 0);
        subsystems.clear();
    });
}

std::vector<std::string> calls;
void op_a() { calls.push_back("a"); }
void op_b() { calls.push_back("b"); }
void event_a(const OstrelEvent* e) { calls.push_back("a" + std::to_string(e->type)); }

// The list is a, null, empty, b. The forward walk logs a, b, `draw_pre` logs nothing, and the
// reverse shutdown logs b, a. Only a handles events, and EVENT_QUIT is 1, hence "a1".
TEST(Walks, SkipNullRecordsAndNullOperations) {
    in_a_fresh_process([&] {
        print_console_info_during_initialization = false;
        Subsystem a, b, empty;
        a.update_loop = op_a;
        a.shutdown = op_a;
        a.event = event_a;
        b.update_loop = op_b;
        b.shutdown = op_b;
        add_subsystem(&a);
        // Pushed directly, so it takes no id and `empty` still gets 1.
        subsystems.push_back(nullptr);
        add_subsystem(&empty);  // every operation null: registered, never called
        add_subsystem(&b);
        calls.clear();
        for_each_subsystem(&Subsystem::update_loop);
        for_each_subsystem(&Subsystem::draw_pre);
        for_each_subsystem_reverse(&Subsystem::shutdown);
        OstrelEvent e{};
        e.type = EVENT_QUIT;
        // `e` is not const, so the cast gives the pointer type that the event operation takes.
        for_each_subsystem(&Subsystem::event, static_cast<const OstrelEvent*>(&e));
        EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b", "a", "a1"}));
        EXPECT_EQ(empty.id, 1);
        subsystems.clear();
    });
}

// Records the framework made are freed at shutdown; the sketch's own records are left alone (a stack record
// here: deleting it would be caught by ASan).
TEST(ReleaseSubsystems, DeletesOnlyFrameworkCreatedRecords) {
    in_a_fresh_process([&] {
        print_console_info_during_initialization = false;
        Subsystem sketch_audio;
        subsystem_graphics = new Subsystem;  // e.g. made because size() picked renderer 180
        subsystem_audio = &sketch_audio;
        subsystem_libraries = ostrel_create_subsystem_libraries();
        subsystem_hid_events = ostrel_create_subsystem_hid();
        // These flags decide what is deleted: audio is false because its record is on this stack.
        framework_created_subsystems() = {.graphics = true, .audio = false, .libraries = true, .hid_events = true};
        for (Subsystem* s : {subsystem_graphics, subsystem_audio, subsystem_libraries, subsystem_hid_events})
            add_subsystem(s);
        release_subsystems();
        EXPECT_EQ(subsystem_graphics, nullptr);
        EXPECT_EQ(subsystem_audio, nullptr);
        EXPECT_EQ(subsystem_libraries, nullptr);
        EXPECT_EQ(subsystem_hid_events, nullptr);
        EXPECT_TRUE(subsystems.empty());
        // Audio was added second, after graphics, and release leaves its id as it was.
        EXPECT_EQ(sketch_audio.id, 1);  // still alive
    });
}

TEST(RemoveSubsystem, RemovesFirstOccurrenceOnly) {
    Subsystem a, b;
    // Filled directly, so this case uses up no ids and needs no fresh process. Removing a from a,
    // b, a leaves b, a.
    subsystems = {&a, &b, &a};
    EXPECT_TRUE(remove_subsystem(&a));
    EXPECT_EQ(subsystems, (std::vector<Subsystem*>{&b, &a}));
    Subsystem other;
    EXPECT_FALSE(remove_subsystem(&other));
    subsystems.clear();
}

TEST(StandardRecords, NamesCapabilitiesAndOperations) {
    Subsystem* hid = ostrel_create_subsystem_hid();
    Subsystem* libs = ostrel_create_subsystem_libraries();
    EXPECT_STREQ(subsystem_name(hid), "HID Events ( mouse, keyboard, drag-n-dr... )");
    EXPECT_STREQ(subsystem_name(libs), "Client Libraries");
    for (Subsystem* s : {hid, libs}) {
        const SubsystemCapabilities c = s->get_flags();
        EXPECT_TRUE(c.events);
        EXPECT_FALSE(c.video || c.audio || c.gamepad || c.camera);
        EXPECT_EQ(s->init, nullptr);
        EXPECT_EQ(s->hint, nullptr);
        EXPECT_NE(s->shutdown, nullptr);
        EXPECT_NE(s->event, nullptr);
        EXPECT_NE(s->event_in_update_loop, nullptr);
    }
    // A null operation is skipped by the walks, so the HID record takes no part in `update_loop`.
    EXPECT_EQ(hid->update_loop, nullptr);
    EXPECT_EQ(hid->register_library, nullptr);
    EXPECT_NE(libs->update_loop, nullptr);
    EXPECT_NE(libs->register_library, nullptr);
    EXPECT_NE(libs->unregister_library, nullptr);
    // Neither record was added to the list, so the case frees them itself.
    delete hid;
    delete libs;
}

}  // namespace
