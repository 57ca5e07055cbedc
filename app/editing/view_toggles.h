// The small switches of the key table: the on-screen panels, fullscreen, the transport and the
// view.
#pragma once

void toggle_osd_info();
void toggle_osd_ops();
// Desktop fullscreen on or off; leaving restores the windowed size (the command line's size when
// none was seen) centred. Remembered for the next start.
void toggle_fullscreen();
// Transporters advance only while playing (scene lock held).
void toggle_play();
// Pan back to the origin at zoom 1.
void view_reset();
