/* Starts as many threads as the first argument says (200 without one), all alive at once: each
   names itself "worker-<n>" (its description, n counting from 1 in the order the threads were
   made), says it runs, and waits. Once every one runs, main calls all_threads_alive (where a
   debugger breaks by name), then lets them end, waits for each and calls all_threads_ended. With a
   second argument it does so that many rounds (the system reuses the ids of ended threads), the
   names counting on from round to round. Exits with the number of threads that ran, 0 when one
   could not be made. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

typedef HRESULT(WINAPI* SetDescriptionFn)(HANDLE, PCWSTR);

static SetDescriptionFn g_set_description;
static HANDLE g_all_running, g_go;
static volatile LONG g_running, g_count;

static DWORD WINAPI worker(void* parameter) {
    int n = (int)(INT_PTR)parameter;
    if (g_set_description) {
        wchar_t name[32];
        swprintf(name, 32, L"worker-%d", n);
        g_set_description(GetCurrentThread(), name);
    }
    if (InterlockedIncrement(&g_running) == g_count) SetEvent(g_all_running);
    WaitForSingleObject(g_go, INFINITE);
    return (DWORD)n;
}

/* Every thread of the round runs and waits here: the place to stop at. */
__declspec(noinline) int all_threads_alive(int count) {
    volatile int alive = count;
    return alive;
}

/* Every thread of the round has ended. */
__declspec(noinline) int all_threads_ended(int count) {
    volatile int ended = count;
    return ended;
}

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 200;
    int rounds = argc > 2 ? atoi(argv[2]) : 1;
    if (count < 1) count = 1;
    if (rounds < 1) rounds = 1;
    g_set_description =
        (SetDescriptionFn)(void*)GetProcAddress(GetModuleHandleA("kernelbase.dll"), "SetThreadDescription");
    g_all_running = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_go = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE* threads = (HANDLE*)calloc((size_t)count, sizeof(HANDLE));
    if (!threads) return 0;
    int ran = 0;
    for (int round = 0; round < rounds; round++) {
        g_running = 0;
        g_count = count;
        ResetEvent(g_all_running);
        ResetEvent(g_go);
        for (int i = 0; i < count; i++) {
            /* A small stack: thousands of threads at once. */
            threads[i] = CreateThread(NULL, 64 * 1024, worker, (void*)(INT_PTR)(round * count + i + 1),
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
            if (!threads[i]) return 0;
        }
        WaitForSingleObject(g_all_running, INFINITE);
        all_threads_alive(count);
        SetEvent(g_go);
        int ended = 0;
        for (int i = 0; i < count; i++) {
            if (WaitForSingleObject(threads[i], INFINITE) == WAIT_OBJECT_0) ended++;
            CloseHandle(threads[i]);
        }
        all_threads_ended(ended);
        if (ended != count) return 0;
        ran += (int)g_running;
    }
    free(threads);
    return ran;
}
