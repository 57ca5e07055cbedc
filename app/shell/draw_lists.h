// The frame's draw lists: what entity drawing and the on-screen display read after the scene lock
// is released (the render_ globals, the entity count and the entities' drawing fields). Filled on
// the main thread with the scene lock held, after the hold operations.
#pragma once

#include <string>
#include <vector>

struct TweakParameter;
class KelvaneEntity;

// The text shown for a parameter's current value: its own formatter when it has one; else the
// enumeration name at the nearest index ("-" outside the names), "ON" above 0.5 and "OFF"
// otherwise for a switch, or the value with two decimals; empty without a getter.
std::string tweak_value_text(const TweakParameter& parameter);

// "1 ENTITY" / "n ENTITIES" for a selection; else the hovered entity as name, zero-padded id and
// rounded position ("...[007] (13,-3)"); empty when neither.
std::string selected_info_text(const std::vector<KelvaneEntity*>& selection, const KelvaneEntity* hovered);

// Copies what the audio pass moves into the drawing fields of every entity of the list and of its
// handles.
void update_entity_display_states(const std::vector<KelvaneEntity*>& frame_entities);

// The selection plus (or, subtracting, minus) the entities inside an open rectangle selection.
void fill_outlined_entities();
// The ATTACH preview line from the picked entity to the point of the transporter it would join.
void fill_connect_preview(float stack_distance);
// The parameter panel: title, rows, highlighted row, typing flag and text cursor column.
void fill_parameter_panel();
// The level meter, oldest value first.
void fill_scope_bars();

// Every list above for the frame's entities, in the frame road's order (the stack rings are the
// stack step's). stack_distance is the stack distance in scene units, the ATTACH reach's unit.
void prepare_draw_lists(const std::vector<KelvaneEntity*>& frame_entities, float stack_distance);
