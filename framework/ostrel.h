// The framework's public header for sketches.
#pragma once

#include "framework/console/console.h"
#include "framework/runtime/settings.h"
#include "framework/api/color.h"
#include "framework/api/format.h"
#include "framework/api/random.h"
#include "framework/json/json_files.h"
