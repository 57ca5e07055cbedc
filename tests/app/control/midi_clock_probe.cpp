// Sends MIDI clock to a named output port for a few seconds, with the audio side simulated in real
// time: 512-frame buffers at 48 kHz, 120 bpm, playing from beat 0.
#include <chrono>
#include <string>
#include <thread>

#include "app/control/midi_clock_out.h"
#include "app/scene/beat_clock.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (!midi_clock_out.start(argv[1], 0)) return 1;
    BeatClock beat;
    beat.realign();
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(10667);
    for (int buffer = 0; buffer < std::stoi(argv[2]) * 48000 / 512; ++buffer) {
        std::this_thread::sleep_until(start + buffer * period);
        midi_clock_out.update_time_base(512, 48000);
        for (int i = 0; i < 512; ++i) {
            midi_clock_out.process_frame(&beat, true, 120, 48000);
            beat.advance(120, 48000, true);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    midi_clock_out.stop();
    return 0;
}
