/*
 * Appends a trace of debug events and notes to the file named by KESTRUNE_EVENT_LOG, unbuffered.
 * Every line starts with the writing thread's id, the process id and the tick count; event lines
 * add a kind name, the event's thread, a code and an address chosen by event kind. Both writers
 * return at once when log is null.
 */
#include "engine/run/event_log.h"

#include <stdarg.h>
#include <stdlib.h>

FILE* dbg_event_log_open(void) {
    const char* path = getenv("KESTRUNE_EVENT_LOG");
    // An empty value counts as unset, so no file is opened.
    if (!path || !path[0]) return nullptr;
    FILE* log = fopen(path, "a");
    // Lines go out as they are written: the process under test may be killed by a timeout.
    if (log) setvbuf(log, nullptr, _IONBF, 0);
    return log;
}

// Any code outside the eight listed prints as "other".
static const char* dbg_event_kind_name(DWORD code) {
    switch (code) {
    case EXCEPTION_DEBUG_EVENT: return "exception";
    case CREATE_THREAD_DEBUG_EVENT: return "create-thread";
    case CREATE_PROCESS_DEBUG_EVENT: return "create-process";
    case EXIT_THREAD_DEBUG_EVENT: return "exit-thread";
    case EXIT_PROCESS_DEBUG_EVENT: return "exit-process";
    case LOAD_DLL_DEBUG_EVENT: return "load-dll";
    case UNLOAD_DLL_DEBUG_EVENT: return "unload-dll";
    case OUTPUT_DEBUG_STRING_EVENT: return "output";
    default: return "other";
    }
}

void dbg_event_log_write(FILE* log, u32 process_id, const DEBUG_EVENT* event, const char* note) {
    if (!log) return;
    // Both stay 0 for kinds with no case below, so an exit-thread line shows code 0x0 and address
    // 0x0.
    unsigned long long address = 0, detail = 0;
    switch (event->dwDebugEventCode) {
    case EXCEPTION_DEBUG_EVENT:
        detail = event->u.Exception.ExceptionRecord.ExceptionCode;
        address = reinterpret_cast<u64>(event->u.Exception.ExceptionRecord.ExceptionAddress);
        break;
    case CREATE_THREAD_DEBUG_EVENT: address = reinterpret_cast<u64>(event->u.CreateThread.lpStartAddress); break;
    case LOAD_DLL_DEBUG_EVENT: address = reinterpret_cast<u64>(event->u.LoadDll.lpBaseOfDll); break;
    case EXIT_PROCESS_DEBUG_EVENT: detail = event->u.ExitProcess.dwExitCode; break;
    default: break;
    }
    // A null note prints as an empty tail.
    fprintf(log, "%lu pid %u tick %lu %s thread %lu code 0x%llx address 0x%llx %s\n", GetCurrentThreadId(), process_id,
            GetTickCount(), dbg_event_kind_name(event->dwDebugEventCode), event->dwThreadId, detail, address,
            note ? note : "");
}

void dbg_event_log_note(FILE* log, u32 process_id, const char* format, ...) {
    if (!log) return;
    // Three spaces after the tick, in place of an event's kind, set note lines apart.
    fprintf(log, "%lu pid %u tick %lu   ", GetCurrentThreadId(), process_id, GetTickCount());
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    // The newline is added here, so the format needs none of its own.
    fputc('\n', log);
}
