// Transporters carry other entities (their passengers) around the scene: a phase runs over one
// cycle, freely at a speed or locked to the beat clock, looping or once, and every sample frame the
// passengers are put on the carrying point the subclass derives from the phase.
//
// All state is guarded by the scene lock. advance, move_passengers, touches and carries run on the
// audio thread and allocate nothing; the passenger list changes only on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "app/entities/entity.h"

class KelvaneTransporter : public KelvaneEntity {
public:
    float speed_ = 1.0f;  // free-running cycles per second; negative runs backwards
    float sample_rate;
    bool mute = false;
    bool loop = true;
    double phase = 0;      // 0 to 1
    float start = 0;       // phase a restart begins at (and a cyclic one-shot ends on)
    double travelled = 0;  // one-shot progress in cycles since the last restart
    bool moved = false;    // the carrying point jumped: passengers are placed with move_to next
    bool finished = false;
    bool sync = false;
    int32_t beats_index;                     // entry of kelvane_beats_values(): synced cycle length and direction
    double sync_origin = 0;                  // beat at which the synced cycle count is 0
    double sync_cycle = 0;                   // whole cycles of the synced position at the last synced step
    std::vector<KelvaneEntity*> passengers;  // not owned; null entries are skipped
    int32_t trigger_count = 0;               // trigger manipulators touching this frame
    int32_t trigger_count_previous = 0;
    int32_t release_counter = 0;

    explicit KelvaneTransporter(float sample_rate);
    ~KelvaneTransporter() override;

    void move_to(const ostrel::PVector& p) override;
    int kind() const override;
    // Writes the entity keys, the position keys, then the transporter keys ("passengers" as ids).
    void serialize(ostrel::JSONObject& json) const override;
    // Reads what serialize writes except "passengers", which the room links once all entities exist.
    void deserialize(const ostrel::JSONObject& json) override;

    // The carrying point.
    virtual const ostrel::PVector& current_point() const = 0;
    // One sample frame of the phase and the carrying point; playing is the transport's flag.
    virtual void advance(bool playing) = 0;
    // Whether the carrying point lies closer than r to p.
    virtual bool touches(const ostrel::PVector& p, float r) const;
    virtual void set_speed(float value);
    virtual float speed() const;
    // The transporter's point nearest to p (where an entity dropped near it attaches).
    virtual ostrel::PVector nearest_point(const ostrel::PVector& p) const;
    // Appends e; false for null, this, its own handle, a duplicate, or a transporter (or handle of
    // one) that already carries this transporter.
    virtual bool add_passenger(KelvaneEntity* e);
    // Removes every occurrence of e.
    virtual void remove_passenger(KelvaneEntity* e);
    virtual bool has_passenger(KelvaneEntity* e) const;
    // Puts every passenger on the carrying point (move_to after a jump), then clears `moved`.
    virtual void move_passengers();

    // Whether x rides on this transporter directly or through a chain of carried transporters
    // (a carried handle counts as its transporter). Each transporter is visited once.
    bool carries(const KelvaneEntity* x) const;
    // carries(x), asked of many transporters in turn with one x and one batch (from
    // new_carry_batch): what a walk learns of a transporter holds for the rest of the batch, so the
    // whole batch looks at each passenger list once, however long the carrying chains are.
    bool carries_in_batch(const KelvaneEntity* x, uint64_t batch) const;
    static uint64_t new_carry_batch();
    // Passengers looked at by the carrying walks so far; tests count them.
    static uint64_t carry_steps;
    // Drops every passenger that is `doomed` or belongs to it (its handles or path points); run
    // for every transporter of every room before `doomed` is deleted or leaves its room. True when
    // something was dropped.
    bool forget(const KelvaneEntity* doomed);

    void set_sync(bool on);
    void set_loop(bool on);
    void set_beats_index(int index);
    // The MUTE setter: unmuting a synced transporter lets it jump to where the clock says.
    void set_mute(bool on);
    // Back to `start`; a synced transporter waits for the next quantize boundary of the clock.
    void restart();

    // The BEATS parameter while synced, SPEED otherwise.
    TweakParameter speed_tweak_parameter();
    TweakParameter sync_tweak_parameter();
    TweakParameter loop_tweak_parameter();
    TweakParameter start_tweak_parameter();
    TweakParameter mute_tweak_parameter();

protected:
    // The phase step of one frame; cyclic when the shape is a closed loop.
    void advance_phase(bool playing, bool cyclic);
    void advance_free(bool playing, bool cyclic);
    void advance_synced(bool playing, bool cyclic);

private:
    // Depth-first bookkeeping of carries, kept in the transporters themselves so the walk
    // neither allocates nor recurses.
    static uint64_t visit_epoch;
    mutable uint64_t visit_mark = 0;
    mutable const KelvaneTransporter* visit_parent = nullptr;
    mutable size_t visit_next = 0;
    mutable bool visit_found = false;
    static uint64_t batch_counter;
    mutable uint64_t batch_mark = 0;  // the batch whose answer batch_found holds
    mutable bool batch_found = false;
};

// The transporter a passenger stands for in a carrying chain: itself when it is a transporter,
// else its owner when that is one (a handle), else null.
KelvaneTransporter* kelvane_carrying_transporter(KelvaneEntity* e);

// KelvaneTransporter::forget on every transporter in `transporters` (a room's transporter list).
void kelvane_forget_entity(const std::vector<KelvaneEntity*>& transporters, const KelvaneEntity* doomed);
