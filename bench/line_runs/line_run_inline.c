/* The line-run benchmark's optimised line (-O2): an always-inline function whose loops the line table gives
   to the calling line. The first argument is the number of bytes it mixes. The program times the line itself
   and prints "line_seconds <t>": its own time for the line, without a debugger. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "inline_mix.h"

volatile unsigned g_hash;
static unsigned char g_bytes[1 << 24];

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1 << 20;
    if (n < 1 || n > (1 << 24)) n = 1 << 24;
    for (int i = 0; i < n; i++) g_bytes[i] = (unsigned char)(i * 37 + 11);
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin); // @bench_before
    g_hash = mix(g_bytes, n, (unsigned)argc); // @bench_line
    QueryPerformanceCounter(&end); // @bench_after
    printf("line_seconds %.6f\n", (double)(end.QuadPart - begin.QuadPart) / (double)frequency.QuadPart);
    return 0;
}
