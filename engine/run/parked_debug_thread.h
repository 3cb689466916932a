#pragma once
// A debug thread made ahead of the next launch or attach. Under Wine a new thread runs its first line
// 4-6 ms after CreateThread, and a start waits for its debug thread before it can make the process; a
// thread made while nothing is being started costs no start anything.
#include <windows.h>

#include "engine/run/debug_thread.h"

// Makes a thread that waits for the next start, unless one waits already; false when none could be
// made. *out_thread_id (when given) is the waiting thread's id.
bool parked_debug_thread_make(u32* out_thread_id);
// Hands the start to the waiting thread, which runs it as the run's debug thread; its handle (the
// caller's from then on), or null when no thread waits.
HANDLE parked_debug_thread_take(ThreadStartParams* params);
