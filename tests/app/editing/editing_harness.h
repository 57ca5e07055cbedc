// A headless editing session: key and mouse events delivered as the framework delivers them (key,
// keyCode, the modifiers of the event, the pressed flag, then editing's handler behind the sketch
// callback), frames run
// through the locked half of the frame road, and the world read back as a project document. The
// scene is root_room at zoom 1 in a 1920 x 1080 window; the keyboard layout is SDL's default.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/editing/create_kinds.h"
#include "app/editing/editing_state.h"
#include "app/editing/interaction.h"
#include "app/editing/key_dispatch.h"
#include "app/editing/pointer_events.h"
#include "app/editing/undo.h"
#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "app/project/project_open.h"
#include "app/project/project_state.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/shell/app_globals.h"
#include "app/shell/display_text.h"
#include "app/shell/frame_update.h"
#include "app/shell/key_interactions.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/sketch_callbacks.h"

namespace editing_test {

struct KeyEvent {
    int key;       // what the event carries (the character typed, or SDL's code of the key)
    int scancode;  // the key's position
    SDL_Keymod modifiers = SDL_KMOD_NONE;
};

constexpr int scancode_escape = 41;
constexpr int scancode_return = 40;
constexpr int scancode_backspace = 42;
constexpr int scancode_right = 79;
constexpr int scancode_left = 80;
constexpr int scancode_down = 81;
constexpr int scancode_up = 82;
constexpr int scancode_left_control = 224;
constexpr int scancode_left_shift = 225;
constexpr int scancode_left_command = 227;
constexpr int scancode_right_control = 228;
constexpr int scancode_right_command = 231;

// A key that is no character: SDL's code is its scancode with the mask bit.
inline KeyEvent scan(int scancode, SDL_Keymod modifiers = SDL_KMOD_NONE) {
    return {static_cast<int>(SDL_SCANCODE_TO_KEYCODE(scancode)), scancode, modifiers};
}

// The scancode of a character on a US layout (letters, digits, space, '?').
inline int scancode_of(char c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'z') return SDL_SCANCODE_A + (lower - 'a');
    if (c >= '1' && c <= '9') return SDL_SCANCODE_1 + (c - '1');
    if (c == '0') return SDL_SCANCODE_0;
    if (c == '?' || c == '/') return SDL_SCANCODE_SLASH;
    return SDL_SCANCODE_SPACE;
}

// A typed character: capitals and '?' arrive with shift held.
inline KeyEvent ch(char c) {
    const bool shifted = std::isupper(static_cast<unsigned char>(c)) || c == '?';
    return {static_cast<unsigned char>(c), scancode_of(c), static_cast<SDL_Keymod>(shifted ? SDL_KMOD_LSHIFT : 0)};
}

inline KeyEvent with(KeyEvent e, SDL_Keymod modifiers) {
    e.modifiers = static_cast<SDL_Keymod>(e.modifiers | modifiers);
    return e;
}

// Option changes what a key types (option+r gives "®" on a Mac layout).
inline KeyEvent option(char c) { return {0xAE, scancode_of(c), SDL_KMOD_LALT}; }

class EditingTest : public ::testing::Test {
protected:
    static constexpr float window_w = 1920;
    static constexpr float window_h = 1080;

    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    std::vector<KelvaneEntity*> frame_entities;

    void SetUp() override {
        ostrel::console_emit_timestamp = ostrel::warning_emit_timestamp = false;
        ostrel::set_console_output_function([this](const std::string& l) { lines.push_back(l); });
        ostrel::set_warning_output_function([this](const std::string& l) { warnings.push_back(l); });
        ostrel::keyModifiers = SDL_KMOD_NONE;
        build_key_interactions();
        ostrel::width = window_w;
        ostrel::height = window_h;
        ostrel::isKeyPressed = false;
        root_room.clear();
        current_room = &root_room;
        room_path.clear();
        global_settings = KelvaneGlobalSettings();
        global_settings.snap = false;
        global_settings.explode_on_hover = false;
        view_pan = {};
        view_scale = 1;
        playing = true;
        solo = false;
        show_osd_info = show_osd_ops = true;
        KelvaneEntity::id_counter = 1;
        // As the program's start-up does: opening or creating a project ends editing's state too.
        install_editing_project_hooks();
        clear_undo_slot();
        move_to(0, 0);
    }

    void TearDown() override {
        ostrel::set_console_output_function({});
        ostrel::set_warning_output_function({});
        ostrel::console_emit_timestamp = ostrel::warning_emit_timestamp = true;
        selected_entities.clear();
        open_cluster.clear();
        current_picked_entity = nullptr;
        keyboard_select_mode = false;
        key_meta_is_pressed = false;
        op_rect_in_progress = op_drag_in_progress = op_connect_in_progress = op_view_in_progress = false;
        create_armed = nullptr;
        parameter_tweak_entity = nullptr;
        tweak_entry_entity = nullptr;
        audition_generator = nullptr;
        path_in_creation = nullptr;
        duplicate_in_drag = nullptr;
        room_path.clear();
        current_room = &root_room;
        root_room.clear();
    }

    // Key events as the framework delivers them.
    void press(KeyEvent e) {
        ostrel::keyModifiers = e.modifiers;
        ostrel::keyCode = e.scancode;
        ostrel::key = e.key;
        ostrel::isKeyPressed = true;
        editing_key_pressed();
    }
    void release(KeyEvent e) {
        ostrel::keyModifiers = SDL_KMOD_NONE;
        ostrel::keyCode = e.scancode;
        ostrel::key = e.key;
        ostrel::isKeyPressed = false;
        editing_key_released();
    }
    void tap(KeyEvent e) {
        press(e);
        release(e);
    }
    void type(const std::string& text) {
        for (char c : text) tap(ch(c));
    }
    // The command key held around a key.
    void command(KeyEvent e) {
        press(scan(scancode_left_command, SDL_KMOD_LGUI));
        tap(with(e, SDL_KMOD_LGUI));
        release(scan(scancode_left_command));
    }

    // The locked half of a frame.
    void frame() { frame_locked_update(frame_entities, nullptr); }

    // The cursor over a scene point (with the current view).
    void move_to(float x, float y) {
        ostrel::pmouseX = ostrel::mouseX;
        ostrel::pmouseY = ostrel::mouseY;
        ostrel::mouseX = window_w / 2 + (x + view_pan.x) * view_scale;
        ostrel::mouseY = window_h / 2 + (y + view_pan.y) * view_scale;
        editing_mouse_moved();
    }
    // The cursor over a scene point, seen by a frame: the snapped cursor and the pick follow it.
    void pick(float x, float y) {
        move_to(x, y);
        frame();
    }
    // A click with modifiers held: their key-down was the last key event.
    void click(SDL_Keymod modifiers = SDL_KMOD_NONE) {
        const int before = ostrel::keyModifiers;
        ostrel::keyModifiers = before | modifiers;
        editing_mouse_pressed();
        ostrel::keyModifiers = before;
    }

    // Whether a console line reads exactly `text`.
    bool printed(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
    bool warned(const std::string& text) const {
        return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
    }
    std::vector<std::string> notices() const { return {osd_console_lines.begin(), osd_console_lines.end()}; }

    // The world as the project file would hold it.
    ostrel::JSONObject world() const {
        ostrel::JSONObject doc;
        kelvane_state_to_json(doc, global_settings, root_room.view, root_room);
        return doc;
    }
    static ostrel::PVector stored_position(const ostrel::JSONObject& doc, const char* list, int index) {
        const ostrel::JSONObject* e = doc.getJSONArray(list)->getJSONObject(index);
        const ostrel::JSONObject* p = e->getJSONObject("position");
        return {p->getFloat("x"), p->getFloat("y"), 0};
    }

    // Entities of the world, placed at (x, y).
    template <typename T, typename... Args>
    T* add(std::vector<KelvaneEntity*>& list, float x, float y, Args... args) {
        auto* e = new T(args...);
        e->set_position({x, y, 0});
        list.push_back(e);
        root_room.update_capacity();
        return e;
    }
    KelvaneGeneratorOscillator* oscillator(float x, float y, KelvaneRoom& room = root_room) {
        return add<KelvaneGeneratorOscillator>(room.generators, x, y, 48000.0f);
    }
    KelvaneTransporterCircle* circle(float x, float y) {
        return add<KelvaneTransporterCircle>(root_room.transporters, x, y, 48000.0f);
    }
    KelvaneTransporterAB* segment(ostrel::PVector a, ostrel::PVector b) {
        auto* t = new KelvaneTransporterAB(48000);
        t->handle_a.set_position(a);
        t->handle_b.set_position(b);
        root_room.transporters.push_back(t);
        return t;
    }
    KelvaneTransporterPath* path(std::initializer_list<ostrel::PVector> points) {
        auto* t = new KelvaneTransporterPath(48000);
        for (const ostrel::PVector& p : points) t->add_point(p);
        root_room.transporters.push_back(t);
        return t;
    }
};

}  // namespace editing_test
