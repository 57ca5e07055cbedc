// Logs one line of each level, and a once-per-site warning three times; used by the terminal tests. With
// "hostile" and a text, logs that text at every level and in a continued line instead.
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
    } else if (mode == "hostile" && argc > 2) {
        const std::string text = argv[2];
        ostrel::console("console '", text, "'");
        ostrel::warning("warning '", text, "'");
        ostrel::error("error '", argv[2], "'");
        ostrel::console_no_newline("continued '");
        ostrel::console_continue(text, "'\n");
        return 0;
    }
    for (int i = 0; i < 3; ++i) OSTREL_ONCE(ostrel::warning("once"));
    return 0;
}
