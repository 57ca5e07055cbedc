// Many frames of oscillators that are quiet (KelvaneGeneratorOscillator::quiet): nothing but the
// table phase and the filter state moves, so a block of frames renders voice by voice, eight
// voices side by side, with the same operations in the same order as one frame of render_voice.
#pragma once

#include <cstdint>
#include <vector>

class KelvaneGenerator;
class KelvaneGeneratorOscillator;

// Frames [from, to) of one quiet voice into out[from..to), as render_voice would make them.
void kelvane_render_quiet_voice(KelvaneGeneratorOscillator& voice, float* out, unsigned from, unsigned to);

// Frames [from, to) of the quiet voices view[quiet[i]], each into outputs + quiet[i] * stride.
// The random source advances by one step per voice frame, as the table's tick does.
void kelvane_render_quiet_voices(const std::vector<KelvaneGenerator*>& view, const std::vector<uint32_t>& quiet,
                                 float* outputs, unsigned stride, unsigned from, unsigned to);
