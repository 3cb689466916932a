/* A DLL whose start takes a while: a program that imports it spends that time in its loader, where an
   attach finds it still starting. */
#include <windows.h>

__declspec(dllexport) int slow_start_marker(void) { return 1; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) Sleep(500);
    return TRUE;
}
