// Creation: a CREATE key arms a kind and its digit picks the variant, placed at the snapped cursor
// in the shown room and recorded as one undo step; a comment opens for typing at once; clicks while
// CREATE(PATH) is held draw a path or extend one. Scene lock held throughout.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/scene_actions.h"
#include "app/editing/text_typing.h"
#include "app/editing/undo.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/shell/frame_state.h"
#include "framework/api/random.h"
#include "framework/console/console.h"

namespace {

// Spacing of a new AB transporter's end points without a grid.
constexpr float ab_spacing = 200;
// The radius creators give entities that have one.
constexpr float created_radius = 100;
// MIDI note the oscillator's scale degrees count from (before the root).
constexpr int oscillator_base_note = 24;

// Appends e to list at the snapped cursor; the audio pass sees it from the next chunk on.
template <typename T>
T* place(T* e, std::vector<KelvaneEntity*>& list, bool with_radius) {
    list.push_back(e);
    e->set_position(mouse_position_snap);
    if (with_radius) e->set_radius(created_radius);
    root_room.update_capacity();
    return e;
}

void create_listener(bool stereo) {
    ostrel::console(stereo ? "creating stereo listener" : "creating listener");
    KelvaneListener* l = stereo ? new KelvaneListenerStereo() : new KelvaneListener();
    place(l, current_room->listeners, false);
}

void create_generator_oscillator() {
    ostrel::console("creating oscillator generator");
    auto* g = place(new KelvaneGeneratorOscillator(project_sample_rate()), current_room->generators, true);
    const int degree = static_cast<int>(ostrel::random(1, 10));
    g->set_frequency(scale_note_frequency(global_settings, oscillator_base_note, degree));
}

void create_generator_sampler() {
    ostrel::console("creating sampler generator");
    const int index = get_sample_index(global_settings.sample);
    if (index < 0) {
        ostrel::warning("no sample loaded: cannot create a sampler generator");
        return;
    }
    const std::string name = get_sample_names()[static_cast<size_t>(index)];
    std::unique_ptr<ostrel::SamplerT<float>> player(
        clone_sampler_in_range(kelvane_samplers.cbegin(), kelvane_samplers.cend(), name));
    place(new KelvaneGeneratorSampler(std::move(player), "", project_sample_rate()), current_room->generators, true);
}

void create_generator_room() {
    ostrel::console("creating room");
    place(new KelvaneGeneratorRoom(project_sample_rate()), current_room->generators, true);
}

// The voice speaks once the key handler has let go of the lock.
void create_generator_sam() {
    ostrel::console("creating SAM generator");
    const KelvaneSilentSpeech silent;
    auto* voice = place(new KelvaneGeneratorSAM(project_sample_rate()), current_room->generators, true);
    request_respeak(voice->id);
}

void create_manipulator(KelvaneManipulator* m) { place(m, current_room->manipulators, true); }

// A manipulator creator: its console line, then the kind's defaults (curve 0, not muted, the kind's
// maximum offset).
template <typename T>
void create_manipulator_of(const char* line) {
    ostrel::console(line);
    create_manipulator(new T());
}

void create_transporter_circle() {
    ostrel::console("creating circle transporter");
    place(new KelvaneTransporterCircle(project_sample_rate()), current_room->transporters, true);
}

// A whole number of grid steps near 200 apart, at least one, when snapping.
float ab_end_spacing() {
    const float grid = global_settings.grid;
    if (!global_settings.snap || !(grid > 0)) return ab_spacing;
    return grid * std::max(std::round(ab_spacing / grid), 1.0f);
}

void create_transporter_ab() {
    ostrel::console("creating AB transporter");
    auto* t = new KelvaneTransporterAB(project_sample_rate());
    current_room->transporters.push_back(t);
    const ostrel::PVector& at = mouse_position_snap;
    t->handle_a.set_position({at.x, at.y, 0});
    t->handle_b.set_position({at.x + ab_end_spacing(), at.y, 0});
    root_room.update_capacity();
}

void create_entity(int kind, int variant) {
    using Creator = void (*)();
    static const std::vector<std::vector<Creator>> creators = {
        {[] { create_listener(false); }, [] { create_listener(true); }},
        {create_generator_oscillator, create_generator_sampler, create_generator_room, create_generator_sam},
        {[] { create_manipulator_of<KelvaneManipulatorPitch>("creating pitch manipulator"); },
         [] { create_manipulator_of<KelvaneManipulatorRadius>("creating radius manipulator"); },
         [] { create_manipulator_of<KelvaneManipulatorCutoff>("creating cutoff manipulator"); },
         [] { create_manipulator_of<KelvaneManipulatorVolume>("creating volume manipulator"); },
         [] { create_manipulator_of<KelvaneManipulatorTrigger>("creating trigger manipulator"); },
         [] { create_manipulator_of<KelvaneManipulatorQ>("creating q manipulator"); }},
        {create_transporter_circle, create_transporter_ab},
    };
    if (kind < 0 || static_cast<size_t>(kind) >= creators.size() || !current_room) return;
    const auto& row = creators[static_cast<size_t>(kind)];
    if (variant >= 0 && static_cast<size_t>(variant) < row.size()) row[static_cast<size_t>(variant)]();
}

// The first entity of the shown room that was not there before.
KelvaneEntity* first_new_entity(const std::vector<KelvaneEntity*>& before) {
    const std::unordered_set<const KelvaneEntity*> old(before.begin(), before.end());
    std::vector<KelvaneEntity*> after;
    current_room->collect_entities(after);
    const auto it = std::find_if(after.begin(), after.end(), [&old](KelvaneEntity* e) { return !old.contains(e); });
    return it == after.end() ? nullptr : *it;
}

}  // namespace

void create_entity_transaction(int kind, int variant) {
    if (!current_room) return;
    undo_commit_pending();
    UndoSnapshot before_step;
    undo_capture(before_step);
    std::vector<KelvaneEntity*> before;
    current_room->collect_entities(before);
    create_entity(kind, variant);
    // A sampler without samples makes nothing, and nothing is recorded.
    if (KelvaneEntity* created = first_new_entity(before)) {
        undo_push(std::move(before_step), "CREATE " + entity_label(*created));
    }
}

void create_comment() {
    if (!current_room) return;
    ostrel::console("creating comment");
    undo_begin_pending(UNDO_PENDING_TEXT, "");
    auto* comment = place(new KelvaneCommentBox(), current_room->comments, true);
    // Recorded when the edit ends, typed into or not.
    undo_pending.label = "CREATE " + entity_label(*comment);
    undo_text_before.clear();
    undo_text_created = true;
    parameter_tweak_entity = comment;
    tweak_global = false;
    comment->editing = true;
    comment->cursor = comment->text.size();
    ostrel::console("EDIT COMMENT started");
}

void begin_path_extension() {
    if (path_in_creation || !current_picked_entity) return;
    auto* path = dynamic_cast<KelvaneTransporterPath*>(current_picked_entity->owner());
    if (!path) return;
    const auto it = std::find(path->points.begin(), path->points.end(), current_picked_entity);
    if (it == path->points.end()) return;
    const auto i = static_cast<size_t>(it - path->points.begin());
    path_in_creation = path;
    path_anchor_index = static_cast<int>(i);
    // Only the first point of an open path grows the path at its front.
    path_prepend = i == 0 && path->points.size() >= 2 && !path->closed;
    ostrel::console("extending path transporter at point ", i + 1);
}

void create_transporter_path() {
    if (!current_room) return;
    if (undo_pending_kind != UNDO_PENDING_OPERATION) {
        undo_begin_pending(UNDO_PENDING_OPERATION,
                           path_in_creation ? "EXTEND " + entity_label(*path_in_creation) : std::string());
    }
    KelvaneTransporterPath* path = path_in_creation;
    if (path) {
        const size_t wanted = static_cast<size_t>(path_anchor_index) + (path_prepend ? 0 : 1);
        const size_t index = std::min(wanted, path->points.size());
        path->add_point(mouse_position_snap, index);
        path_anchor_index = static_cast<int>(index);
    } else {
        ostrel::console("creating path transporter");
        path = new KelvaneTransporterPath(project_sample_rate());
        path->closed = true;
        current_room->transporters.push_back(path);
        path_in_creation = path;
        undo_pending.label = "CREATE " + entity_label(*path);
        path->add_point(mouse_position_snap);
        path_anchor_index = 0;
        path_prepend = false;
    }
    root_room.update_capacity();
    ostrel::console("added point ", path->points.size(), " to path");
}
