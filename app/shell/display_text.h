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
