// The process maker's entry point: a small program of Kestrune's own, started by the window with three
// handles, that makes the launched programs for it (see engine/run/process_maker_request.h).
#include <windows.h>

#include "engine/run/process_maker_service.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR arguments, int) { return process_maker_main(arguments); }
