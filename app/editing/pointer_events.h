// The mouse side of editing: clicks add path points, open parameter mode (command), add to or take
// from the selection (shift, option) and restart a circle transporter; moving and the wheel pan and
// zoom while VIEW is held. Main thread, from the sketch's mouse callbacks.
#pragma once

void editing_mouse_pressed();
// The scene follows the cursor while VIEW is held.
void editing_mouse_moved();
// Zooms about the cursor while VIEW is held: the scene point under it stays there.
void editing_mouse_wheel(float x, float y);
