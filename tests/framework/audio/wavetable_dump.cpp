// Prints wavetable data for the spectrum checks in wavetable_spectrum.py:
//   wavetable_dump table CODE HARMONICS      one filled 1024-entry table
//   wavetable_dump tick MODE HZ COUNT        COUNT ticks of a 48 kHz sine oscillator
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/audio/wavetable.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "table") == 0) {
        std::vector<float> table(1024);
        ostrel::Wavetable::fill(table.data(), 1024, std::atoi(argv[2]), std::atoi(argv[3]));
        for (float v : table) std::printf("%.9g\n", v);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "tick") == 0) {
        ostrel::Wavetable osc(48000.0f);
        osc.interpolation = static_cast<uint8_t>(std::atoi(argv[2]));
        osc.set_frequency(static_cast<float>(std::atof(argv[3])));
        osc.set_amplitude(1.0f);
        for (int i = 0, n = std::atoi(argv[4]); i < n; ++i) std::printf("%.9g\n", osc.tick());
        return 0;
    }
    std::fprintf(stderr, "usage: wavetable_dump table CODE HARMONICS | tick MODE HZ COUNT\n");
    return 2;
}
