#pragma once
// Asks whether a thread can hand over its registers before the debug thread asks for them itself:
// a thread that cannot answer (on Wine, one caught inside its own exception dispatch) makes
// GetThreadContext wait forever. The question runs on a helper thread with a time bound; a helper
// that does not come back is left behind and a new one takes the next question.
#include <windows.h>

#include "foundation/types.h"

constexpr DWORD kContextProbeTimeoutMs = 2000;

typedef BOOL(WINAPI* GetThreadContextFn)(HANDLE thread, CONTEXT* context);

struct ContextProbeJob;

struct ContextProbe {
    HANDLE worker;          // null until the first question, or after one was left behind
    ContextProbeJob* job;   // the helper's own record (it frees the record when it was left behind)
    GetThreadContextFn get; // GetThreadContext; tests put a function that never returns for a thread
    DWORD timeout_ms;
};

void context_probe_init(ContextProbe* probe);
// True when the thread answered within the bound (its registers are then fetched as usual).
bool context_probe_thread_answers(ContextProbe* probe, HANDLE thread);
// Ends the helper; one that is stuck is left to end by itself.
void context_probe_release(ContextProbe* probe);
