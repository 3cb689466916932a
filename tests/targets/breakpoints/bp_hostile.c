/* A program that does what debuggers stumble over, chosen by its first argument:
     rewrite  says where patched() starts ("patched <hex>" as a debug string), stops, rewrites the start of patched() with "mov eax, 2; ret", stops again, then exits
              with what patched() returns (2 when its new code is intact);
     trap     sets the trap flag itself three times; a vectored handler counts the single steps, and
              the exit code is the count (3 when every one reached the program);
     storm    starts 300 threads in quick succession, each calling storm_hit() once as it starts, and
              waits for them all; the exit code is the number of calls (300);
     churn    loads and frees engine_testdll.dll 1060 times (more than a debugger's 1024 module
              records if it keeps those of unloaded DLLs), exits with the number of failed loads;
     long     sends one debug string of 70000 'x' characters and a short one after it, exits 0. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static volatile LONG g_steps;
/* Written once by rewrite(); a processor breakpoint's address for the tests. */
volatile int g_watched;

__declspec(noinline) int patched(int a) {
    volatile int kept = a;
    return kept + 1;
}

static LONG CALLBACK count_single_steps(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP) return EXCEPTION_CONTINUE_SEARCH;
    g_steps++;
    return EXCEPTION_CONTINUE_EXECUTION;
}

static int rewrite(void) {
    static const unsigned char code[] = {0xB8, 0x02, 0x00, 0x00, 0x00, 0xC3};
    unsigned char* at = (unsigned char*)patched;
    DWORD old = 0;
    char where[64];
    snprintf(where, sizeof where, "patched %llx", (unsigned long long)(ULONG_PTR)at);
    OutputDebugStringA(where);
    g_watched = 1;
    __debugbreak();
    if (!VirtualProtect(at, sizeof code, PAGE_EXECUTE_READWRITE, &old)) return 100;
    memcpy(at, code, sizeof code);
    FlushInstructionCache(GetCurrentProcess(), at, sizeof code);
    __debugbreak();
    return patched(5);
}

static int trap(void) {
    AddVectoredExceptionHandler(1, count_single_steps);
    for (int i = 0; i < 3; i++) {
        /* pushfq; or dword [rsp], 0x100; popfq: the instruction after popfq raises the single step. */
        __asm__ volatile("pushfq\n\torl $0x100, (%%rsp)\n\tpopfq\n\tnop" ::: "memory", "cc");
    }
    return (int)g_steps;
}

static volatile LONG g_storm_hits;

__declspec(noinline) void storm_hit(void) {
    InterlockedIncrement(&g_storm_hits);
}

static DWORD WINAPI storm_thread(void* unused) {
    (void)unused;
    storm_hit();
    return 0;
}

static int storm(void) {
    enum { kThreads = 300, kBatch = 30 };
    for (int done = 0; done < kThreads; done += kBatch) {
        HANDLE batch[kBatch];
        int made = 0;
        for (int i = 0; i < kBatch; i++) {
            batch[made] = CreateThread(NULL, 0, storm_thread, NULL, 0, NULL);
            if (batch[made]) made++;
        }
        WaitForMultipleObjects((DWORD)made, batch, TRUE, INFINITE);
        for (int i = 0; i < made; i++) CloseHandle(batch[i]);
    }
    return (int)g_storm_hits;
}

static int churn(void) {
    int failed = 0;
    for (int i = 0; i < 1060; i++) {
        HMODULE dll = LoadLibraryA("engine_testdll.dll");
        if (!dll) failed++;
        else FreeLibrary(dll);
    }
    return failed;
}

static int long_text(void) {
    static char text[70001];
    memset(text, 'x', 70000);
    text[70000] = 0;
    OutputDebugStringA(text);
    OutputDebugStringA("after the long one\n");
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return 99;
    if (strcmp(argv[1], "rewrite") == 0) return rewrite();
    if (strcmp(argv[1], "trap") == 0) return trap();
    if (strcmp(argv[1], "long") == 0) return long_text();
    if (strcmp(argv[1], "storm") == 0) return storm();
    if (strcmp(argv[1], "churn") == 0) return churn();
    return 98;
}
