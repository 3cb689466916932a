/* A DLL with its own PDB that session_dll_host loads and frees twice. */
#include <windows.h>

__declspec(dllexport) int session_dll_triple(int value) {
    int tripled = value * 3; // @triple
    return tripled;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) { return TRUE; }
