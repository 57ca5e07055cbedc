/*
 * Holds the storage for the frame's shared values, which start out describing an empty frame:
 * nothing listed, no preview line, no text.
 */
#include "app/shell/frame_state.h"

ostrel::PVector mouse_position_pan;
ostrel::PVector mouse_position_snap;

int entity_count = 0;
int hovered_cluster_size = 0;

std::vector<KelvaneEntity*> render_outlined_entities;
bool render_connect_preview = false;
ostrel::PVector render_connect_from;
ostrel::PVector render_connect_to;
std::string render_selected_info;
std::string render_parameter_header;
std::vector<std::string> render_parameter_rows;
int render_parameter_selected = 0;
// Not 0, since that is a real column: the one before the first character.
int render_parameter_cursor = -1;
bool render_parameter_typing = false;
std::vector<KelvaneClusterRing> render_cluster_rings;
std::vector<ostrel::PVector> render_cluster_lines;
std::string render_cluster_info;
std::vector<float> render_scope_bars;
