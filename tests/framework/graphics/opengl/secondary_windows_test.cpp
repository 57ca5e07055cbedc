// Secondary windows without a display: the refusals of createWindow, the size synchronisation with SDL's
// answers injected, input routing, the end-of-frame close sweep and the teardown once the main graphics is
// gone. Records are made by hand, with no SDL window and a recording canvas.
#include "framework/graphics/opengl/secondary_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/api/settings_calls.h"
#include "framework/graphics/pgraphics.h"
#include "framework/platform/backend.h"
#include "framework/platform/events.h"
#include "framework/platform/sdl_calls.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/subsystem.h"
#include "tests/framework/graphics/opengl/log_capture.h"

namespace {

using namespace ostrel;

// Window records built by hand are driven through the listener's event and per-frame calls, and
// the outcome is read from the records, the shared window list and a log of canvas calls. The
// fixture replaces SDL's two size queries with answers taken from one global value, so a test sets
// that value before it synchronises a window or starts a frame. Frame tests call draw_pre before
// draw_post, because closed windows leave the list only in draw_post. Teardown runs the listener's
// shutdown, which empties the list and resets its counters for the next test.
SDL_Window* const fake_window = reinterpret_cast<SDL_Window*>(uintptr_t{0x40});

// Window size w x h beside drawable size pw x ph in pixels; they differ on a high-density display,
// such as 640 x 360 against 1280 x 720.
struct Sizes {
    int w = 0, h = 0, pw = 0, ph = 0;
};
// A global because the replaced SDL calls are lambdas without captures; they read it at call time,
// so a later assignment acts as a resize by the user.
Sizes sizes;

// A canvas that only records what the windows unit asks of it.
class RecordingCanvas : public PGraphics {
public:
    // Not owned. It points at the fixture's log, so the canvases of all windows and of the main
    // window write into one list in call order.
    std::vector<std::string>* calls;
    explicit RecordingCanvas(std::vector<std::string>* log) : calls(log) {}
    // Called with the pixel size, and stores it as the canvas size. With density 2 the canvas is
    // asked for 1280x720 yet must end 640 wide, so sync_window_size has to set the logical size
    // after this call.
    void resize(int w, int h, PGraphics*) override {
        calls->push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
        width = static_cast<float>(w);
        height = static_cast<float>(h);
    }
    void beginDraw() override { calls->push_back("begin"); }
    void endDraw() override { calls->push_back("end"); }
};

class SecondaryWindowsTest : public ::testing::Test {
protected:
    std::vector<std::string> calls;
    PGraphics* saved_g = nullptr;
    Subsystem* saved_graphics = nullptr;

    void SetUp() override {
        // A zero drawable counts as minimised, so a test that sets no size gets no resize from
        // draw_pre.
        sizes = Sizes{};
        backend::SdlCalls& sdl = backend::sdl_calls();
        sdl.GetWindowSize = [](SDL_Window*, int* w, int* h) {
            *w = sizes.w;
            *h = sizes.h;
            return true;
        };
        sdl.GetWindowSizeInPixels = [](SDL_Window*, int* w, int* h) {
            *w = sizes.pw;
            *h = sizes.ph;
            return true;
        };
        // Tests point these globals at locals of their own body; without the saved values the next
        // test would start with pointers to destroyed objects.
        saved_g = g;
        saved_graphics = subsystem_graphics;
    }
    void TearDown() override {
        // Shutdown comes first, so the records are dropped while the replaced SDL calls are still
        // in place.
        multi_window_listener().shutdown();
        backend::reset_sdl_calls();
        backend::set_native_window(nullptr);
        g = saved_g;
        subsystem_graphics = saved_graphics;
    }

    // A record in the unit's list, as createWindow would leave it minus the SDL window.
    PWindow* add_window(uint32_t sdl_id) {
        // The list takes the record over: tests never delete it, and it goes away in the
        // end-of-frame sweep or in shutdown.
        auto* w = new PWindow();
        w->id = secondary_windows().next_window_id++;
        // Events are matched on this id, not on the running id above: a first window added with 7
        // has id 0 and still receives events for window 7.
        w->sdl_window_id = sdl_id;
        w->canvas = new RecordingCanvas(&calls);
        secondary_windows().windows.push_back(w);
        return w;
    }
};

// Sets just the two slots these cases depend on; a null context function stands for a subsystem
// that cannot give a context yet.
Subsystem renderer_record(int (*renderer)(), void* (*context)()) {
    Subsystem s;
    s.get_renderer = renderer;
    s.get_context = context;
    return s;
}

int opengl_3_3() { return RENDERER_OPENGL_3_3; }
int sdl_2d() { return RENDERER_SDL_2D; }
// A made-up non-null address. It only has to differ from null, since each case that uses it is
// refused before a context is needed.
void* a_context() { return reinterpret_cast<void*>(uintptr_t{0x80}); }

// Where several conditions fail together, the warning shows which check runs first. "size first"
// breaks all of them and must report the size; "no graphics subsystem" also lacks a main window
// and g, yet must report the renderer.
TEST_F(SecondaryWindowsTest, CreateWindowRefusesInOrder) {
    const std::string opengl =
        "createWindow: secondary windows require an OpenGL renderer ( OpenGL 3.3 core or OpenGL ES 3.0 ). "
        "running with the main window only.";
    const std::string not_yet = "createWindow: no main window yet :: call this from setup() onward, not settings()";
    const std::string gone = "createWindow: the main window is gone :: secondary windows cannot outlive it";
    Subsystem gl_no_context = renderer_record(opengl_3_3, nullptr);
    Subsystem gl_with_context = renderer_record(opengl_3_3, a_context);
    Subsystem software = renderer_record(sdl_2d, a_context);
    RecordingCanvas main_graphics(&calls);
    struct Case {
        const char* name;
        int width, height;
        bool gone;
        Subsystem* record;
        SDL_Window* main;
        PGraphics* graphics;
        std::string warning;
    };
    const Case cases[] = {
        {"size first", 0, 600, true, nullptr, nullptr, nullptr, "createWindow: invalid size 0 x 600"},
        {"negative height", 640, -1, false, &gl_with_context, fake_window, &main_graphics,
         "createWindow: invalid size 640 x -1"},
        {"main window gone", 640, 360, true, &gl_with_context, fake_window, &main_graphics, gone},
        {"no graphics subsystem", 640, 360, false, nullptr, nullptr, nullptr, opengl},
        {"SDL 2D renderer", 640, 360, false, &software, fake_window, &main_graphics, opengl},
        {"no context slot", 640, 360, false, &gl_no_context, fake_window, &main_graphics, not_yet},
        {"no main window", 640, 360, false, &gl_with_context, nullptr, &main_graphics, not_yet},
        {"no g", 640, 360, false, &gl_with_context, fake_window, nullptr, not_yet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secondary_windows().main_window_gone = c.gone;
        subsystem_graphics = c.record;
        backend::set_native_window(c.main);
        g = c.graphics;
        // A fresh capture for each case, so the comparison below also proves that a refusal warns
        // exactly once.
        LogCapture log;
        EXPECT_EQ(createWindow(c.width, c.height, "t"), nullptr);
        EXPECT_EQ(log.warnings, std::vector<std::string>{c.warning});
        EXPECT_TRUE(getWindows().empty());
        // A refusal must leave nothing behind: no record in the list and no listener registered.
        EXPECT_FALSE(secondary_windows().listener_registered);
    }
}

TEST_F(SecondaryWindowsTest, SizeSynchronisationFollowsThePixelSize) {
    struct Case {
        const char* name;
        Sizes sizes;
        int width, height, pixel_width, pixel_height, density;
    };
    // Density is the whole part of pixels over window size: 1280 / 640 gives 2, while 960 / 640 =
    // 1.5 gives 1. With a window size of 0 x 0 the pixel size serves as both.
    const Case cases[] = {
        {"density 2", {640, 360, 1280, 720}, 640, 360, 1280, 720, 2},
        {"density 1.5 counts as 1", {640, 360, 960, 540}, 640, 360, 960, 540, 1},
        {"density 1", {640, 360, 640, 360}, 640, 360, 640, 360, 1},
        {"no window size: the pixel size", {0, 0, 800, 600}, 800, 600, 800, 600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is compared as a whole, so the resize of the previous case has to go.
        calls.clear();
        PWindow* w = add_window(1);
        sizes = c.sizes;
        sync_window_size(*w);
        EXPECT_EQ(w->width, c.width);
        EXPECT_EQ(w->height, c.height);
        EXPECT_EQ(w->pixel_width, c.pixel_width);
        EXPECT_EQ(w->pixel_height, c.pixel_height);
        EXPECT_EQ(w->density, c.density);
        EXPECT_EQ(calls, std::vector<std::string>{"resize " + std::to_string(c.pixel_width) + "x" +
                                                  std::to_string(c.pixel_height)});
        EXPECT_EQ(w->canvas->width, static_cast<float>(c.width));
        EXPECT_EQ(w->canvas->height, static_cast<float>(c.height));
        EXPECT_EQ(w->canvas->pixel_density, c.density);
    }
}

TEST_F(SecondaryWindowsTest, OnResizeRunsOnlyForLaterChanges) {
    PWindow* w = add_window(1);
    std::vector<std::string> resizes;
    w->onResize = [&resizes](PWindow&, int width, int height) {
        resizes.push_back(std::to_string(width) + "x" + std::to_string(height));
    };
    // The first synchronisation gives the record its initial size, which is no change to report;
    // the second finds nothing new.
    sizes = {640, 360, 640, 360};
    sync_window_size(*w);
    sync_window_size(*w);
    EXPECT_TRUE(resizes.empty());
    // Only the first of these two calls sees a difference, so the callback runs once.
    sizes = {800, 450, 800, 450};
    sync_window_size(*w);
    sync_window_size(*w);
    EXPECT_EQ(resizes, std::vector<std::string>{"800x450"});
    // An empty drawable (minimised) keeps everything as it was.
    sizes = {800, 450, 0, 0};
    sync_window_size(*w);
    EXPECT_EQ(w->pixel_width, 800);
    EXPECT_EQ(resizes.size(), 1u);
}

OstrelEvent event(uint16_t type, uint32_t window) {
    OstrelEvent e{};
    e.type = type;
    e.window_id = window;
    return e;
}
// Window 7 is the SDL id that the input tests give their record.
OstrelEvent button(uint16_t type, uint32_t b, float x, float y) {
    OstrelEvent e = event(type, 7);
    e.mouse_button = {b, x, y};
    return e;
}
// The last two values stay 0; the previous position the tests expect comes from the record's own
// last position, not from the event.
OstrelEvent motion(float x, float y) {
    OstrelEvent e = event(EVENT_MOUSE_MOTION, 7);
    e.mouse_motion = {x, y, 0.0f, 0.0f};
    return e;
}
// Scancode and keycode are passed as different numbers, so a test can tell keyCode (4) from key
// (97).
OstrelEvent keyboard(uint16_t type, uint32_t scancode, uint32_t keycode) {
    OstrelEvent e = event(type, 7);
    e.keyboard = {scancode, keycode, false, 0};
    return e;
}

TEST_F(SecondaryWindowsTest, InputReachesItsWindowAndCallbacksInOrder) {
    PWindow* w = add_window(7);
    std::vector<std::string> seen;
    auto note = [&seen](const char* name) {
        return [&seen, name](PWindow& r) {
            seen.push_back(std::string(name) + " " + std::to_string(r.mouseX) + "," + std::to_string(r.mouseY) + " p" +
                           std::to_string(r.pmouseX) + "," + std::to_string(r.pmouseY) + " b" +
                           std::to_string(r.mouseButton));
        };
    };
    w->onMouseMoved = note("moved");
    w->onMouseDragged = note("dragged");
    w->onMousePressed = note("pressed");
    w->onMouseReleased = note("released");
    w->onKeyPressed = [&seen](PWindow& r) { seen.push_back("key down " + std::to_string(r.key)); };
    w->onKeyReleased = [&seen](PWindow& r) { seen.push_back("key up " + std::to_string(r.keyCode)); };
    w->onMouseWheel = [&seen](PWindow&, float x, float y) {
        seen.push_back("wheel " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    };
    // Kept to show at the end that input to a secondary window leaves the main window's globals
    // alone.
    const float main_x = mouseX;
    const int main_key = key;
    // Positions are cut toward zero: 10.7 becomes 10 and -2.5 becomes -2, where rounding down
    // would give -3. Motion counts as a drag only between the button's down and up events.
    const OstrelEvent events[] = {
        motion(10.7f, 20.2f),
        button(EVENT_MOUSE_BUTTON_DOWN, 1, 11.0f, 21.0f),
        motion(30.0f, 40.9f),
        button(EVENT_MOUSE_BUTTON_UP, 1, 31.0f, 41.0f),
        motion(-2.5f, 5.0f),
        keyboard(EVENT_KEY_DOWN, 4, 97),
        keyboard(EVENT_KEY_UP, 4, 97),
        [] {
            OstrelEvent e = event(EVENT_MOUSE_WHEEL, 7);
            e.mouse_wheel = {1.0f, -3.0f};
            return e;
        }(),
    };
    for (const OstrelEvent& e : events) multi_window_listener().event_in_update_loop(&e);
    // The p pair is the position before this very event, not that of the last frame, as no frame
    // runs in between. On release mouseButton is already back to -1 when the callback runs.
    const std::vector<std::string> expected = {
        "moved 10,20 p0,0 b-1",
        "pressed 11,21 p10,20 b1",
        "dragged 30,40 p11,21 b1",
        "released 31,41 p30,40 b-1",
        "moved -2,5 p31,41 b-1",
        "key down 97",
        "key up 4",
        "wheel 1,-3",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(w->isKeyPressed);
    EXPECT_FALSE(w->isMousePressed);
    EXPECT_EQ(mouseX, main_x);
    EXPECT_EQ(key, main_key);
}

TEST_F(SecondaryWindowsTest, EventsOfOtherWindowsChangeNoRecord) {
    PWindow* w = add_window(7);
    // Neither 0 nor 8 matches the record's 7; the position 5,5 in the event would show in mouseX
    // if it were taken.
    for (const uint32_t other : {0u, 8u}) {
        const OstrelEvent e = [other] {
            OstrelEvent b = event(EVENT_MOUSE_BUTTON_DOWN, other);
            b.mouse_button = {1, 5.0f, 5.0f};
            return b;
        }();
        multi_window_listener().event_in_update_loop(&e);
    }
    // The listener has to accept a null event and ignore it.
    multi_window_listener().event_in_update_loop(nullptr);
    EXPECT_EQ(w->mouseX, 0);
    EXPECT_FALSE(w->isMousePressed);
}

TEST_F(SecondaryWindowsTest, CloseRequestCallsOnCloseFirstAndClosesOnlyWhenAsked) {
    for (const bool close_on_request : {true, false}) {
        SCOPED_TRACE(close_on_request);
        PWindow* w = add_window(7);
        w->setCloseOnRequest(close_on_request);
        // Starts true, so the test also fails if onClose is never called.
        bool marked_in_callback = true;
        w->onClose = [&marked_in_callback](PWindow& r) { marked_in_callback = r.close_requested; };
        const OstrelEvent e = event(EVENT_WINDOW_CLOSE_REQUESTED, 7);
        multi_window_listener().event_in_update_loop(&e);
        EXPECT_FALSE(marked_in_callback);
        EXPECT_EQ(w->close_requested, close_on_request);
        // Removes the record before the next round adds another with the same SDL id 7, which
        // would leave two candidates for one event.
        multi_window_listener().shutdown();
    }
}

TEST_F(SecondaryWindowsTest, ClosingWaitsForTheEndOfFrameSweep) {
    RecordingCanvas main_graphics(&calls);
    // g must be set in frame tests: with a null g draw_post drops every window, not just the
    // closed ones.
    g = &main_graphics;
    PWindow* first = add_window(1);
    PWindow* second = add_window(2);
    PWindow* third = add_window(3);
    destroyWindow(nullptr);
    // A copy, so the later sweep cannot shrink it. After draw_post it still holds pointers to
    // removed records, so only its size is read.
    const std::vector<PWindow*> before = getWindows();
    destroyWindow(second);
    first->close();
    // Still listed and valid for the rest of the frame.
    EXPECT_EQ(getWindows(), before);
    EXPECT_TRUE(second->close_requested);
    multi_window_listener().draw_pre();
    multi_window_listener().draw_post();
    EXPECT_EQ(getWindows(), std::vector<PWindow*>{third});
    EXPECT_EQ(before.size(), 3u);
}

TEST_F(SecondaryWindowsTest, CanvasesOpenBeforeDrawAndCloseAfter) {
    RecordingCanvas main_graphics(&calls);
    g = &main_graphics;
    PWindow* w = add_window(1);
    sizes = {100, 50, 100, 50};
    multi_window_listener().draw_pre();
    EXPECT_TRUE(w->drawing);
    multi_window_listener().draw_post();
    EXPECT_FALSE(w->drawing);
    // The main canvas logs into the same list, so this also shows that the listener opens and
    // closes only the window's canvas, after resizing it.
    EXPECT_EQ(calls, (std::vector<std::string>{"resize 100x50", "begin", "end"}));
}

TEST_F(SecondaryWindowsTest, CallbacksMayCreateAndCloseDuringTheFrameStartWalk) {
    RecordingCanvas main_graphics(&calls);
    g = &main_graphics;
    PWindow* w = add_window(1);
    sizes = {100, 50, 100, 50};
    // Uses up the silent first synchronisation, so that the size change below does run onResize.
    sync_window_size(*w);
    PWindow* added = nullptr;
    // Closes the window being visited and lengthens the list while draw_pre is walking it; the
    // walk must cope with both.
    w->onResize = [this, &added](PWindow& r, int, int) {
        r.close();
        added = add_window(2);
    };
    sizes = {200, 100, 200, 100};
    multi_window_listener().draw_pre();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(getWindows(), (std::vector<PWindow*>{w, added}));
    // The newcomer joins at the next frame start.
    EXPECT_FALSE(added->drawing);
    multi_window_listener().draw_post();
    // The sweep removes the closed window and keeps the one added during the frame, though it was
    // never opened for drawing.
    EXPECT_EQ(getWindows(), std::vector<PWindow*>{added});
}

TEST_F(SecondaryWindowsTest, WithoutTheMainGraphicsEveryWindowGoesAndCreationIsRefused) {
    add_window(7);
    add_window(8);
    // A null g is how the listener learns that the main graphics is gone. It then sets
    // main_window_gone, which refuses creation until shutdown.
    g = nullptr;
    multi_window_listener().draw_post();
    EXPECT_TRUE(getWindows().empty());
    EXPECT_TRUE(secondary_windows().main_window_gone);
    LogCapture log;
    EXPECT_EQ(createWindow(640, 360, "t"), nullptr);
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"createWindow: the main window is gone :: secondary windows cannot outlive it"});
    // After the shutdown everything starts over.
    multi_window_listener().shutdown();
    EXPECT_FALSE(secondary_windows().main_window_gone);
    EXPECT_EQ(secondary_windows().next_window_id, 0);
}

TEST_F(SecondaryWindowsTest, SetDisplayOutOfRangeWarnsWithTheCount) {
    backend::sdl_calls().GetDisplays = [](int* count) {
        *count = 2;
        // SDL hands out this array for the caller to release with SDL_free, so it must come from
        // SDL_malloc. The third slot is the terminating 0, not counted in the 2.
        auto* ids = static_cast<SDL_DisplayID*>(SDL_malloc(3 * sizeof(SDL_DisplayID)));
        ids[0] = 1;
        ids[1] = 2;
        ids[2] = 0;
        return ids;
    };
    PWindow w;
    w.sdl_window = fake_window;
    // One index past the end and one below zero; with 2 displays the valid ones are 0 and 1.
    for (const int index : {5, -1}) {
        LogCapture log;
        w.setDisplay(index);
        EXPECT_EQ(log.warnings, std::vector<std::string>{"setDisplay: display index " + std::to_string(index) +
                                                         " out of range ( 2 available )"});
    }
    // Takes the made-up address back before w is destroyed, so nothing can act on it as a real
    // window.
    w.sdl_window = nullptr;
}

}  // namespace
