/* A second thread rewrites the code while the main thread runs, one instruction at a time under a
   debugger: the page is made writable first, then the writer waits for main's go. Exits with 12
   when the rewritten function ran as stored. */
#include <stdio.h>
#include <windows.h>

#include "rewrite_stores.h"

static volatile LONG g_go, g_done;

__declspec(noinline) int patched(void) {
    volatile int one = 1;
    return one;
}

__declspec(noinline) void ready(void) { OutputDebugStringA("ready\n"); }

static DWORD WINAPI writer(void* unused) {
    volatile unsigned char* code = (volatile unsigned char*)(void*)patched;
    while (!g_go) YieldProcessor();
    store_mov_eax_2_ret(code);
    g_done = 1;
    return 0;
}

int main(void) {
    char text[64];
    DWORD old = 0;
    snprintf(text, sizeof(text), "code %llx\n", (unsigned long long)(ULONG_PTR)(void*)patched);
    OutputDebugStringA(text);
    int before = patched();
    if (!VirtualProtect((void*)patched, 6, PAGE_EXECUTE_READWRITE, &old)) return 1;
    HANDLE thread = CreateThread(NULL, 0, writer, NULL, 0, NULL);
    if (!thread) return 2;
    ready();
    g_go = 1;
    while (!g_done) YieldProcessor();
    WaitForSingleObject(thread, INFINITE);
    return before * 10 + patched();
}
