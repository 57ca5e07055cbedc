// Creation: a CREATE key arms a kind and its digit picks the variant, placed at the snapped cursor
// in the shown room and recorded as one undo step; a comment opens for typing at once; clicks while
// CREATE(PATH) is held draw a path or extend one. Scene lock held throughout.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/editing/editing_state.h"
#include "app/editing/entity_label.h"
#include "app/editing/scene_actions.h"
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
#include "app/scene/scene_bounds.h"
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

// e, just added to a list of the shown room, at the snapped cursor; the audio pass sees it from the next
// chunk on.
template <typename T>
T* settle(T* e, bool with_radius) {
    e->set_position(mouse_position_snap);
    if (with_radius) e->set_radius(created_radius);
    root_room.update_capacity();
    return e;
}

template <typename T>
T* place(T* e, std::vector<KelvaneEntity*>& list, bool with_radius) {
    list.push_back(e);
    return settle(e, with_radius);
}

// place for a generator or listener, which the scene's bounds may refuse: null then, and e is gone with
// the id it took (first_id: the counter before it was made).
template <typename T>
T* place_within_bounds(T* e, std::vector<KelvaneEntity*>& list, bool with_radius, int32_t first_id) {
    if (keep_within_scene_bounds([&] { list.push_back(e); }, [&] { list.pop_back(); })) {
        return settle(e, with_radius);
    }
    delete e;
    KelvaneEntity::set_id_counter(first_id);
    return nullptr;
}

KelvaneEntity* create_listener(bool stereo) {
    ostrel::console(stereo ? "creating stereo listener" : "creating listener");
    const int32_t first_id = KelvaneEntity::id_counter;
    KelvaneListener* l = stereo ? new KelvaneListenerStereo() : new KelvaneListener();
    return place_within_bounds(l, current_room->listeners, false, first_id);
}

KelvaneEntity* create_generator_oscillator() {
    ostrel::console("creating oscillator generator");
    const int32_t first_id = KelvaneEntity::id_counter;
    auto* g = place_within_bounds(new KelvaneGeneratorOscillator(project_sample_rate()), current_room->generators, true,
                                  first_id);
    if (!g) return nullptr;
    const int degree = static_cast<int>(ostrel::random(1, 10));
    g->set_frequency(scale_note_frequency(global_settings, oscillator_base_note, degree));
    return g;
}

// Null when the library has no sample to play.
KelvaneEntity* create_generator_sampler() {
    ostrel::console("creating sampler generator");
    const int index = get_sample_index(global_settings.sample);
    if (index < 0) {
        ostrel::warning("no sample loaded: cannot create a sampler generator");
        return nullptr;
    }
    const std::string name = get_sample_names()[static_cast<size_t>(index)];
    std::unique_ptr<ostrel::SamplerT<float>> player(
        clone_sampler_in_range(kelvane_samplers.cbegin(), kelvane_samplers.cend(), name));
    const int32_t first_id = KelvaneEntity::id_counter;
    return place_within_bounds(new KelvaneGeneratorSampler(std::move(player), "", project_sample_rate()),
                               current_room->generators, true, first_id);
}

KelvaneEntity* create_generator_room() {
    ostrel::console("creating room");
    const int32_t first_id = KelvaneEntity::id_counter;
    return place_within_bounds(new KelvaneGeneratorRoom(project_sample_rate()), current_room->generators, true,
                               first_id);
}

// The voice speaks once the key handler has let go of the lock. Null when it would take the scene past
// a bound.
KelvaneEntity* create_generator_sam() {
    ostrel::console("creating SAM generator");
    const int32_t first_id = KelvaneEntity::id_counter;
    const KelvaneSilentSpeech silent;
    auto* voice =
        place_within_bounds(new KelvaneGeneratorSAM(project_sample_rate()), current_room->generators, true, first_id);
    if (voice) request_respeak(voice->id);
    return voice;
}

KelvaneEntity* create_manipulator(KelvaneManipulator* m) { return place(m, current_room->manipulators, true); }

// A manipulator creator: its console line, then the kind's defaults (curve 0, not muted, the kind's
// maximum offset).
template <typename T>
KelvaneEntity* create_manipulator_of(const char* line) {
    ostrel::console(line);
    return create_manipulator(new T());
}

KelvaneEntity* create_transporter_circle() {
    ostrel::console("creating circle transporter");
    return place(new KelvaneTransporterCircle(project_sample_rate()), current_room->transporters, true);
}

// A whole number of grid steps near 200 apart, at least one, when snapping.
float ab_end_spacing() {
    const float grid = global_settings.grid;
    if (!global_settings.snap || !(grid > 0)) return ab_spacing;
    return grid * std::max(std::round(ab_spacing / grid), 1.0f);
}

KelvaneEntity* create_transporter_ab() {
    ostrel::console("creating AB transporter");
    auto* t = new KelvaneTransporterAB(project_sample_rate());
    current_room->transporters.push_back(t);
    const ostrel::PVector& at = mouse_position_snap;
    t->handle_a.set_position({at.x, at.y, 0});
    t->handle_b.set_position({at.x + ab_end_spacing(), at.y, 0});
    root_room.update_capacity();
    return t;
}

// Variant `variant` of kind `kind`, or null when there is no such variant or it made nothing.
KelvaneEntity* create_entity(int kind, int variant) {
    using Creator = KelvaneEntity* (*)();
    static const std::vector<std::vector<Creator>> creators = {
        {[] { return create_listener(false); }, [] { return create_listener(true); }},
        {create_generator_oscillator, create_generator_sampler, create_generator_room, create_generator_sam},
        {[] { return create_manipulator_of<KelvaneManipulatorPitch>("creating pitch manipulator"); },
         [] { return create_manipulator_of<KelvaneManipulatorRadius>("creating radius manipulator"); },
         [] { return create_manipulator_of<KelvaneManipulatorCutoff>("creating cutoff manipulator"); },
         [] { return create_manipulator_of<KelvaneManipulatorVolume>("creating volume manipulator"); },
         [] { return create_manipulator_of<KelvaneManipulatorTrigger>("creating trigger manipulator"); },
         [] { return create_manipulator_of<KelvaneManipulatorQ>("creating q manipulator"); }},
        {create_transporter_circle, create_transporter_ab},
    };
    if (kind < 0 || static_cast<size_t>(kind) >= creators.size() || !current_room) return nullptr;
    const auto& row = creators[static_cast<size_t>(kind)];
    if (variant < 0 || static_cast<size_t>(variant) >= row.size()) return nullptr;
    return row[static_cast<size_t>(variant)]();
}

}  // namespace

void create_entity_transaction(int kind, int variant) {
    if (!current_room) return;
    undo_step([kind, variant] {
        // A sampler without samples makes nothing, and nothing is recorded.
        KelvaneEntity* created = create_entity(kind, variant);
        return created ? "CREATE " + entity_label(*created) : std::string();
    });
}

void create_comment() {
    if (!current_room) return;
    ostrel::console("creating comment");
    // Recorded when the edit ends, typed into or not.
    undo_begin_text_edit("", "", true);
    auto* comment = place(new KelvaneCommentBox(), current_room->comments, true);
    undo_name_pending("CREATE " + entity_label(*comment));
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
    if (undo_pending_kind() != UNDO_PENDING_OPERATION) {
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
        undo_name_pending("CREATE " + entity_label(*path));
        path->add_point(mouse_position_snap);
        path_anchor_index = 0;
        path_prepend = false;
    }
    root_room.update_capacity();
    ostrel::console("added point ", path->points.size(), " to path");
}
