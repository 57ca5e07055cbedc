#include "app/entities/frame_lanes.h"

bool kelvane_wide_lanes = kelvane_wide_lanes_available();

bool kelvane_wide_lanes_available() {
    __builtin_cpu_init();  // may run before the library's own constructors
    return __builtin_cpu_supports("avx2");
}
