// The end of an in-place text edit: the pending text edit is recorded, the editing stops and the
// change is announced; a speech voice speaks its new text once the scene lock is free.
#pragma once

class KelvaneTextEditable;

// Announces a finished edit: a speech voice is queued to speak its text, anything else is told at
// once (scene lock held).
void notify_text_changed(KelvaneTextEditable& text);
// Ends typing into text: a pending text edit is recorded first (or dropped when nothing changed),
// then the editing stops and the change is announced.
void end_text_edit(KelvaneTextEditable& text);
