// Fuzz entry for the OSC packet path on an open scene: a datagram goes through the whole-packet
// check, oscpack's parser, the decoded message, the command parser and the bounded queue; then
// the frame road's step applies the queued commands to the scene (transport, mutes of every kind
// of entity, nested ones and handles among them, and the error reports), and a short block is
// rendered, whose samples must all be finite. Any input must be handled or rejected cleanly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "app/control/osc_apply.h"
#include "app/scene/audio_pass.h"
#include "framework/console/console.h"
#include "framework/json/json_text.h"
#include "framework/osc/osc_message.h"

namespace {

// One entity of each kind that can be addressed: a carried oscillator (1), a stereo listener (2),
// a circle (3), a volume manipulator (4), a comment (5), an A-B transporter with its handles (6,
// 7, 8), a path with its points (9 to 12), a room holding an oscillator (13, 14), a mono listener
// (15), a trigger (16) and a speech voice (17).
constexpr const char* scene_text = R"({
  "generators": [
    {"type": "generator_oscillator", "id": 1, "position": {"x": 0, "y": 0}, "radius": 300, "frequency": 220},
    {"type": "generator_room", "id": 13, "position": {"x": 100, "y": 0}, "radius": 300, "name": "r",
     "room": {"generators": [{"type": "generator_oscillator", "id": 14, "position": {"x": 0, "y": 0},
                              "radius": 300}],
              "listeners": [{"type": "listener", "id": 18, "position": {"x": 0, "y": 0}}]}},
    {"type": "generator_sam", "id": 17, "position": {"x": -50, "y": 0}, "radius": 300, "text": "hi"}],
  "listeners": [{"type": "listener_stereo", "id": 2, "position": {"x": 0, "y": 0}},
                {"type": "listener", "id": 15, "position": {"x": 50, "y": 50}}],
  "transporters": [
    {"type": "transporter_circle", "id": 3, "position": {"x": 0, "y": 0}, "radius": 50, "speed": 2,
     "passengers": [1]},
    {"type": "transporter_ab", "id": 6, "radius": 20, "position_a": {"x": 0, "y": 0},
     "position_b": {"x": 100, "y": 0}, "handle_a_id": 7, "handle_b_id": 8, "speed": 1},
    {"type": "transporter_path", "id": 9, "radius": 20, "closed": true, "speed": 1,
     "points": [{"id": 10, "x": 0, "y": 0}, {"id": 11, "x": 100, "y": 0}, {"id": 12, "x": 50, "y": 80}]}],
  "manipulators": [{"type": "manipulator_volume", "id": 4, "position": {"x": 0, "y": 0}, "radius": 200},
                   {"type": "manipulator_trigger", "id": 16, "position": {"x": 0, "y": 0}, "radius": 100}],
  "comments": [{"type": "comment_box", "id": 5, "position": {"x": 0, "y": 0}, "text": "osc"}]
})";

constexpr uint32_t rate = 48000;

// The program's receiver wired as opening it wires it, over the scene above; quiet logs.
void open_scene() {
    auto quiet = [](const std::string&) {};
    ostrel::set_console_output_function(quiet);
    ostrel::set_warning_output_function(quiet);
    ostrel::set_error_output_function(quiet);
    osc_control.receiver.raw_callback = [](const osc::ReceivedMessage& m) { osc_control.handle_message(m); };
    osc_control.receiver.message_callback = [](const ostrel::OscMessage& m) {
        // Reading every string touches the packet bytes the pointers claim.
        volatile size_t sum = 0;
        for (const auto& v : m.values) {
            if (v.type == ostrel::OscMessage::STRING) {
                for (const char* s = v.s; *s; ++s) sum = sum + static_cast<unsigned char>(*s);
            }
        }
    };
    ostrel::JsonCursor cursor{scene_text};
    const auto scene = ostrel::parse_json_document_object(cursor);
    std::lock_guard<std::mutex> lock(kelvane_mutex);
    if (!root_room.deserialize(*scene, KelvaneStateContext{static_cast<float>(rate), {}})) std::abort();
    root_room.update_capacity();
    playing = true;
}

// One frame road step, then, when a command may have changed the scene, a block of it as it now is.
void apply_and_render() {
    static float left[kelvane_chunk_frames], right[kelvane_chunk_frames];
    std::lock_guard<std::mutex> lock(kelvane_mutex);
    apply_osc_commands();
    bool changed = false;
    for (const OscCommand& c : osc_commands) changed = changed || c.kind != OscCommand::ERROR;
    if (!changed) return;
    unsigned long long timings[5] = {};
    kelvane_render_block(left, right, kelvane_chunk_frames, rate, timings);
    for (uint32_t i = 0; i < kelvane_chunk_frames; ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
            std::fprintf(stderr, "frame %u: %g %g\n", i, left[i], right[i]);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = (open_scene(), true);
    (void)opened;
    // The socket layer never delivers more than oscpack's receive buffer.
    if (size > 4098) size = 4098;
    // A copy with exactly `size` bytes, so reading past the datagram is caught.
    std::vector<char> packet(data, data + size);
    osc_control.receiver.process_packet(packet.data(), static_cast<int>(packet.size()));
    apply_and_render();
    return 0;
}
