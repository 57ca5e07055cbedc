// Four consecutive frames as one vector of the compiler's, for block loops whose operations must
// stay the scalar ones lane by lane (no fused multiply-add: the build turns contraction off).
#pragma once

#include <cstring>

using FrameLanes = float __attribute__((vector_size(4 * sizeof(float))));

inline FrameLanes load_frame_lanes(const float* p) {
    FrameLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_frame_lanes(float* p, FrameLanes v) { std::memcpy(p, &v, sizeof v); }
