// Id bookkeeping while one document is read: stored ids that are out of range or used twice get a
// fresh id, and references to stored ids can be translated to the ids actually given.
#pragma once

#include <cstdint>
#include <unordered_map>

class KelvaneEntityIdScope {
public:
    // Becomes the scope entity reads consult until it is destroyed (main thread; nests).
    KelvaneEntityIdScope();
    ~KelvaneEntityIdScope();
    KelvaneEntityIdScope(const KelvaneEntityIdScope&) = delete;
    KelvaneEntityIdScope& operator=(const KelvaneEntityIdScope&) = delete;

    // The innermost open scope, or null.
    static KelvaneEntityIdScope* current();

    // The id an entity read with `stored` was given; a stored id that was kept maps to itself.
    int32_t resolve(int32_t stored) const;

    // The id an entity keeps: `stored` when it is valid and free, else a fresh one (with a warning).
    // `fresh` is the id the entity was constructed with.
    int32_t adopt(int32_t stored, int32_t fresh);
    // Records an entity that keeps its construction id (no "id" stored); a clash gives a fresh one.
    int32_t adopt_fresh(int32_t fresh);

private:
    // Claimed ids: true when claimed by a stored id, false when given fresh.
    std::unordered_map<int32_t, bool> claimed_;
    std::unordered_map<int32_t, int32_t> remapped_;
    KelvaneEntityIdScope* previous_;

    int32_t unclaimed_fresh(int32_t candidate);
};

// The id an entity read with `stored` keeps when no document scope is open: range check only.
int32_t kelvane_validate_stored_id(int32_t stored, int32_t fresh);
