// The framework's public header for sketches.
#pragma once

#include "framework/console/console.h"
#include "framework/runtime/settings.h"
