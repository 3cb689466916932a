// A console program that prints as it goes, for the checks of the window beside a debuggee's console: its
// console window opens with it, and it prints lines (the first argument, 20 by default), each after a pause
// (the second argument in milliseconds, 20 by default), before it stops at a breakpoint on its first marked
// line; its next lines are steps.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

volatile int g_step;

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 20;
    int pause_ms = argc > 2 ? atoi(argv[2]) : 20;
    for (int i = 1; i <= lines; i++) {
        printf("line %d of the program's own output\n", i);
        fflush(stdout);
        if (pause_ms > 0) Sleep((DWORD)pause_ms);
    }
    g_step = 1; // @console_first
    g_step = 2; // @console_second
    g_step = 3; // @console_third
    printf("done\n");
    return 0;
}
