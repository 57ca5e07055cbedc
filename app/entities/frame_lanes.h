// Four consecutive frames as one vector of the compiler's, for block loops whose operations must
// stay the scalar ones lane by lane (no fused multiply-add: the build turns contraction off).
#pragma once

#include <cstring>

using FrameLanes = float __attribute__((vector_size(4 * sizeof(float))));
// Eight frames or lanes, for the block loops' AVX2 forms.
using WideLanes = float __attribute__((vector_size(8 * sizeof(float))));

// Whether the block loops run eight lanes to a register (AVX2) rather than four (SSE); both
// make the same samples. Set at start-up from what the processor has; tests turn it off to
// compare.
extern bool kelvane_wide_lanes;
// Whether the processor runs the eight-lane forms.
bool kelvane_wide_lanes_available();

inline FrameLanes load_frame_lanes(const float* p) {
    FrameLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_frame_lanes(float* p, FrameLanes v) { std::memcpy(p, &v, sizeof v); }
