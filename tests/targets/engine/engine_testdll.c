/* A DLL with its own PDB that the host loads, calls and unloads. */
#include <windows.h>

__declspec(dllexport) int engine_testdll_twice(int value) { return value * 2; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) { return TRUE; }
