// The editing steps of a frame that the frame road calls with the scene lock held, in this order;
// after the unlock it runs run_unlocked_chores (interaction.h) like every handler.
#pragma once

#include <vector>

class KelvaneEntity;

// Applies the queued OSC play and mute commands.
void frame_step_osc();
// Ends the keep-selection hold once the mouse has left where it began.
void frame_step_keep_selection();
// Finds the stacks and the hovered one, keeps or changes the open cluster and lays it out.
void frame_step_stacks(const std::vector<KelvaneEntity*>& frame_entities);
// Picks the entity under the cursor.
void frame_step_hover(const std::vector<KelvaneEntity*>& frame_entities);
// Finishes the hold operations once no key is held. True when it took an entity out of
// current_room (an aborted path), so the frame's entity list must be filled again.
bool frame_step_release();
// Clears the per-frame operation flags and runs the operation of the held key.
void frame_step_held_key();
// Lays the open cluster out again and builds the stack rings and the hover hint.
void frame_step_rings(const std::vector<KelvaneEntity*>& frame_entities);
// The stack distance in scene units: 48 at zoom 1, kept between 16 and 96 screen pixels.
float frame_stack_distance();
