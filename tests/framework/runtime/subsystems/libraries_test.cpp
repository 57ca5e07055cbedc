/*
 * Drives the client-library record directly and checks which listeners get an operation, in what
 * order and how often. Recorders append "name:operation" to the shared `calls`, and the cases
 * compare that vector whole, so an extra or misplaced call fails too. The fixture puts a new
 * record in `subsystem_libraries` before each case, because registering and unregistering do
 * nothing but warn while that pointer is null. Several cases change the listener list from inside
 * a walk through the recorders' hook.
 */
#include "framework/runtime/libraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/console/console.h"
#include "framework/platform/events.h"

namespace {

using namespace ostrel;

// Kept outside the recorders, so the entries of one that has been deleted can still be compared.
std::vector<std::string> calls;

// Logs every operation with its name; optional hooks run inside `event_in_update_loop`.
class Recorder : public LibraryListener {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    void setup_pre() override { log("setup_pre"); }
    void setup_post() override { log("setup_post"); }
    void update_loop() override { log("update_loop"); }
    void draw_pre() override { log("draw_pre"); }
    void draw_post() override { log("draw_post"); }
    void event(const OstrelEvent* e) override { log("event " + std::to_string(e->type)); }
    void event_in_update_loop(const OstrelEvent* e) override {
        log("queued " + std::to_string(e->type) + (e->raw_event == nullptr ? " copy" : " raw"));
        // The hook comes last because it may delete this recorder: no member can be used after it
        // returns.
        if (on_queued) on_queued();
    }
    void shutdown() override { log("shutdown"); }
    std::function<void()> on_queued;

private:
    void log(const std::string& what) { calls.push_back(name_ + ":" + what); }
    std::string name_;
};

// The installed function holds `this`, so the destructor replaces it before `lines` is destroyed.
struct Warnings {
    std::vector<std::string> lines;
    Warnings() {
        set_warning_output_function([this](const std::string& l) { lines.push_back(l); });
    }
    ~Warnings() { set_warning_output_function({}); }
};

class Libraries : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        subsystem_libraries = ostrel_create_subsystem_libraries();
    }
    // One unregister call removes one entry, so four passes clear a recorder registered up to four
    // times.
    void TearDown() override {
        // The listener list is process-wide: leave it empty for the next case.
        for (int i = 0; i < 4; ++i)
            for (Recorder* r : {&a, &b, &c}) unregister_library(r);
        // Deleted only after the loop, since unregistering needs the record.
        delete subsystem_libraries;
        subsystem_libraries = nullptr;
    }
    // `raw_event` stays null in the zeroed event, so type 1 is logged as "A:queued 1 copy".
    void queued(uint16_t type) {
        OstrelEvent e{};
        e.type = type;
        subsystem_libraries->event_in_update_loop(&e);
    }
    Recorder a{"A"}, b{"B"}, c{"C"};
};

TEST_F(Libraries, EveryOperationReachesListenersInOrder) {
    register_library(&a);
    register_library(&b);
    Subsystem* s = subsystem_libraries;
    s->setup_pre();
    s->setup_post();
    s->update_loop();
    s->draw_pre();
    s->draw_post();
    OstrelEvent e{};
    e.type = EVENT_KEY_DOWN;
    e.raw_event = &e;
    s->event(&e);
    // Cleared so that the replay below logs " copy"; with the pointer still set it would log "
    // raw".
    e.raw_event = nullptr;
    s->event_in_update_loop(&e);
    s->shutdown();
    EXPECT_EQ(calls, (std::vector<std::string>{"A:setup_pre", "B:setup_pre", "A:setup_post", "B:setup_post",
                                               "A:update_loop", "B:update_loop", "A:draw_pre", "B:draw_pre",
                                               "A:draw_post", "B:draw_post", "A:event 9", "B:event 9",
                                               "A:queued 9 copy", "B:queued 9 copy", "A:shutdown", "B:shutdown"}));
}

// A listener registered twice is called twice: the list A, A, B gives three entries for one event,
// and a single unregister leaves A, B. Null and unknown listeners are ignored without a warning.
TEST_F(Libraries, DuplicatesNullsAndUnknownListeners) {
    Warnings warnings;
    register_library(&a);
    register_library(nullptr);
    register_library(&a);
    register_library(&b);
    queued(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:queued 1 copy", "A:queued 1 copy", "B:queued 1 copy"}));
    calls.clear();
    unregister_library(&a);  // only the first entry
    unregister_library(&c);  // never registered
    unregister_library(nullptr);
    queued(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:queued 1 copy", "B:queued 1 copy"}));
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(Libraries, UnregisterKeepsTheOthersInOrder) {
    register_library(&a);
    register_library(&b);
    register_library(&c);
    unregister_library(&b);
    queued(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:queued 2 copy", "C:queued 2 copy"}));
}

TEST_F(Libraries, WithoutTheSubsystemCallsWarnAndDoNothing) {
    Subsystem* record = subsystem_libraries;
    subsystem_libraries = nullptr;
    Warnings warnings;
    register_library(&a);
    unregister_library(&a);
    // Put back before the assertion, which leaves the case when it fails: `queued` and TearDown
    // both go through this pointer.
    subsystem_libraries = record;
    ASSERT_EQ(warnings.lines.size(), 2u);
    EXPECT_NE(warnings.lines[0].find(
                  "no library subsystem available (yet). make sure to NOT call this function in 'settings()'"),
              std::string::npos);
    queued(1);
    EXPECT_TRUE(calls.empty());
}

// A secondary window that closes itself (and perhaps another) from inside an operation: neither is called
// afterwards, and the walk goes on with the rest.
TEST_F(Libraries, ListenerMayUnregisterDuringTheWalk) {
    register_library(&a);
    register_library(&b);
    register_library(&c);
    a.on_queued = [this] {
        unregister_library(&a);
        unregister_library(&b);
    };
    // A removes itself and B while the walk is at A, so event 3 reaches A and C, and event 4 only
    // C.
    queued(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:queued 3 copy", "C:queued 3 copy"}));
    calls.clear();
    queued(4);
    EXPECT_EQ(calls, std::vector<std::string>{"C:queued 4 copy"});
}

// A listener deleted right after unregistering itself must not be touched again (ASan would report it).
TEST_F(Libraries, SelfDeletingListenerIsSafe) {
    auto* temporary = new Recorder("T");
    register_library(temporary);
    register_library(&a);
    // Unregistering has to come before the delete, or the list would keep a dangling pointer for
    // event 6.
    temporary->on_queued = [temporary] {
        unregister_library(temporary);
        delete temporary;
    };
    queued(5);
    queued(6);
    EXPECT_EQ(calls, (std::vector<std::string>{"T:queued 5 copy", "A:queued 5 copy", "A:queued 6 copy"}));
}

TEST_F(Libraries, ListenerAddedDuringTheWalkJoinsFromTheNextOne) {
    register_library(&a);
    a.on_queued = [this] {
        register_library(&b);
        // Makes the hook run once: event 8 would otherwise add B a second time, as duplicates are
        // kept.
        a.on_queued = nullptr;
    };
    queued(7);
    queued(8);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:queued 7 copy", "A:queued 8 copy", "B:queued 8 copy"}));
}

}  // namespace
