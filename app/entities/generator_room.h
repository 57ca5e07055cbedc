// A generator whose voice is a whole nested scene: the mono sum of its own room's listeners,
// gated for triggered playback and heard by the enclosing room like any other generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/entities/generator.h"
#include "app/entities/text_editable.h"
#include "app/scene/room.h"

namespace ostrel {
class PFont;
}

class KelvaneGeneratorRoom : public KelvaneGenerator, public KelvaneTextEditable, public KelvaneNestedRoomOwner {
public:
    // Font of the captions, set once at start-up.
    static ostrel::PFont* font;
    // Colour of the over-level warning.
    static uint32_t peak_color;

    KelvaneRoom room;
    float output_ = 0;
    float level = 0;  // gate level on the nested sound, 0 to 1
    bool gate_on = false;
    bool restart_pending = false;  // fade out, rewind, fade in again
    bool transport_playing = true;
    bool clamp = false;  // limit the nested sum to [-1, 1]
    bool room_loaded = true;
    // Serves the one reading of the nested room from JSON, then is emptied.
    std::function<ostrel::SamplerT<float>*(const std::string&)> sample_lookup;
    int64_t peak_warning_until = 0;  // ostrel::millis until which drawing warns of over-level

    KelvaneGeneratorRoom(float sample_rate, std::function<ostrel::SamplerT<float>*(const std::string&)> lookup = {});
    ~KelvaneGeneratorRoom() override;

    // The name, or ROOM[id] with the id padded to three digits.
    std::string label() const;

    void draw(ostrel::PGraphics* g) override;
    // The caption below the icon, centred: the label, then "NO LISTENER" for a nested room
    // without listeners, then "PEAK >0dB" while warning; faded by a.
    void draw_label(ostrel::PGraphics* g, float a, bool warning);
    std::string type_name() const override { return "generator_room"; }
    std::string display_name() const override { return "Room"; }
    void collect_contained_entities(std::vector<KelvaneEntity*>& out) override;
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;

    float output() const override { return output_; }
    void process() override;
    ModulatedValue* parameter_modulation(int kind) override;
    void set_playing(bool playing) override { transport_playing = playing; }
    void next_block() override { room.next_block(); }
    void update_capacity() override { room.update_capacity(); }
    void rewind() override;
    void note_on() override;
    void note_off() override { gate_on = false; }
    void apply_playback(bool reset) override;

    KelvaneRoom& nested_room() override { return room; }
    bool nested_load_ok() const override { return room_loaded; }
};

// Writes "pan" {"x", "y"}, "scale", and "play" only when asked, into json.
void write_room_view(const RoomView& view, ostrel::JSONObject& json, bool with_play);
// Resets the view, then reads the keys present; a scale below 0.1 becomes 0.1.
void read_room_view(RoomView& view, const ostrel::JSONObject& json);
