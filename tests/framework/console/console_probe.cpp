// Logs one line of each level, and a once-per-site warning three times; used by the terminal tests.
#include <string>

#include "framework/console/console.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "levels";
    if (mode == "levels") {
        ostrel::console("console line ", 1);
        ostrel::warning("warning line ", 2.5);
        ostrel::error("error line");
    } else if (mode == "continue") {
        ostrel::console_no_newline("a");
        ostrel::console_continue("b", "\n");
    }
    for (int i = 0; i < 3; ++i) OSTREL_ONCE(ostrel::warning("once"));
    return 0;
}
