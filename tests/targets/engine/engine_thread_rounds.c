/* Starts threads that end at once, one batch of 10 after another, as many as the first argument
   says (50 without one), and waits for each. Exits with the number of threads that ran. */
#include <stdlib.h>
#include <windows.h>

static volatile LONG g_ran;

static DWORD WINAPI worker(void* unused) {
    InterlockedIncrement(&g_ran);
    return 0;
}

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 50;
    for (int started = 0; started < count;) {
        HANDLE batch[10];
        int n = 0;
        while (n < 10 && started < count) {
            batch[n] = CreateThread(NULL, 0, worker, NULL, 0, NULL);
            if (!batch[n]) return 255;
            n++;
            started++;
        }
        WaitForMultipleObjects(n, batch, TRUE, 30000);
        for (int i = 0; i < n; i++) CloseHandle(batch[i]);
    }
    return (int)g_ran;
}
