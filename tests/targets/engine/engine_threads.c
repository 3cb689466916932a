/* Threads that start, are named (by description and by the naming exception), stop together
   at a breakpoint of the program, and exit with their own codes. Exits with 5. */
#include <windows.h>

static HANDLE g_a_ready, g_go;

typedef HRESULT(WINAPI* SetDescriptionFn)(HANDLE, PCWSTR);

#pragma pack(push, 8)
typedef struct {
    DWORD type; /* 0x1000 */
    LPCSTR name;
    DWORD thread_id;
    DWORD flags;
} ThreadNameInfo;
#pragma pack(pop)

static LONG CALLBACK skip_name(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == 0x406D1388) return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

static DWORD WINAPI worker_a(void* unused) {
    SetDescriptionFn set_description =
        (SetDescriptionFn)(void*)GetProcAddress(GetModuleHandleA("kernelbase.dll"), "SetThreadDescription");
    if (set_description) set_description(GetCurrentThread(), L"worker-a");
    SetEvent(g_a_ready);
    WaitForSingleObject(g_go, 20000);
    return 11;
}

static DWORD WINAPI worker_b(void* unused) {
    ThreadNameInfo info = {0x1000, "worker-b", 0xFFFFFFFFu, 0};
    RaiseException(0x406D1388, 0, sizeof(info) / sizeof(ULONG_PTR), (const ULONG_PTR*)&info);
    WaitForSingleObject(g_a_ready, 20000);
    __debugbreak();
    SetEvent(g_go);
    return 12;
}

int main(void) {
    AddVectoredExceptionHandler(1, skip_name);
    g_a_ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_go = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE a = CreateThread(NULL, 0, worker_a, NULL, 0, NULL);
    /* The debugger learns of a thread when it starts running, so b starts only once a runs:
       the thread list then holds them in a fixed order. */
    WaitForSingleObject(g_a_ready, 20000);
    HANDLE b = CreateThread(NULL, 0, worker_b, NULL, 0, NULL);
    WaitForSingleObject(a, 30000);
    WaitForSingleObject(b, 30000);
    return 5;
}
