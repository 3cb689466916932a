/* Several threads hit the same and different breakpoints at once. Each counts its own calls; the
   exit code is 0 when every count and the checksum come out right. */
#include <windows.h>

#define THREADS 4
#define ROUNDS 25

volatile LONG g_started;
volatile int g_shared_hits[THREADS];
volatile int g_odd_hits[THREADS];
volatile LONG g_checksum;
volatile int g_late_written;

__attribute__((noinline)) void shared_tick(int id) {
    g_shared_hits[id]++; // @shared_tick
}

__attribute__((noinline)) void odd_tick(int id) {
    g_odd_hits[id]++; // @odd_tick
}

static DWORD WINAPI worker(void* param) {
    int id = (int)(INT_PTR)param;
    InterlockedIncrement(&g_started);
    while (g_started < THREADS) {
    }
    for (int i = 0; i < ROUNDS; i++) {
        shared_tick(id);
        if (id & 1) odd_tick(id);
        InterlockedAdd(&g_checksum, id * 1000 + i);
    }
    if (id == THREADS - 1) g_late_written = 1234; // @late_write
    return 0;
}

int main(void) {
    HANDLE threads[THREADS];
    for (int t = 0; t < THREADS; t++) threads[t] = CreateThread(NULL, 0, worker, (void*)(INT_PTR)t, 0, NULL);
    WaitForMultipleObjects(THREADS, threads, TRUE, 30000);
    long expected = 0;
    int bad = 0;
    for (int t = 0; t < THREADS; t++) {
        for (int i = 0; i < ROUNDS; i++) expected += t * 1000 + i;
        if (g_shared_hits[t] != ROUNDS) bad++;
        if ((t & 1) && g_odd_hits[t] != ROUNDS) bad++;
    }
    if (g_checksum != expected) bad++;
    if (g_late_written != 1234) bad++;
    return bad;
}
