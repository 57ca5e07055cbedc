// Parameter mode: the parameter list of the current target. The keys and the panel both build it
// here, so the selected index and the drawn rows always name the same parameter.
#pragma once

#include <vector>

#include "app/entities/tweak_parameter.h"

// A fresh list for the current target: the project's NAME row and then the global settings' list
// while the global settings are the target, else the target entity's list; empty when the mode is
// off. Its callables point into the target, so it must not outlive a change of the scene.
std::vector<TweakParameter> get_tweak_parameters();
