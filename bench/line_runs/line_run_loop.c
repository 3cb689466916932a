/* The line-run benchmark's one-line loop (-O0): the first argument is its number of passes. The program
   times the line itself and prints "line_seconds <t>": its own time for the line, without a debugger. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

volatile long long g_total;

int main(int argc, char** argv) {
    long long passes = argc > 1 ? atoll(argv[1]) : 1000000;
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin); // @bench_before
    for (long long i = 0; i < passes; i++) g_total += i & 3; // @bench_line
    QueryPerformanceCounter(&end); // @bench_after
    printf("line_seconds %.6f\n", (double)(end.QuadPart - begin.QuadPart) / (double)frequency.QuadPart);
    return 0;
}
