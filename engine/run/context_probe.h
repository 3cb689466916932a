#pragma once
// Fetches a thread's registers on a helper thread with a time bound: a thread that cannot answer
// (on Wine, one caught inside its own exception dispatch) makes GetThreadContext wait forever, and
// the debug thread must never wait with it. The helper's answer is the context the stop uses, so a
// thread's registers cost one fetch. A helper that does not come back is left behind and a new one
// takes the next question.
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

enum ContextProbeAnswer : u32 {
    kProbeFetched = 0, // the registers are in the caller's context
    kProbeRefused = 1, // the thread answered but the system refused the context
    kProbeSilent = 2,  // no answer within the bound: the caller's context is untouched
};

void context_probe_init(ContextProbe* probe);
// Fetches the thread's registers into `context`, which the caller prepared (flags and, for extended
// state, the header InitializeContext writes); `span` is the bytes from `context` on that the
// context occupies. The helper works on its own copy, so one left behind never writes the caller's
// memory. A non-zero `thread_id` lets the helper keep its duplicate of `thread` for the next question
// with the same handle and id (the kept handle holds the id: no other thread can take it meanwhile).
// Returns whether the registers came.
ContextProbeAnswer context_probe_fetch(ContextProbe* probe, HANDLE thread, u32 thread_id, CONTEXT* context,
                                       u32 span);
// Ends the helper; one that is stuck is left to end by itself.
void context_probe_release(ContextProbe* probe);
