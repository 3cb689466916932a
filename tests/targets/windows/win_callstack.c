/* The call stack, threads and modules windows' debuggee. By its first argument:
   - "recurse": main -> recurse(3, ...) -> ... -> recurse(0, ...) -> dll_relay (win_callstack_dll.dll)
     -> on_relay, which stops at its own breakpoint; every recurse frame has parameters of several
     kinds (int, enum, pointer to a struct, struct by value, double);
   - "threads": two named worker threads ("worker-alpha" at the highest priority, "worker-beta" at
     the lowest) wait while main stops at its own breakpoint; after it main names itself "main-renamed"
     and stops again;
   - "overflow": a recursion without end overflows the stack. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "win_callstack_dll.h"

typedef enum Direction { kBackward = -1, kStill = 0, kForward = 1 } Direction;

typedef struct Shape {
    int id;
    double weight;
} Shape;

typedef struct Box {
    int width;
    int height;
} Box;

static Shape g_shape = {7, 2.5};
static volatile int g_sink;

__declspec(noinline) static int on_relay(int value, const char* tag) {
    g_sink = value + (int)strlen(tag);
    __debugbreak(); /* stop: the whole stack is in place */
    return value;
}

__declspec(noinline) int recurse(int depth, Direction direction, Shape* shape, Box box, double scale) {
    if (depth == 0) return dll_relay(on_relay, shape->id + box.width);
    return recurse(depth - 1, (Direction)-direction, shape, box, scale * 2.0) + 1;
}

__declspec(noinline) static int overflow(int depth) {
    volatile char pad[256];
    pad[0] = (char)depth;
    return overflow(depth + 1) + pad[0];
}

static HANDLE g_release;

static DWORD WINAPI worker(void* parameter) {
    (void)parameter;
    WaitForSingleObject(g_release, INFINITE);
    return 0;
}

typedef HRESULT(WINAPI* SetThreadDescriptionFn)(HANDLE, PCWSTR);

static void name_thread(HANDLE thread, const wchar_t* name) {
    SetThreadDescriptionFn set_description =
        (SetThreadDescriptionFn)GetProcAddress(GetModuleHandleA("kernelbase.dll"), "SetThreadDescription");
    if (!set_description)
        set_description = (SetThreadDescriptionFn)GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription");
    if (set_description) set_description(thread, name);
}

static int threads(void) {
    g_release = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE alpha = CreateThread(NULL, 0, worker, NULL, 0, NULL);
    HANDLE beta = CreateThread(NULL, 0, worker, NULL, 0, NULL);
    SetThreadPriority(alpha, THREAD_PRIORITY_HIGHEST);
    SetThreadPriority(beta, THREAD_PRIORITY_LOWEST);
    name_thread(alpha, L"worker-alpha");
    name_thread(beta, L"worker-beta");
    Sleep(100); /* both workers are waiting */
    __debugbreak();
    HANDLE self = OpenThread(THREAD_SET_LIMITED_INFORMATION, FALSE, GetCurrentThreadId());
    name_thread(self ? self : GetCurrentThread(), L"main-renamed");
    if (self) CloseHandle(self);
    __debugbreak();
    SetEvent(g_release);
    WaitForSingleObject(alpha, INFINITE);
    WaitForSingleObject(beta, INFINITE);
    return 0;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "recurse";
    if (strcmp(mode, "threads") == 0) return threads();
    if (strcmp(mode, "overflow") == 0) return overflow(0);
    Box box = {3, 4};
    return recurse(3, kForward, &g_shape, box, 0.5) > 0 ? 0 : 1;
}
