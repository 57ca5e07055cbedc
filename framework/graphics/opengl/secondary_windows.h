// The windows unit's own state and the listener that drives secondary windows through the frame loop. Only
// the windows unit and its tests include this.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/opengl/pwindow.h"
#include "framework/runtime/libraries.h"

namespace ostrel {

struct SecondaryWindows {
    std::vector<PWindow*> windows;  // owned, in creation order
    bool main_window_gone = false;
    bool listener_registered = false;
    int32_t next_window_id = 0;
};

SecondaryWindows& secondary_windows();

// Opens the canvases before `draw()`, presents them and carries out closes after, and routes window input.
class MultiWindowListener : public LibraryListener {
public:
    void setup_pre() override {}
    void setup_post() override {}
    void update_loop() override {}
    void draw_pre() override;
    void draw_post() override;
    void event(const OstrelEvent*) override {}
    void event_in_update_loop(const OstrelEvent* event) override;
    void shutdown() override;
};

// The process's one listener.
MultiWindowListener& multi_window_listener();

// Frees a window and its record. Without `gl_alive` (the main context is gone) no GL call is made and the
// canvas's CPU side is freed without touching GL.
void release_window(PWindow* window, bool gl_alive);

}  // namespace ostrel
