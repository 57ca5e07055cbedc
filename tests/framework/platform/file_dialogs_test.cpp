// File dialogs against a fake SDL dialog whose answers arrive on another thread, as a portal's do.
#include "framework/platform/file_dialogs.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/api/files.h"
#include "platform_fakes.h"

namespace {

using namespace ostrel;

// What the last dialog was opened with.
struct Shown {
    // The filled-in record is a copy made when the dialog opens, so a test can inspect it long
    // after the call has returned.
    SDL_FileDialogType type{};
    SDL_DialogFileCallback callback = nullptr;
    void* userdata = nullptr;
    std::string title, location;
    bool many = false;
    bool has_filters = false;
    // The value -1 means that no filter count was set, which stays distinct from a filter list of
    // length 0.
    Sint64 nfilters = -1;
    std::vector<std::string> filter_patterns;
};
// One entry per dialog that really opened, in opening order, so the index given to
// answer_from_thread is the opening number since the last clear. There is no lock: a thread that
// polls while a dialog opens must wait for shown_count first.
std::vector<Shown> shown;
// Lets another thread learn that an entry of `shown` is complete without touching the vector while
// it grows.
std::atomic<size_t> shown_count{0};

// Only records the request and returns; the dialog then counts as open until a test calls the
// stored callback with the stored userdata.
void fake_show(SDL_FileDialogType type, SDL_DialogFileCallback cb, void* userdata, SDL_PropertiesID props) {
    Shown s;
    s.type = type;
    s.callback = cb;
    s.userdata = userdata;
    s.title = SDL_GetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, "");
    s.location = SDL_GetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, "");
    s.many = SDL_GetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);
    s.has_filters = SDL_HasProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER);
    s.nfilters = SDL_GetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, -1);
    // Null when the dialog was opened without filters. The loop below checks for that, so
    // filter_patterns stays empty.
    auto* filters = static_cast<const SDL_DialogFileFilter*>(
        SDL_GetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, nullptr));
    for (Sint64 i = 0; filters != nullptr && i < s.nfilters; ++i) s.filter_patterns.emplace_back(filters[i].pattern);
    shown.push_back(s);
    // Stored after the push_back on purpose: in the other order, a thread woken by the count could
    // read shown[0] before it exists.
    shown_count.store(shown.size());
}

// Answers dialog `index` from a thread of its own, as SDL's portal backend does; null `files` = failure.
void answer_from_thread(size_t index, std::vector<std::string> files, bool fail = false) {
    // The thread owns the strings, so the pointers put in `list` stay valid until the callback
    // returns. The join at the end means that the answer has been fully delivered when this
    // function returns, and nothing here runs beside the test's own code.
    std::thread([index, files = std::move(files), fail] {
        std::vector<const char*> list;
        for (const std::string& f : files) list.push_back(f.c_str());
        // SDL ends the list with a null pointer. With no files the list holds just this
        // terminator, which is how SDL reports a cancelled dialog; a failure passes a null list
        // instead.
        list.push_back(nullptr);
        // SDL keeps its error text per thread, so it has to be set on the thread that makes the
        // callback, or the callback would not find it.
        if (fail) SDL_SetError("portal went away");
        shown[index].callback(shown[index].userdata, fail ? nullptr : list.data(), -1);
        SDL_CleanupTLS();  // SDL's error text of this thread
    }).join();
}

std::vector<std::string> answers;
std::vector<std::string> errors;  // fileDialogError() as each callback saw it
// Adds one entry to both vectors, so answers[i] and errors[i] belong together as long as a test
// uses no other callback.
void on_single(const std::string& path) {
    answers.push_back(path);
    errors.push_back(fileDialogError());
}
// Appends the paths flat and in the order given, so a test can compare the whole selection with
// one vector.
void on_multi(const std::vector<std::string>& paths) { answers.insert(answers.end(), paths.begin(), paths.end()); }

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        shown_count.store(0);
        answers.clear();
        errors.clear();
        // From here on opening a dialog reaches fake_show and no window appears.
        backend::sdl_calls().ShowFileDialogWithProperties = fake_show;
        // A known sketch path makes the start folder of a dialog opened with an empty location
        // predictable.
        set_sketch_path("/sketch/");
    }
    // The request state is process-wide and some tests end with a dialog still open. Without the
    // shutdown, the next test's first dialog would be refused as a second one.
    void TearDown() override {
        file_dialogs::shutdown();
        backend::reset_sdl_calls();
    }
    // A member, so it is already collecting when SetUp runs and still collecting during TearDown.
    fakes::WarningCapture warnings;
};

TEST_F(FileDialogs, MultipleFilesArriveFromAnotherThreadInOrder) {
    selectInputs("Samples", on_multi, {{"Audio", "wav;mp3"}, {"All", "*"}}, "/data/");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, SDL_FILEDIALOG_OPENFILE);
    EXPECT_TRUE(shown[0].many);
    EXPECT_EQ(shown[0].title, "Samples");
    EXPECT_EQ(shown[0].location, "/data/");
    EXPECT_EQ(shown[0].nfilters, 2);
    EXPECT_EQ(shown[0].filter_patterns, (std::vector<std::string>{"wav;mp3", "*"}));
    EXPECT_TRUE(file_dialogs::is_open());

    // The names are out of alphabetical order, so a sorted result would fail the comparison below.
    answer_from_thread(0, {"/c.wav", "/a.wav", "/b.wav"});
    EXPECT_EQ(file_dialogs::pending(), 1u);
    EXPECT_TRUE(answers.empty());  // nothing runs before the main thread drains
    file_dialogs::drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"/c.wav", "/a.wav", "/b.wav"}));
    EXPECT_EQ(file_dialogs::pending(), 0u);
    EXPECT_FALSE(file_dialogs::is_open());
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(FileDialogs, SingleAnswerFormsGetTheFirstPathAndTheirDialogType) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer `start`.
    struct Case {
        void (*start)();
        SDL_FileDialogType type;
        bool filters;
    } cases[] = {
        {[] { selectFolder("f", on_single, "/x/"); }, SDL_FILEDIALOG_OPENFOLDER, false},
        {[] { selectInput("i", on_single, {}, "/x/"); }, SDL_FILEDIALOG_OPENFILE, false},
        {[] {
             selectOutput("o", on_single, {{"Text", "txt"}}, "/x/");
         },
         SDL_FILEDIALOG_SAVEFILE, true},
    };
    for (const Case& c : cases) {
        // Clearing makes each round's dialog index 0 again.
        shown.clear();
        answers.clear();
        c.start();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, c.type);
        EXPECT_FALSE(shown[0].many);
        EXPECT_EQ(shown[0].has_filters, c.filters);
        // Without filters the count property is absent too, so fake_show's fallback of -1 shows up
        // here rather than 0.
        EXPECT_EQ(shown[0].nfilters, c.filters ? 1 : -1);
        // Two paths are delivered although one was asked for; only "/first" may reach the
        // callback.
        answer_from_thread(0, {"/first", "/second"});
        file_dialogs::drain();
        EXPECT_EQ(answers, std::vector<std::string>{"/first"});
    }
}

TEST_F(FileDialogs, SecondDialogWhileOneIsOpenIsAnsweredEmpty) {
    selectFolder("first", on_single, "/x/");
    selectFolder("second", on_single, "/y/");
    EXPECT_EQ(shown.size(), 1u);  // the second never opens
    // The refusal travels through the same queue as a real answer, so its callback also waits for
    // drain. The first dialog has no answer yet and is not affected.
    file_dialogs::drain();
    EXPECT_EQ(answers, std::vector<std::string>{""});
    EXPECT_TRUE(warnings.contains("file dialog :: dialog already open"));
    EXPECT_TRUE(file_dialogs::is_open());  // still held by the first

    answer_from_thread(0, {"/chosen"});
    file_dialogs::drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"", "/chosen"}));
    EXPECT_FALSE(file_dialogs::is_open());
}

// Runs inside drain, so the new request is made while the old one is still being delivered.
void open_another(const std::string& path) {
    answers.push_back(path);
    selectFolder("next", on_single, "/z/");
}

TEST_F(FileDialogs, CallbackMayOpenTheNextDialog) {
    selectFolder("first", open_another, "/x/");
    answer_from_thread(0, {"/one"});
    file_dialogs::drain();
    // The second entry shows that the finished dialog had already given up its place when its
    // callback ran; otherwise the new request would have been refused and never shown.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(warnings.contains("dialog already open"));
    answer_from_thread(1, {"/two"});
    file_dialogs::drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"/one", "/two"}));
}

TEST_F(FileDialogs, CancelIsSilentAndFailureWarns) {
    selectInput("cancel", on_single, {}, "/x/");
    answer_from_thread(0, {});
    file_dialogs::drain();
    EXPECT_EQ(answers, std::vector<std::string>{""});
    EXPECT_TRUE(warnings.lines.empty());

    selectInput("fail", on_single, {}, "/x/");
    // Index 1, because `shown` is not cleared between the two dialogs of this test.
    answer_from_thread(1, {}, true);
    file_dialogs::drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(warnings.contains("file dialog :: portal went away"));
    // The callback can tell the two apart; after it the error is gone.
    EXPECT_EQ(errors, (std::vector<std::string>{"", "portal went away"}));
    // The error is readable only while the callback runs, so code that needs it later has to copy
    // it there.
    EXPECT_EQ(fileDialogError(), "");
}

TEST_F(FileDialogs, StartLocationIsNormalised) {
    // TempDir() ends in a separator, so the name can be appended directly.
    const std::string dir = testing::TempDir() + "dialog_start";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/file.txt") << "x";
    // An empty location becomes the sketch path, and an existing folder gains a slash unless it
    // already ends in "/" or "\". A file or a path that does not exist passes through unchanged.
    struct Case {
        std::string given, expected;
    } cases[] = {
        {"", "/sketch/"},
        {dir, dir + "/"},
        {dir + "/", dir + "/"},
        {dir + "\\", dir + "\\"},
        {dir + "/file.txt", dir + "/file.txt"},
        {"/no/such/place", "/no/such/place"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_dialogs::normalize_location(c.given), c.expected) << c.given;
    }
    // Checks that opening a dialog applies the same rule, not just the helper called directly.
    selectFolder("t", on_single, "");
    EXPECT_EQ(shown.back().location, "/sketch/");
}

TEST_F(FileDialogs, BlockingFormWaitsForAnAnswerFromAnotherThread) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    // Has to be started first, because the call below returns only once this thread has answered.
    std::thread answerer([] {
        while (shown_count.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Gives the main thread time to settle into its wait, so the answer normally arrives
        // during the wait and not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const char* files[] = {"/picked/folder", nullptr};
        shown[0].callback(shown[0].userdata, files, -1);
    });
    // A string in place of the callback selects the form that returns the path itself.
    const std::string result = selectFolder("Pick", std::string("/x/"));
    answerer.join();
    EXPECT_EQ(result, "/picked/folder");
    EXPECT_FALSE(file_dialogs::is_open());
    EXPECT_EQ(file_dialogs::pending(), 0u);  // never queued
    SDL_Quit();
}

TEST_F(FileDialogs, BlockingFormRefusedWhileAnotherDialogIsOpen) {
    selectFolder("async", on_single, "/x/");
    // Comes back at once with an empty path; waiting here would hang the test, as nobody answers
    // the first dialog.
    EXPECT_EQ(selectInput("blocking", std::string("/x/")), "");
    EXPECT_TRUE(warnings.contains("file dialog :: dialog already open"));
    EXPECT_EQ(shown.size(), 1u);
}

// Requests nobody drained, or still open, at exit are freed without running callbacks (ASan checks leaks).
TEST_F(FileDialogs, ShutdownFreesAnsweredAndLateRequests) {
    selectFolder("answered", on_single, "/x/");
    answer_from_thread(0, {"/a"});
    selectFolder("refused", on_single, "/x/");  // queued at once with an error
    // An answered dialog still counts as open until it is drained, which is why the second request
    // was refused. Both now sit in the queue.
    EXPECT_EQ(file_dialogs::pending(), 2u);
    file_dialogs::shutdown();
    EXPECT_EQ(file_dialogs::pending(), 0u);
    EXPECT_FALSE(file_dialogs::is_open());

    selectFolder("late", on_single, "/x/");
    // Two entries and not three: the refused request never reached the fake, so the late dialog
    // has index 1. It also shows that dialogs can be opened again after a shutdown.
    ASSERT_EQ(shown.size(), 2u);
    file_dialogs::shutdown();
    answer_from_thread(1, {"/b"});  // arrives after shutdown: freed, not queued
    EXPECT_EQ(file_dialogs::pending(), 0u);
    file_dialogs::drain();
    EXPECT_TRUE(answers.empty());
}

}  // namespace
