// Kestrune's entry point: the runtime's wide argument vector, in UTF-8, goes to the application's start-up.
#include <stdlib.h>
#include <windows.h>

#include "app/app_main.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
    char** argv = AppArgumentsFromWide(__argc, __wargv);
    if (!argv) return 1;
    AppRun(instance, __argc, argv, show_command);
}
