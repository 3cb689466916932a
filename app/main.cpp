// Kestrune's entry point: the runtime's narrow argument vector goes to the application's start-up.
#include <stdlib.h>
#include <windows.h>

#include "app/app_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    return AppRun(instance, __argc, __argv, show_command);
}
