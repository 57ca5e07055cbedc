// The end of an in-place text edit, and speech that waits for the scene lock to be free. A speech
// voice renders a changed text and then takes the scene lock itself to swap the sound in, so code
// holding the lock only asks for it by entity id; the key and mouse handlers and the frame road
// run the requests after they unlock.
#pragma once

#include <cstdint>

class KelvaneTextEditable;

// Announces a finished edit: a speech voice is queued to speak its text, anything else is told at
// once (scene lock held).
void notify_text_changed(KelvaneTextEditable& text);
// Ends typing into text: a pending text edit is recorded first (or dropped when nothing changed),
// then the editing stops and the change is announced.
void end_text_edit(KelvaneTextEditable& text);

// Queues the speech voice with this id to speak again (scene lock held).
void request_respeak(int32_t id);
// Speaks every queued voice that still exists; the caller must not hold the scene lock.
void run_respeak_requests();
