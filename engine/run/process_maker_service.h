#pragma once
// The process maker's side: reads requests from the debugger, makes each program and answers.
#include <windows.h>

#include "foundation/types.h"

// Serves requests from `requests` until that pipe ends (the debugger has gone) or a request is not one, each
// program made as a child of `parent` on the debug object the request names; returns 0 when the pipe ended,
// 1 after a malformed request (its reply says so first), 2 when a reply could not be written.
u32 process_maker_serve(HANDLE requests, HANDLE replies, HANDLE parent);
// The maker's whole run from its command line ("<requests> <replies> <parent>", handles it inherited);
// returns its exit code: process_maker_serve's, or 3 for a command line that names no handles.
int process_maker_main(const wchar_t* command_line);
