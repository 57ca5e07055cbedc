#include "app/shell/display_text.h"

#include <algorithm>
#include <filesystem>

#include "app/editing/editing_state.h"
#include "app/entities/entity.h"
#include "app/project/project_open.h"
#include "app/shell/benchmark.h"
#include "framework/console/console.h"
#include "framework/runtime/app_entry.h"

std::deque<std::string> osd_console_lines;

namespace {
constexpr size_t max_notices = 5;
const std::string project_extension = ".kelvane";
}  // namespace

int character_count(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 || byte > 0xBF;
    }));
}

std::string format_label_string(const std::string& text, int width) {
    const int w = width > 0 ? width : 0;
    int taken = 0;
    size_t end = 0;
    for (; end < text.size(); ++end) {
        const auto byte = static_cast<unsigned char>(text[end]);
        const bool starts_character = byte < 0x80 || byte > 0xBF;
        if (starts_character) {
            if (taken == w) break;
            ++taken;
        }
    }
    return text.substr(0, end) + std::string(static_cast<size_t>(w - taken), ' ');
}

std::string project_name(const std::string& path) {
    if (path.empty()) return "";
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > project_extension.size() &&
        name.compare(name.size() - project_extension.size(), project_extension.size(), project_extension) == 0) {
        name.resize(name.size() - project_extension.size());
    }
    return name;
}

KelvaneTextEditable* active_text_field() {
    if (tweak_entry_text.editing) {
        const bool mode_on = parameter_tweak_entity != nullptr || tweak_global;
        if (mode_on && parameter_tweak_entity == tweak_entry_entity && tweak_global == tweak_entry_global) {
            return &tweak_entry_text;
        }
        tweak_entry_text.editing = false;
        tweak_entry_text.text_changed();
    }
    if (tweak_global && project_name_text.editing) return &project_name_text;
    if (auto* editable = dynamic_cast<KelvaneTextEditable*>(parameter_tweak_entity)) {
        if (editable->editing) return editable;
    }
    return nullptr;
}

void add_osd_console_line(const std::string& message) {
    ostrel::console(message);
    osd_console_lines.push_back(message);
    while (osd_console_lines.size() > max_notices) osd_console_lines.pop_front();
}

void update_window_title() {
    if (benchmark.offline) return;
    const std::string name = project_path.empty() ? std::string("untitled") : project_name(project_path);
    ostrel::setTitle("kelvane \u2014 " + name);
}
