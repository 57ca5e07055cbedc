#include "app/shell/info_panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/control/kelvane_osc.h"
#include "app/control/osc_apply.h"
#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/entities/generator_room.h"
#include "app/media/recorder.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_state.h"
#include "framework/api/format.h"
#include "framework/api/time.h"
#include "framework/console/text_escape.h"
#include "framework/runtime/settings.h"

namespace {

constexpr int label_width = 8;
// Indented lines start where the values do.
const std::string indent(label_width + 1, ' ');
constexpr int64_t underrun_shown_ms = 1000;
constexpr float meter_bar_height = 38;
constexpr float meter_bar_width = 3;

// Every value and every notice reaches the panel through here: what comes from files, paths and typing is
// shown escaped, one line each, so no name breaks a row or reads as something else.
void add_row(std::vector<OsdLine>& lines, const std::string& name, const std::string& value) {
    lines.push_back({.text = info_row_text(name, escaped_control_characters(value))});
}

// Characters a value or an indented line has, 0 when the row's width is unknown.
int value_characters(const InfoPanelInputs& in) {
    return in.row_characters > 0 ? std::max(1, in.row_characters - static_cast<int>(indent.size())) : 0;
}

std::string underrun_text(int64_t now_ms) {
    const int64_t last = underrun_detector.last_underrun_ms.load(std::memory_order_relaxed);
    std::string text = std::to_string(underrun_detector.count.load(std::memory_order_relaxed));
    if (last >= 0 && now_ms - last < underrun_shown_ms) text += " NOW";
    return text;
}

std::string room_text() {
    std::string text = "ROOT";
    for (const KelvaneGeneratorRoom* room : room_path) text += " > " + shown_name(room->label());
    if (solo) text += "  SOLO";
    return text;
}

std::string operation_text(const KelvaneTextEditable* typing) {
    if (typing) return dynamic_cast<KelvaneGeneratorRoom*>(parameter_tweak_entity) ? "EDIT NAME" : "EDIT COMMENT";
    if (create_armed) return "CREATE " + create_armed->name;
    return op_current_operation;
}

void add_parameter_rows(std::vector<OsdLine>& lines, int characters) {
    add_row(lines, "PARAM", render_parameter_header);
    const std::string selected_prefix = std::string(label_width, ' ') + "*";
    for (int i = 0; i < static_cast<int>(render_parameter_rows.size()); ++i) {
        const std::string& row = render_parameter_rows[static_cast<size_t>(i)];
        const bool selected = i == render_parameter_selected;
        const std::string& prefix = selected ? selected_prefix : indent;
        OsdLine line;
        if (selected && render_parameter_cursor >= 0) {
            // The row being typed stays whole; the cursor goes behind what it follows as shown.
            line.text = prefix + escaped_control_characters(row);
            const size_t typed = std::min(static_cast<size_t>(render_parameter_cursor), row.size());
            const size_t k = prefix.size() + escaped_control_characters(row.substr(0, typed)).size();
            line.cursor_bytes = static_cast<int>(std::min(k, line.text.size()));
        } else {
            // A name or a text from a file may be of any length.
            line.text = prefix + escaped_control_characters(characters > 0 ? shown_text(row, characters) : row);
        }
        lines.push_back(std::move(line));
    }
}

// The escaped word in pieces of at most `characters` characters each, cut between escapes.
void add_word_pieces(const std::string& word, int characters, std::vector<std::string>& pieces) {
    std::string piece, shown;
    int filled = 0;
    for (size_t i = 0; i < word.size();) {
        shown.clear();
        i += ostrel::append_escaped_piece(word, i, shown);
        const int length = character_count(shown);
        if (filled > 0 && filled + length > characters) {
            pieces.push_back(std::move(piece));
            piece.clear();
            filled = 0;
        }
        piece += shown;
        filled += length;
    }
    pieces.push_back(std::move(piece));
}

// The notice's rows, escaped: the first of at most `first` characters, the continuation rows of at most
// `continued`; all of it on one row when `first` is 0 or less. Broken at blanks and filled from the end,
// so that the verdict a notice ends with stays on one row; a word longer than a continuation row is cut.
std::vector<std::string> notice_rows(const std::string& notice, int first, int continued) {
    const std::string shown = escaped_control_characters(notice);
    if (first <= 0 || character_count(shown) <= first) return {shown};
    std::vector<std::string> words;
    for (size_t start = 0;;) {
        const size_t blank = notice.find(' ', start);
        add_word_pieces(notice.substr(start, blank == std::string::npos ? std::string::npos : blank - start), continued,
                        words);
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    // lengths[k]: characters of word k; before[k]: of the words before k, each with its blank.
    std::vector<int> lengths, before{0};
    for (const std::string& word : words) {
        lengths.push_back(character_count(word));
        before.push_back(before.back() + 1 + lengths.back());
    }
    const auto joined = [&](size_t from, size_t to) {
        std::string row;
        for (size_t k = from; k < to; ++k) row += (k > from ? " " : "") + words[k];
        return row;
    };
    std::vector<std::string> rows;
    size_t end = words.size();
    while (end > 0) {
        if (before[end] - 1 <= first) {
            rows.push_back(joined(0, end));
            break;
        }
        size_t from = end - 1;
        for (int filled = lengths[from]; from > 0 && filled + 1 + lengths[from - 1] <= continued; --from) {
            filled += 1 + lengths[from - 1];
        }
        rows.push_back(joined(from, end));
        end = from;
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace

InfoPanelInputs current_info_panel_inputs() {
    InfoPanelInputs in;
    in.steady_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    in.millis = ostrel::millis();
    in.recording = recorder.is_recording();
    in.frames_recorded = recorder.frames_written();
    in.record_sample_rate = recorder.sample_rate();
    in.osc_listening = osc_control.is_listening();
    in.osc_address = osc_control.listen_text;
    in.osc_flash_until = osc_flash_until;
    return in;
}

std::string info_row_text(const std::string& name, const std::string& value) {
    return osd_line_text(format_label_string(name, label_width), value);
}

std::string recorded_time_text(uint64_t frames, uint32_t sample_rate) {
    const float seconds = sample_rate == 0 ? 0.0f : static_cast<float>(frames) / static_cast<float>(sample_rate);
    // Bounded so the conversion stays defined for any count; no recording comes near it.
    const auto total = static_cast<long long>(std::clamp(seconds, 0.0f, 1e15f));
    char text[64];
    std::snprintf(text, sizeof text, "ON %02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::vector<OsdLine> info_panel_lines(const InfoPanelInputs& in) {
    std::vector<OsdLine> lines{{.text = "INFO", .header = true}};
    add_row(lines, "VERSION", kelvane_version);
    add_row(lines, "FPS", ostrel::nf(ostrel::frameRate, 2));
    lines.push_back({.text = scope_label + scope_blanks, .meter = true});
    lines.push_back({.text = std::string(scope_label.size() + scope_blanks.size(), ' ')});
    add_row(lines, "UNDERRUN", underrun_text(in.steady_ms));
    const int values = value_characters(in);
    const std::string project = project_path.empty() ? std::string("UNTITLED") : project_name(project_path);
    add_row(lines, "PROJECT", values > 0 ? shown_text(project, values) : project);
    add_row(lines, "ENTITIES", ostrel::nf(entity_count, 3));
    add_row(lines, "ROOM", room_text());
    add_row(lines, "SELECTED", render_selected_info);
    if (!render_cluster_info.empty()) add_row(lines, "CLUSTER", render_cluster_info);
    const KelvaneTextEditable* typing = active_text_field();
    add_row(lines, "OPS", operation_text(typing));
    if (!typing && create_armed) {
        for (size_t i = 0; i < create_armed->variants.size(); ++i) {
            lines.push_back({.text = indent + std::to_string(i + 1) + " " + create_armed->variants[i]});
        }
    }
    add_row(lines, "SELECT", keyboard_select_mode ? "KEYBOARD" : "MOUSE");
    add_row(lines, "PLAY", playing ? "ON" : "OFF");
    if (in.osc_listening) add_row(lines, "OSC", in.osc_address + (in.millis < in.osc_flash_until ? "  *" : ""));
    add_row(lines, "RECORD", in.recording ? recorded_time_text(in.frames_recorded, in.record_sample_rate) : "OFF");
    // A notice's continuation rows sit one indent further in, so that no row of it reads as a notice of its own.
    const int continued = std::max(1, values - static_cast<int>(indent.size()));
    for (const std::string& notice : osd_console_lines) {
        bool first = true;
        for (const std::string& row : notice_rows(notice, values, continued)) {
            lines.push_back({.text = (first ? indent : indent + indent) + row});
            first = false;
        }
    }
    add_parameter_rows(lines, values);
    return lines;
}

std::vector<OsdRect> scope_bar_rects(const std::vector<float>& bars, float x, float y0, float w_label, float w_bars,
                                     float ascent, float descent) {
    std::vector<OsdRect> rects;
    if (bars.empty()) return rects;
    const float spacing = w_bars / static_cast<float>(bars.size());
    const float middle = y0 + (descent - ascent) * 0.5f - osd_line_height / 2 + osd_line_height;
    for (size_t i = 0; i < bars.size(); ++i) {
        const float v = bars[i];
        float h = v >= 0 ? meter_bar_height * std::sqrt(std::min(v, 1.0f)) : 0.0f;
        h = std::max(h, 1.0f);
        rects.push_back({x + w_label + spacing * (static_cast<float>(i) + 0.5f) - meter_bar_width / 2, middle - h / 2,
                         meter_bar_width, h});
    }
    return rects;
}

bool parameter_cursor_visible(int frame_count, bool backdrop_pass) {
    return !backdrop_pass && (frame_count / 30) % 2 == 0;
}
