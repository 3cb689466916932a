/* Rewrites its own code: rewritten() returns 1 until main makes its page writable, puts
   "mov eax, 2; ret" over its first bytes and restores the protection, so that only the bytes
   tell. Exits with 12 when both calls ran as written at the time. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

__declspec(noinline) int rewritten(void) {
    volatile int one = 1;
    return one;
}

__declspec(noinline) void rewrite_done(void) { OutputDebugStringA("rewritten\n"); }

int main(void) {
    static const unsigned char patch[] = {0xB8, 0x02, 0x00, 0x00, 0x00, 0xC3};
    unsigned char* code = (unsigned char*)(void*)rewritten;
    DWORD old = 0;
    char text[64];
    snprintf(text, sizeof(text), "code %llx\n", (unsigned long long)(ULONG_PTR)code);
    OutputDebugStringA(text);
    int before = rewritten();
    if (!VirtualProtect(code, sizeof(patch), PAGE_EXECUTE_READWRITE, &old)) return 1;
    memcpy(code, patch, sizeof(patch));
    VirtualProtect(code, sizeof(patch), old, &old);
    FlushInstructionCache(GetCurrentProcess(), code, sizeof(patch));
    rewrite_done();
    int after = rewritten();
    return before * 10 + after;
}
