/*
 * Holds the one shared SDL call table, which a reset overwrites in place.
 */
#include "framework/platform/sdl_calls.h"

namespace ostrel::backend {

SdlCalls& sdl_calls() {
    static SdlCalls calls;
    return calls;
}

void reset_sdl_calls() { sdl_calls() = SdlCalls{}; }

}  // namespace ostrel::backend
