#include "app/editing/create_kinds.h"

#include "app/shell/key_interactions.h"

const std::array<CreateKind, 4> create_kinds = {{
    {KEY_ROW_CREATE_LISTENER, "LISTENER", {"MONO", "STEREO"}},
    {KEY_ROW_CREATE_GENERATOR, "GENERATOR", {"OSCILLATOR", "SAMPLE", "ROOM", "SAM"}},
    // TRIGGER comes before Q: digit 5 has always been the trigger.
    {KEY_ROW_CREATE_MANIPULATOR, "MANIPULATOR", {"PITCH", "RADIUS", "CUTOFF", "VOLUME", "TRIGGER", "Q"}},
    {KEY_ROW_CREATE_TRANSPORTER, "TRANSPORTER", {"CIRCLE", "AB"}},
}};

const CreateKind* create_armed = nullptr;
