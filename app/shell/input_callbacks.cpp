// The sketch's key and mouse callbacks: they go to editing. Kept apart from the application's globals,
// which editing itself reads.
#include "app/editing/key_dispatch.h"
#include "app/editing/pointer_events.h"
#include "framework/runtime/sketch_callbacks.h"

void keyPressed() { editing_key_pressed(); }
void keyReleased() { editing_key_released(); }
void mousePressed() { editing_mouse_pressed(); }
void mouseMoved() { editing_mouse_moved(); }
void mouseWheel(float x, float y) { editing_mouse_wheel(x, y); }
