// The keyboard side of editing: matching a key event against the rows of key_interactions and
// running what the matching rows bind, typing into the text being edited, ESC's abort and the end of
// an audition on any key release. Main thread, from the sketch's key callbacks.
#pragma once

// Whether the last key event matches row `row` of key_interactions: its character (for option rows
// the character of the key without modifiers, since option changes what a key types) or its
// scancode, and its modifier. The command key excludes every row that does not ask for it.
bool key_interaction_matches(int row);
// Shift or option held with the last key event.
bool shift_held();
bool option_held();

// keyPressed: command keys without the scene lock, every other key with it held. The command flag
// follows the modifiers SDL reports with every press, so a command key whose release was lost (a
// dialog or the window manager took it) does not keep every scene key dead.
void editing_key_pressed();
// keyReleased: ends an audition and the operation's name; a command key's release clears the flag.
void editing_key_released();
