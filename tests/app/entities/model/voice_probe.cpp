// Writes voice signals as raw 32-bit floats to standard output for the reference script:
//   voice_probe spectrum          1 s of the default oscillator at 48 kHz heard by a mono listener
//   voice_probe lowpass FC Q      impulse response of a generator's low-pass at 48 kHz
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/entities/generator_oscillator.h"
#include "app/entities/listener.h"

namespace {

constexpr float rate = 48000;

void write(const std::vector<float>& samples) { std::fwrite(samples.data(), sizeof(float), samples.size(), stdout); }

int spectrum() {
    KelvaneGeneratorOscillator osc(rate);
    KelvaneListener listener;
    std::vector<KelvaneGenerator*> generators{&osc};
    listener.update_capacity(generators);
    std::vector<float> out(static_cast<size_t>(rate));
    for (float& s : out) {
        float right;
        osc.process();
        listener.mix(generators, s, right);
    }
    write(out);
    std::fprintf(stderr, "generator_peak %.9g\n", static_cast<double>(osc.take_peak()));
    return 0;
}

int lowpass(float fc, float q) {
    KelvaneGeneratorOscillator osc(rate);
    osc.cutoff.value = fc;
    osc.filter_q.value = q;
    osc.process();  // brings the filter to the requested cutoff and resonance
    osc.filter.ic1eq = osc.filter.ic2eq = 0;
    std::vector<float> out(16384);
    for (size_t i = 0; i < out.size(); ++i) out[i] = osc.filter.process(i == 0 ? 1.0f : 0.0f);
    write(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "spectrum") == 0) return spectrum();
    if (argc >= 4 && std::strcmp(argv[1], "lowpass") == 0) {
        return lowpass(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr));
    }
    std::fprintf(stderr, "usage: voice_probe spectrum | lowpass FC Q\n");
    return 2;
}
