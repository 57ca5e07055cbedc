// The Kelvane program. The framework owns main(): it reads the command line through the sketch's
// `arguments` (where an offline render runs and ends the process) and then starts the application.
#include "framework/runtime/app_entry.h"

OSTREL_MAIN
