#include "app/editing/text_typing.h"

#include "app/editing/undo.h"
#include "app/entities/generator_sam.h"

void notify_text_changed(KelvaneTextEditable& text) {
    if (auto* voice = dynamic_cast<KelvaneGeneratorSAM*>(&text)) {
        request_respeak(voice->id);
    } else {
        text.text_changed();
    }
}

void end_text_edit(KelvaneTextEditable& text) {
    if (undo_pending_kind() == UNDO_PENDING_TEXT) undo_commit_pending();
    if (!text.editing) return;
    text.editing = false;
    notify_text_changed(text);
}
