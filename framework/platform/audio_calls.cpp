/*
 * Holds the one shared call table, created on first use.
 */
#include "framework/platform/audio_calls.h"

namespace ostrel::backend {

AudioCalls& audio_calls() {
    static AudioCalls calls;
    return calls;
}

void reset_audio_calls() { audio_calls() = AudioCalls{}; }

}  // namespace ostrel::backend
