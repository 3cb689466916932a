/* Loads engine_testdll.dll from its own folder, calls it and unloads it. Exits with the result (42).
   With an argument, sleeps that many milliseconds once the library is loaded, making no event. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int (*TwiceFn)(int);

int main(int argc, char** argv) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') n--;
    strcpy(path + n, "engine_testdll.dll");
    HMODULE dll = LoadLibraryA(path);
    if (!dll) return 1;
    if (argc > 1) Sleep((DWORD)atoi(argv[1]));
    TwiceFn twice = (TwiceFn)(void*)GetProcAddress(dll, "engine_testdll_twice");
    int result = twice ? twice(21) : 2;
    OutputDebugStringA("dll called\n");
    FreeLibrary(dll);
    OutputDebugStringA("dll freed\n"); // @dll_freed
    return result;
}
