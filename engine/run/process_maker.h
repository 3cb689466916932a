#pragma once
// The debugger's side of the process maker (see process_maker_request.h): started once, then asked by each
// launch's debug thread to make its program.
#include <windows.h>

#include "foundation/types.h"

// Asks the running maker to make the program on the calling thread's debug object (made here when the thread
// has none yet), the debugger its parent; a null environment or directory stands for the debugger's own.
// Returns false when there is no maker to ask (none started, gone before the request, a request over the
// limit): the caller then makes the program itself. True: *out_error is 0 with *out_process_id, or the
// system's error of the refused CreateProcess (ERROR_BROKEN_PIPE when the maker went while making it).
bool process_maker_make(const wchar_t* executable, const wchar_t* command_line, const wchar_t* environment,
                        const wchar_t* directory, u32* out_process_id, DWORD* out_error);
