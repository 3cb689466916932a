/* Loads engine_testdll.dll, calls it and frees it, round after round (the count is the first
   argument, 12 without one). Exits with the number of rounds whose call gave 42. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int (*TwiceFn)(int);

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 12;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') n--;
    strcpy(path + n, "engine_testdll.dll");
    int good = 0;
    for (int round = 0; round < rounds; round++) {
        HMODULE dll = LoadLibraryA(path);
        if (!dll) return 200;
        TwiceFn twice = (TwiceFn)(void*)GetProcAddress(dll, "engine_testdll_twice");
        if (twice && twice(21) == 42) good++;
        FreeLibrary(dll);
    }
    return good;
}
