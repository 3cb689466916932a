/* A long-running program to attach to: counts for about the given milliseconds (default 3000)
   and then exits by itself with 42. */
#include <stdlib.h>
#include <windows.h>

volatile unsigned g_ticks;

int main(int argc, char** argv) {
    DWORD total = argc > 1 ? (DWORD)atoi(argv[1]) : 3000;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < total) {
        g_ticks++;
        Sleep(10);
    }
    return 42;
}
