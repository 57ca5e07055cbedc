#include "app/entities/entity_id_scope.h"

#include "app/entities/entity.h"
#include "framework/console/console.h"

namespace {

KelvaneEntityIdScope* current_scope = nullptr;

bool id_in_range(int32_t id) { return id >= 0 && id <= KelvaneEntity::max_id; }

void warn_replaced(const char* why, int32_t stored, int32_t given) {
    ostrel::warning("'", "deserialize", "' :: ", "entity id '", stored, "' ", why, ". using '", given, "'.");
}

}  // namespace

KelvaneEntityIdScope::KelvaneEntityIdScope() : previous_(current_scope) { current_scope = this; }

KelvaneEntityIdScope::~KelvaneEntityIdScope() { current_scope = previous_; }

KelvaneEntityIdScope* KelvaneEntityIdScope::current() { return current_scope; }

int32_t KelvaneEntityIdScope::resolve(int32_t stored) const {
    const auto it = remapped_.find(stored);
    return it == remapped_.end() ? stored : it->second;
}

int32_t KelvaneEntityIdScope::unclaimed_fresh(int32_t candidate) {
    // A fresh id may still clash with a stored id read earlier; the counter saturates, so stop
    // once it no longer moves.
    while (claimed_.count(candidate) != 0) {
        const int32_t next = KelvaneEntity::next_id();
        if (next == candidate) break;
        candidate = next;
    }
    claimed_.emplace(candidate, false);
    return candidate;
}

int32_t KelvaneEntityIdScope::adopt(int32_t stored, int32_t fresh) {
    if (!id_in_range(stored)) {
        const int32_t given = unclaimed_fresh(fresh);
        warn_replaced("is out of range", stored, given);
        remapped_.emplace(stored, given);
        return given;
    }
    const auto it = claimed_.find(stored);
    if (it == claimed_.end()) {
        claimed_.emplace(stored, true);
        return stored;
    }
    const bool clash_with_stored = it->second;
    const int32_t given = unclaimed_fresh(fresh);
    warn_replaced("is already in use", stored, given);
    // References to an id stored twice mean the first entity; one that only clashed with a fresh
    // id still names this entity.
    if (!clash_with_stored) remapped_.emplace(stored, given);
    return given;
}

int32_t KelvaneEntityIdScope::adopt_fresh(int32_t fresh) { return unclaimed_fresh(fresh); }

int32_t kelvane_validate_stored_id(int32_t stored, int32_t fresh) {
    if (id_in_range(stored)) return stored;
    warn_replaced("is out of range", stored, fresh);
    return fresh;
}
