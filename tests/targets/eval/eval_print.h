// How the debuggee prints an expression with its compiler's value, and how it stops.
#ifndef EVAL_PRINT_H
#define EVAL_PRINT_H

#include <windows.h>

#include <stdio.h>

extern char g_line[256];
void show_i(const char* text, long long value);
void show_u(const char* text, unsigned long long value);
void show_f(const char* text, double value);
void show_a(const char* text, const void* value);

// The same text twice: once as the expression for the debugger, once compiled.
#define SHOW_I(e, c) show_i(e, (long long)(c))
#define SHOW_U(e, c) show_u(e, (unsigned long long)(c))
#define SHOW_F(e, c) show_f(e, (double)(c))
#define SHOW_A(e, c) show_a(e, (const void*)(c))

// The break instruction stays in the function that stops, so its variables are those of frame 0.
// The last error is set after the printing, which may change it.
#define STOP(where, last_error)                                \
    do {                                                       \
        show_u("$err", (last_error));                          \
        snprintf(g_line, sizeof(g_line), "stop\t%s\n", where); \
        OutputDebugStringA(g_line);                            \
        SetLastError(last_error);                              \
        __debugbreak();                                        \
    } while (0)

int optimised_sum(int n);

#endif
