// The locked half of a frame: the scene lock taken ahead of the audio thread, the scene and the
// editing state brought up to date, the draw lists prepared, the lock released. Drawing then reads
// only the frame's entity list, the entities' drawing fields and the render_ lists.
#pragma once

#include <vector>

class KelvaneEntity;
struct KelvaneFrameTimes;

// Replaces the list with the entities of current_room (none without one).
void fill_frame_entities(std::vector<KelvaneEntity*>& frame_entities);

// Runs the frame's update under the scene lock and returns with it released; frame_entities
// receives the entities drawing will use. With times, stamps lock_acquired, update_done and
// lock_released (benchmark runs). Unlocked, it then ends a recording whose file can take no more.
void frame_locked_update(std::vector<KelvaneEntity*>& frame_entities, KelvaneFrameTimes* times);
