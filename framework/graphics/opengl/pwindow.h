// Secondary windows: further windows beside the main one, each showing an offscreen OpenGL graphics (its
// canvas) that the sketch draws into with the ordinary drawing API. Main thread only; OpenGL back ends only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_GLContextState;

namespace ostrel {

class PGraphics;

// One secondary window. The sketch reads `width`, `height`, `density` and `canvas` and assigns the callbacks;
// the framework owns the record and frees it at the end of the frame in which it was closed.
class PWindow {
public:
    int32_t id = 0;
    SDL_Window* sdl_window = nullptr;
    PGraphics* canvas = nullptr;  // owned; sized in pixels, drawn in window coordinates
    int32_t width = 0;            // window coordinates
    int32_t height = 0;
    int32_t pixel_width = 0;
    int32_t pixel_height = 0;
    int32_t density = 1;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t pmouseX = 0;
    int32_t pmouseY = 0;
    int32_t mouseButton = -1;
    bool isMousePressed = false;
    int32_t key = 0;
    int32_t keyCode = 0;
    bool isKeyPressed = false;
    std::function<void(PWindow&)> onMousePressed;
    std::function<void(PWindow&)> onMouseReleased;
    std::function<void(PWindow&)> onMouseMoved;
    std::function<void(PWindow&)> onMouseDragged;
    std::function<void(PWindow&)> onKeyPressed;
    std::function<void(PWindow&)> onKeyReleased;
    std::function<void(PWindow&)> onClose;
    std::function<void(PWindow&, float, float)> onMouseWheel;
    std::function<void(PWindow&, int, int)> onResize;
    bool close_on_request = true;
    bool drawing = false;
    bool close_requested = false;
    uint32_t sdl_window_id = 0;
    SDL_GLContextState* gl_context = nullptr;  // null: presented through the main context
    uint32_t present_fbo = 0;

    // Closing is deferred to the end of the frame, so the record stays valid until then.
    void close();
    void setCloseOnRequest(bool close);
    void setTitle(const std::string& title);
    void setPosition(int x, int y);
    // Centres the window on display `index` of SDL's list; a bad index warns and leaves it where it is.
    void setDisplay(int index);
    void setFullscreen(bool fullscreen);
    void setResizable(bool resizable);
    void setBorderless(bool borderless);
};

// Whether an OpenGL graphics subsystem with its main window and context exists.
bool multi_window_supported();

// A new window of width x height window coordinates titled `title` ("ostrel" when empty), from `setup()` on;
// null (after a warning saying why) when it cannot be made.
PWindow* createWindow(int width, int height, const std::string& title);
// Marks the window for closing at the end of the frame; null is ignored.
void destroyWindow(PWindow* window);
// A copy of the list of open windows, in creation order.
std::vector<PWindow*> getWindows();

// Brings canvas and record to the window's current size; calls `onResize` except at the first call.
void sync_window_size(PWindow& window);

}  // namespace ostrel
