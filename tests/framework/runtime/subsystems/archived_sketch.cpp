// Sketch code kept in a static archive, like an application library. Nothing refers to this object, so a
// plain archive link would leave it out.
#include "framework/runtime/sketch_callbacks.h"

extern int archived_setup_calls;

void setup() { ++archived_setup_calls; }
