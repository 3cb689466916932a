/* The controller tests' debuggee for the edges of a run: it calls into code it wrote into memory of its
   own (no module, no symbols), which returns 7, and exits with 7. Lines that tests name carry a marker
   comment. */
#include <string.h>
#include <windows.h>

typedef int (*CodeFn)(void);

static int call_written_code(void) {
    /* mov eax, 7; ret */
    static const unsigned char code[] = {0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3};
    unsigned char* page = (unsigned char*)VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!page) return 1;
    memcpy(page, code, sizeof(code));
    FlushInstructionCache(GetCurrentProcess(), page, sizeof(code));
    CodeFn fn = (CodeFn)(void*)page;
    int result = fn(); // @jit_call
    return result; // @jit_after
}

int main(void) {
    return call_written_code(); // @main_jit
}
