/* A DLL with its own PDB; the stepping debuggee calls it through an import thunk. */
#include <windows.h>

__declspec(dllexport) int bp_dll_scale(int value) { // @dll_entry
    int scaled = value * 3;
    return scaled;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) { return TRUE; }
