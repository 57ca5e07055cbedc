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
// The text as the console, the rows and the window title show text from files and paths
// (ostrel::escaped_text): controls, direction controls and bytes that are not UTF-8 as "\xNN" per byte, a
// backslash as "\\". The log functions escape their arguments themselves; the info panel escapes what it
// shows of notices and names; the title escapes the project's name.
std::string escaped_control_characters(const std::string& text);
// Characters of a name that a notice row shows, escaped, the ellipsis included. The interface font
// (JetBrains Mono Thin, 24 px) advances 14.41 px a character, so at 1365x768, the default window on a
// 1366x768 display, the 672.5 px from the info panel's edge (x = 10) to the legend (x = 682.5) hold 46, a
// row 45 of them before a blank: 36 after the notice indent, 27 on a notice's continuation rows. Notices
// wrap at blanks with the last rows filled first, so the verdict ("AND 99 MORE MISSING", "MORE NOT SAVED.
// SCENE SAVED") fills a continuation row and "OPENED. SAMPLES '" and the quoted name the first: 36 - 18.
inline constexpr int shown_name_characters = 18;
// The name as a notice row shows it, unescaped: whole when its escaped form has at most
// shown_name_characters characters, else its first and last characters around an ellipsis, cut between
// characters (or stray bytes) so that it escapes as the same parts of the whole name did.
std::string shown_name(const std::string& name);
// The same for a budget of `characters` (the whole text when 0 or less).
std::string shown_text(const std::string& name, int characters);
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
