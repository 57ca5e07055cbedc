/*
 * Typed changes and finished edits take a separate route for a speech voice, with a rollback and a
 * queued announcement.
 */
#include "app/editing/text_typing.h"

#include <string>

#include "app/editing/undo.h"
#include "app/entities/generator_sam.h"
#include "app/scene/scene_bounds.h"

void notify_text_changed(KelvaneTextEditable& text) {
    if (auto* voice = dynamic_cast<KelvaneGeneratorSAM*>(&text)) {
        request_respeak(voice->id);
    } else {
        text.text_changed();
    }
}

void change_typed_text(KelvaneTextEditable& text, const std::function<void()>& change) {
    if (!dynamic_cast<KelvaneGeneratorSAM*>(&text)) {
        change();
        return;
    }
    // Copied before the change runs, so the rollback can restore text and cursor together.
    const std::string was = text.text;
    const uint64_t cursor = text.cursor;
    keep_within_scene_bounds(change, [&] {
        text.text = was;
        text.cursor = cursor;
    });
}

void end_text_edit(KelvaneTextEditable& text) {
    // Must precede clearing the flag: the commit compares the active field's text with its
    // starting text.
    if (undo_pending_kind() == UNDO_PENDING_TEXT) undo_commit_pending();
    if (!text.editing) return;
    text.editing = false;
    notify_text_changed(text);
}
