#include "app/editing/text_typing.h"

#include <algorithm>
#include <vector>

#include "app/editing/undo.h"
#include "app/entities/generator_sam.h"
#include "app/scene/audio_pass.h"

namespace {

std::vector<int32_t> respeak_requests;

}  // namespace

void notify_text_changed(KelvaneTextEditable& text) {
    if (auto* voice = dynamic_cast<KelvaneGeneratorSAM*>(&text)) {
        request_respeak(voice->id);
    } else {
        text.text_changed();
    }
}

void end_text_edit(KelvaneTextEditable& text) {
    if (undo_pending_kind == UNDO_PENDING_TEXT) undo_commit_pending();
    if (!text.editing) return;
    text.editing = false;
    notify_text_changed(text);
}

void request_respeak(int32_t id) {
    if (std::find(respeak_requests.begin(), respeak_requests.end(), id) == respeak_requests.end()) {
        respeak_requests.push_back(id);
    }
}

void run_respeak_requests() {
    if (respeak_requests.empty()) return;
    const std::vector<int32_t> ids = std::move(respeak_requests);
    respeak_requests.clear();
    // Only this thread changes the rooms' lists, so they can be walked without the lock; a voice
    // deleted since its request is simply not found.
    std::vector<KelvaneEntity*> entities;
    root_room.collect_contained_entities(entities);
    for (int32_t id : ids) {
        for (KelvaneEntity* e : entities) {
            auto* voice = e && e->id == id ? dynamic_cast<KelvaneGeneratorSAM*>(e) : nullptr;
            if (!voice) continue;
            voice->speak();
            break;
        }
    }
}
