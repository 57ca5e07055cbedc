// The Kelvane program. The framework runs it: it reads the command line through the sketch's
// `arguments` (where an offline render runs and ends the process) and then starts the application.
#include <clocale>

#include "framework/runtime/app_entry.h"

int main(int argc, char* argv[]) {
    // The window title holds an em dash: the window system's text conversions need the user's character
    // set, not the C locale's ASCII. Only the character type: numbers keep their C form everywhere.
    std::setlocale(LC_CTYPE, "");
    return ostrel::run_app(argc, argv);
}
