/* Loads session_dll.dll from its own folder, calls it and frees it, twice. Exits with the sum of
   the two results (6 + 12 = 18), or 1 when the library or its function is missing. */
#include <string.h>
#include <windows.h>

typedef int (*TripleFn)(int);

static int call_once(const char* path, int value) {
    HMODULE dll = LoadLibraryA(path);
    if (!dll) return -1000;
    TripleFn triple = (TripleFn)(void*)GetProcAddress(dll, "session_dll_triple");
    int result = triple ? triple(value) : -1000;
    FreeLibrary(dll);
    return result;
}

int main(void) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') n--;
    strcpy(path + n, "session_dll.dll");
    int sum = call_once(path, 2) + call_once(path, 4);
    return sum < 0 ? 1 : sum;
}
