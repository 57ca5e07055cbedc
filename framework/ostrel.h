// The framework's public header for sketches.
#pragma once

#include "framework/console/console.h"
#include "framework/runtime/settings.h"
#include "framework/runtime/subsystem.h"
#include "framework/runtime/sketch_callbacks.h"
#include "framework/runtime/hid_events.h"
#include "framework/runtime/libraries.h"
#include "framework/platform/events.h"
#include "framework/platform/backend.h"
#include "framework/platform/file_dialogs.h"
#include "framework/api/files.h"
#include "framework/api/color.h"
#include "framework/api/format.h"
#include "framework/api/random.h"
#include "framework/json/json_files.h"
