// The application's frame: the locked update, then the scene drawn into its canvas and shown in
// the window under the fading splash, then the frame statistics and the end of a counted run.
#pragma once

#include <string>
#include <vector>

class KelvaneEntity;
struct KelvaneFrameTimes;

// True when the frame with frame_count frames before it ends a "--quit-after-frames" run: never
// for a count below 1.
bool quit_after_frames_due(int quit_after, int frame_count);
// The console line that ends such a run.
std::string quit_after_frames_message(int quit_after);

// Draws the frame after the unlock: the scene canvas (made or resized as needed), the scene into it,
// the canvas into the window, then the splash. Stamps scene_done, blit_done, osd_done and
// second_window_done when times is given.
void draw_frame_scene(const std::vector<KelvaneEntity*>& entities, KelvaneFrameTimes* times);
