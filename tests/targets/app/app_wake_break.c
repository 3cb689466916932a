/* Waits, writes the system time (100 ns units since 1601, in decimal) to the file named by its second
   argument, then stops at a breakpoint of its own: the window checks how soon the debugger shows the stop
   while it sleeps in the background. Given a third argument, the wait starts once that file exists (the
   check makes it when its listener is connected and the window is in the background), for at most two
   minutes. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    DWORD wait_ms = argc > 1 ? (DWORD)atoi(argv[1]) : 4000;
    if (argc > 3) {
        for (int i = 0; i < 1200 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; i++) Sleep(100);
    }
    Sleep(wait_ms);
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    unsigned long long stamp = ((unsigned long long)now.dwHighDateTime << 32) | now.dwLowDateTime;
    if (argc > 2) {
        FILE* f = fopen(argv[2], "w");
        if (f) {
            fprintf(f, "%llu\n", stamp);
            fclose(f);
        }
    }
    __builtin_debugtrap();  /* a breakpoint instruction on this line of main */
    return 0;
}
