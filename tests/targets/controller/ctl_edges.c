/* The controller tests' debuggee for the edges of a run. The first argument chooses what it does:
     jit          calls into code it wrote into memory of its own (no module, no symbols), which
                  returns 7; exits with 7
     churn <n>    starts n threads one after another, each ending at once; exits with 5
   Lines that tests name carry a marker comment. */
#include <stdlib.h>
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

static DWORD WINAPI end_at_once(void* parameter) {
    (void)parameter;
    return 0;
}

static int churn(int count) {
    for (int i = 0; i < count; i++) {
        HANDLE thread = CreateThread(NULL, 0, end_at_once, NULL, 0, NULL);
        if (!thread) return 1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return 5;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "jit";
    if (!strcmp(mode, "churn")) return churn(argc > 2 ? atoi(argv[2]) : 2000);
    return call_written_code(); // @main_jit
}
