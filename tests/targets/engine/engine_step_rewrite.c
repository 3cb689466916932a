/* Stores into its own code one byte at a time after making the page writable, so that a debugger
   stepping those stores instruction by instruction sees each byte land. The first call returns 1,
   the second runs the stored "mov eax, 2; ret": exits with 12. */
#include <stdio.h>
#include <windows.h>

#include "rewrite_stores.h"

__declspec(noinline) int patched(void) {
    volatile int one = 1;
    return one;
}

__declspec(noinline) void writable_now(void) { OutputDebugStringA("writable\n"); }

int main(void) {
    volatile unsigned char* code = (volatile unsigned char*)(void*)patched;
    char text[64];
    DWORD old = 0;
    snprintf(text, sizeof(text), "code %llx\n", (unsigned long long)(ULONG_PTR)code);
    OutputDebugStringA(text);
    int before = patched();
    if (!VirtualProtect((void*)code, 6, PAGE_EXECUTE_READWRITE, &old)) return 1;
    writable_now();
    store_mov_eax_2_ret(code);
    int after = patched();
    return before * 10 + after;
}
