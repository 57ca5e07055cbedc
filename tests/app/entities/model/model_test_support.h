// Test helpers: warning capture and JSON from text.
#pragma once

#include "tests/support/json_from_text.h"
#include "tests/support/warning_capture.h"
