/* A program without any of the nominal entry functions (no main, no WinMain): its image's entry
   point is the function below, and it exits with 5. */
#include <windows.h>

void __stdcall ctl_start(void) {
    ExitProcess(5); // @start_body
}
