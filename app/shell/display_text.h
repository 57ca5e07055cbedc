// Small text helpers the display, the project code and the media code share, the list of recent
// notices and the main window's title.
#pragma once

#include <deque>
#include <string>

class KelvaneTextEditable;

// The newest notices, at most five, oldest first (main thread).
extern std::deque<std::string> osd_console_lines;

// Characters of a UTF-8 text: every byte that is not a continuation byte starts one.
int character_count(const std::string& text);
// The first `width` characters of text (UTF-8 code points), padded with blanks to `width`.
std::string format_label_string(const std::string& text, int width);
// The text with every control character shown escaped as "\xNN" per byte: C0 controls, DEL, the C1
// controls U+0080-U+009F (both bytes) and each byte that is not part of valid UTF-8. Other UTF-8 stays
// as it is, a backslash too. For names read from files, before they reach the console or the screen.
std::string escaped_control_characters(const std::string& text);
// Characters of a name that a notice row shows, the ellipsis included. The interface font (JetBrains
// Mono Thin, 24 px) advances 14.41 px a character, so at 1365x768, the default window on a 1366x768
// display, the 672.5 px from the info panel's edge (x = 10) to the legend (x = 682.5) hold 46, a row 45
// of them before a blank: 36 after the notice indent. Notices wrap at blanks, so "OPENED. SAMPLES '" and
// the quoted name (18 + name) fill one row and the verdict ("AND 99 MORE NOT SAVED. SCENE SAVED" at
// most) the next: 36 - 18 = 18.
inline constexpr int shown_name_characters = 18;
// The escaped name as a notice row shows it: whole when it has at most shown_name_characters characters,
// else its first and last characters around an ellipsis. An escape is never cut in two.
std::string shown_name(const std::string& name);
// A project folder's display name: its last component without a trailing ".kelvane".
std::string project_name(const std::string& path);
// The text being edited in place: the typed-value line while it belongs to the current parameter
// target, else the project name while the global settings are the target, else a text-editable
// parameter target; null when nothing is typed. A value line left open for an earlier target is
// closed and notified on the way.
KelvaneTextEditable* active_text_field();
// Prints the message as a console line and keeps it as a notice.
void add_osd_console_line(const std::string& message);
// "kelvane — " + the open project's name, or "untitled"; nothing in an offline render.
void update_window_title();
