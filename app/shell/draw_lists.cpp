/*
 * Turns the live editing state into plain values that drawing can read later without the scene
 * lock. The entities' drawing fields are refreshed first, then the outlines, the connect preview,
 * the info text, the parameter panel and the meter are rebuilt from the selection, the pointer and
 * the current parameter target. Each fill step overwrites its result from the frame before, so
 * nothing stale remains when an operation ends. The outline list still holds pointers to entities,
 * not copies of them.
 */
#include "app/shell/draw_lists.h"

#include <algorithm>
#include <atomic>

#include "app/editing/editing_state.h"
#include "app/editing/parameter_mode.h"
#include "app/editing/pointer_queries.h"
#include "app/entities/comment_box.h"
#include "app/entities/entity.h"
#include "app/entities/transporter.h"
#include "app/entities/tweak_parameter.h"
#include "app/scene/audio_pass.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_state.h"
#include "framework/api/format.h"

namespace {

// Names padded to at least this many columns start every panel row; the value follows.
constexpr int min_parameter_name_columns = 12;

// The name column of a panel: one blank past its longest name, so no name runs into its value.
int parameter_name_columns(const std::vector<TweakParameter>& parameters) {
    // Names of up to 11 characters share the 12 columns; a 14-character name widens the whole
    // panel to 15, so the values stay aligned.
    int columns = min_parameter_name_columns;
    for (const TweakParameter& p : parameters) columns = std::max(columns, character_count(p.name) + 1);
    return columns;
}

std::string id_label(const KelvaneEntity& e) { return e.display_name() + "[" + ostrel::nf(e.id, 3) + "]"; }

}  // namespace

std::string tweak_value_text(const TweakParameter& parameter) {
    // The parameter's own formatter wins over its kind and is used even when there is no getter.
    if (parameter.format) return parameter.format();
    if (!parameter.get) return {};
    const float v = parameter.get();
    switch (parameter.kind) {
        case TWEAK_ENUM: {
            const int i = tweak_nearest_int(v);
            // The negative test must come before the cast, which would turn -1 into a huge index.
            if (i < 0 || static_cast<size_t>(i) >= parameter.enum_names.size()) return "-";
            return parameter.enum_names[static_cast<size_t>(i)];
        }
        case TWEAK_BOOL:
            return v > 0.5f ? "ON" : "OFF";
        default:
            return ostrel::nf(v, 2);
    }
}

std::string selected_info_text(const std::vector<KelvaneEntity*>& selection, const KelvaneEntity* hovered) {
    if (!selection.empty()) {
        const size_t n = selection.size();
        return std::to_string(n) + (n == 1 ? " ENTITY" : " ENTITIES");
    }
    if (!hovered) return {};
    const ostrel::PVector& p = hovered->position();
    return id_label(*hovered) + " (" + ostrel::nf(p.x, 0) + "," + ostrel::nf(p.y, 0) + ")";
}

void update_entity_display_states(const std::vector<KelvaneEntity*>& frame_entities) {
    std::vector<KelvaneEntity*> handles;
    for (KelvaneEntity* e : frame_entities) {
        if (!e) continue;
        e->update_display_state();
        // One vector serves all entities to save allocations, so it has to be emptied before each
        // one adds its handles.
        handles.clear();
        e->collect_handles(handles);
        for (KelvaneEntity* h : handles) {
            if (h) h->update_display_state();
        }
    }
}

void fill_outlined_entities() {
    // Starts from a copy, so the rectangle changes what is outlined while the selection itself
    // stays as it is.
    render_outlined_entities = selected_entities;
    if (!op_rect_in_progress) return;
    std::vector<KelvaneEntity*> inside;
    collect_entities_in_rect(inside);
    if (op_rect_subtract) {
        std::erase_if(render_outlined_entities,
                      [&](KelvaneEntity* e) { return std::find(inside.begin(), inside.end(), e) != inside.end(); });
    } else {
        render_outlined_entities.insert(render_outlined_entities.end(), inside.begin(), inside.end());
    }
}

void fill_connect_preview(float stack_distance) {
    // Cleared before the early returns, so the line disappears as soon as the operation ends or no
    // transporter is found. The two end points then keep old values and mean nothing while the
    // flag is false.
    render_connect_preview = false;
    if (!op_connect_in_progress || !current_picked_entity) return;
    KelvaneTransporter* t = find_attach_transporter(current_picked_entity, stack_distance);
    if (!t) return;
    render_connect_preview = true;
    render_connect_from = current_picked_entity->position();
    render_connect_to = t->nearest_point(render_connect_from);
}

void fill_parameter_panel() {
    if (tweak_global) {
        render_parameter_header = "GLOBAL";
    } else {
        render_parameter_header = parameter_tweak_entity ? id_label(*parameter_tweak_entity) : std::string();
    }

    render_parameter_rows.clear();
    // Closes a value line left open for an earlier target on the way.
    KelvaneTextEditable* typing = active_text_field();
    // Compared by address: the flag is set for the typed-value line alone, not for a project name
    // or another text field being edited.
    render_parameter_typing = typing == &tweak_entry_text;
    const std::vector<TweakParameter> parameters = get_tweak_parameters();
    const int columns = parameter_name_columns(parameters);
    for (const TweakParameter& p : parameters) {
        // The row being typed into is found by its label and shows the raw typed text; the other
        // rows keep showing their current values.
        const bool typed_here = render_parameter_typing && p.name == tweak_entry_label;
        render_parameter_rows.push_back(format_label_string(p.name, columns) +
                                        (typed_here ? tweak_entry_text.text : tweak_value_text(p)));
    }

    const int rows = static_cast<int>(render_parameter_rows.size());
    // Clamped for drawing without changing tweak_selected_index: with 5 rows an index of 7
    // highlights row 4, and an empty panel or a negative index gives 0.
    render_parameter_selected = rows == 0 || tweak_selected_index < 0 ? 0 : std::min(tweak_selected_index, rows - 1);

    render_parameter_cursor = -1;
    // A comment box is typed into on the scene, not in the panel.
    const bool panel_edit = dynamic_cast<KelvaneCommentBox*>(parameter_tweak_entity) == nullptr;
    if (typing && rows > 0 && panel_edit) {
        // Values start right after the padded name, so with 12 name columns a cursor at 3 in the
        // text lands in column 15.
        render_parameter_cursor = columns + static_cast<int>(typing->clamped_cursor());
    }
}

void fill_scope_bars() {
    const size_t n = scope_bars.size();
    render_scope_bars.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // The bars form a ring whose oldest value is at scope_bar_index: with 4 bars and index 2
        // the order read is 2, 3, 0, 1. An empty ring skips the loop and so the modulo by zero.
        // Relaxed loads are enough to read each value whole, but they set no order between the
        // bars.
        render_scope_bars[i] = scope_bars[(scope_bar_index + i) % n].load(std::memory_order_relaxed);
    }
}

void prepare_draw_lists(const std::vector<KelvaneEntity*>& frame_entities, float stack_distance) {
    entity_count = static_cast<int>(frame_entities.size());
    update_entity_display_states(frame_entities);
    fill_outlined_entities();
    fill_connect_preview(stack_distance);
    render_selected_info = selected_info_text(selected_entities, current_picked_entity);
    fill_parameter_panel();
    fill_scope_bars();
}
