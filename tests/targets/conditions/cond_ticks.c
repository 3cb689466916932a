/* Calls tick() about every millisecond until the debugger sets g_quit: a breakpoint in tick is hit
   again and again while the program runs. Exits with 0 when every call counted. */
#include <stdio.h>
#include <windows.h>

static volatile LONG g_quit;
static volatile LONG g_ticks;

__declspec(noinline) void tick(void) { g_ticks++; }

int main(void) {
    char text[64];
    snprintf(text, sizeof(text), "quit %llx\n", (unsigned long long)(ULONG_PTR)&g_quit);
    OutputDebugStringA(text);
    LONG calls = 0;
    while (!g_quit) {
        tick();
        calls++;
        Sleep(1);
    }
    return g_ticks == calls ? 0 : 1;
}
