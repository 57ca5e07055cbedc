// The smallest sketch: starts, prints the framework's report header and quits.
#include "framework/ostrel.h"

int main() {
    using namespace ostrel;
    console(separator(true, 78));
    console(fl("Ostrel version"), OSTREL_VERSION);
    console(separator(false, 78));
    console("hello from ostrel: the interactive runtime is not built yet. exiting.");
    return 0;
}
