// Typing into a text edited in place, and the end of the edit: the pending text edit is recorded, the
// editing stops and the change is announced; a speech voice speaks its new text once the scene lock is
// free.
#pragma once

#include <functional>

class KelvaneTextEditable;

// Announces a finished edit: a speech voice is queued to speak its text, anything else is told at
// once (scene lock held).
void notify_text_changed(KelvaneTextEditable& text);
// A typed key's change of text: a speech voice's words change only while the scene's speech stays within
// its bound (scene lock held).
void change_typed_text(KelvaneTextEditable& text, const std::function<void()>& change);
// Ends typing into text: a pending text edit is recorded first (or dropped when nothing changed),
// then the editing stops and the change is announced.
void end_text_edit(KelvaneTextEditable& text);
