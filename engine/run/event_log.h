#pragma once
// A trace of the debug events the debug thread sees, one line each, for races that only show on a loaded
// machine. Written only when KESTRUNE_EVENT_LOG names a file (appended to); costs nothing otherwise.
#include <stdio.h>
#include <windows.h>

#include "foundation/types.h"

// The open log file, or null when the variable is not set or the file cannot be opened.
FILE* dbg_event_log_open(void);
// Writes the event (kind, thread, exception code, address, start address) with a note of what the debug
// thread made of it; nothing when log is null.
void dbg_event_log_write(FILE* log, u32 process_id, const DEBUG_EVENT* event, const char* note);
// Writes a line of its own (a decision taken, a stop posted); nothing when log is null.
void dbg_event_log_note(FILE* log, u32 process_id, const char* format, ...);
