// The evaluator debuggees' printing: one line per expression with the value its compiler computed.
#include "eval_print.h"

char g_line[256];

void show_i(const char* text, long long value) {
    snprintf(g_line, sizeof(g_line), "%s\ti\t%lld\n", text, value);
    OutputDebugStringA(g_line);
}
void show_u(const char* text, unsigned long long value) {
    snprintf(g_line, sizeof(g_line), "%s\tu\t%llu\n", text, value);
    OutputDebugStringA(g_line);
}
void show_f(const char* text, double value) {
    snprintf(g_line, sizeof(g_line), "%s\tf\t%a\n", text, value);
    OutputDebugStringA(g_line);
}
void show_a(const char* text, const void* value) {
    snprintf(g_line, sizeof(g_line), "%s\ta\t%llx\n", text, (unsigned long long)(ULONG_PTR)value);
    OutputDebugStringA(g_line);
}
