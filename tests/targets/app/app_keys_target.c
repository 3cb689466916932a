// The debuggee of the keyboard shortcuts' window check: a call to step into and out of, a line of several
// instructions to step one instruction at a time, a global for a processor breakpoint, one word on three
// lines for the find keys, and then a loop that runs until the debugger breaks in or ends it. Started with
// a file name outside the debugger (to be attached to), it writes that file when it reaches the loop. Lines
// the check uses carry a marker comment.
#include <stdio.h>
#include <windows.h>

volatile int g_keys_counter;
volatile int g_keys_spin;

static int keys_inner(int x) {  // @inner_open
    int y = x * 3;  // findme @inner
    return y + 1;
}

static int keys_outer(int x) {  // @outer
    int a = keys_inner(x);      // @outer_call
    int b = a * 7 + x * 5 - 2;  // findme @outer_next
    return b;                   // @outer_return
}

int main(int argc, char** argv) {
    int total = keys_outer(argc);  // @main_call
    g_keys_counter = total;        // findme @main_store
    if (argc > 1) {
        FILE* f = fopen(argv[1], "w");
        if (f) fclose(f);
    }
    for (;;) {
        g_keys_spin++;  // @spin
        Sleep(5);
    }
    return 0;
}
