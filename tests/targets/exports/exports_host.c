// Calls into exports_dll, which calls back here: a stop in the callback has a frame of a DLL
// without a PDB between two frames of this program.
#include <stdio.h>
#include <windows.h>

typedef void (*ExportCallback)(int);
__declspec(dllimport) int export_second(ExportCallback callback, int x);

int mainCRTStartup(void);  // the runtime's entry point, which has no debug information

static volatile int g_seen;

void exports_callback(int value) {
    g_seen = value;  // the stop
}

int main(void) {
    char text[64];
    snprintf(text, sizeof(text), "entry mainCRTStartup %llx", (unsigned long long)(ULONG_PTR)mainCRTStartup);
    OutputDebugStringA(text);
    int result = export_second(exports_callback, 5);
    printf("%d %d\n", result, g_seen);
    return 0;
}
