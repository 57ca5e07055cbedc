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
#include "framework/runtime/settings.h"

namespace {

constexpr int label_width = 8;
// Indented lines start where the values do.
const std::string indent(label_width + 1, ' ');
constexpr int64_t underrun_shown_ms = 1000;
constexpr float meter_bar_height = 38;
constexpr float meter_bar_width = 3;

void add_row(std::vector<OsdLine>& lines, const std::string& name, const std::string& value) {
    lines.push_back({.text = info_row_text(name, value)});
}

std::string underrun_text(int64_t now_ms) {
    const int64_t last = underrun_detector.last_underrun_ms.load(std::memory_order_relaxed);
    std::string text = std::to_string(underrun_detector.count.load(std::memory_order_relaxed));
    if (last >= 0 && now_ms - last < underrun_shown_ms) text += " NOW";
    return text;
}

std::string room_text() {
    std::string text = "ROOT";
    for (const KelvaneGeneratorRoom* room : room_path) text += " > " + room->label();
    if (solo) text += "  SOLO";
    return text;
}

std::string operation_text(const KelvaneTextEditable* typing) {
    if (typing) return dynamic_cast<KelvaneGeneratorRoom*>(parameter_tweak_entity) ? "EDIT NAME" : "EDIT COMMENT";
    if (create_armed) return "CREATE " + create_armed->name;
    return op_current_operation;
}

void add_parameter_rows(std::vector<OsdLine>& lines) {
    add_row(lines, "PARAM", render_parameter_header);
    const std::string selected_prefix = std::string(label_width, ' ') + "*";
    for (int i = 0; i < static_cast<int>(render_parameter_rows.size()); ++i) {
        const bool selected = i == render_parameter_selected;
        OsdLine line{.text = (selected ? selected_prefix : indent) + render_parameter_rows[static_cast<size_t>(i)]};
        if (selected && render_parameter_cursor >= 0) {
            const size_t k = std::min(indent.size() + static_cast<size_t>(render_parameter_cursor), line.text.size());
            line.cursor_bytes = static_cast<int>(k);
        }
        lines.push_back(std::move(line));
    }
}

// The notice's rows of at most `characters` characters each (all of it on one when 0 or less), broken at
// blanks and filled from the end, so that the verdict a notice ends with stays on one row. A word longer
// than a row is cut.
std::vector<std::string> notice_rows(const std::string& notice, int characters) {
    if (characters <= 0 || character_count(notice) <= characters) return {notice};
    std::vector<std::string> words;
    for (size_t start = 0;;) {
        const size_t blank = notice.find(' ', start);
        std::string word = notice.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        while (character_count(word) > characters) {
            words.push_back(format_label_string(word, characters));
            word.erase(0, words.back().size());
        }
        words.push_back(std::move(word));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    std::vector<std::string> rows;
    int filled = 0;  // characters of rows.back()
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        const int length = character_count(*word);
        if (!rows.empty() && filled + 1 + length <= characters) {
            rows.back() = *word + " " + rows.back();
            filled += 1 + length;
        } else {
            rows.push_back(*word);
            filled = length;
        }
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
    add_row(lines, "PROJECT", project_path.empty() ? std::string("UNTITLED") : project_name(project_path));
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
    const int notice_characters =
        in.row_characters > 0 ? std::max(1, in.row_characters - static_cast<int>(indent.size())) : 0;
    for (const std::string& notice : osd_console_lines) {
        for (const std::string& row : notice_rows(notice, notice_characters)) lines.push_back({.text = indent + row});
    }
    add_parameter_rows(lines);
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
