// Exit code 0 when processor breakpoints fire on this machine, 1 when they do not: scripts that
// exercise processor breakpoints skip on machines where the debug registers are inert.
#include <stdio.h>

#include "processor_breakpoint_probe.h"

int main() {
    bool fire = processor_breakpoints_fire();
    printf("processor breakpoints %s\n", fire ? "fire" : "do not fire on this machine");
    return fire ? 0 : 1;
}
