#pragma once
// The debug thread of one run: start-up, the debug-event loop and the stopped state.
#include <windows.h>

#include "engine/interface/run_interface.h"
#include "engine/state/engine_state.h"

// What the debug thread starts with; one heap block (the launch's texts copied into it), freed by the
// debug thread once the process is made.
struct ThreadStartParams {
    u32 process_id;       // the process to attach to when launch is null
    LaunchParams* launch; // null: attach
    EngineState* state;   // cleared by the caller, its start pending; built by the debug thread
    u8 made_ahead;        // the debug thread was made before the start (engine_prepare_next_start)
};

constexpr u32 kDbgContinue = 0x10002;            // DBG_CONTINUE
constexpr u32 kDbgExceptionNotHandled = 0x80010001;
constexpr DWORD kFirstEventTimeoutMs = 10000;
// How long a program whose process has ended may stay silent before its end is told without its
// exit event (under Wine a program killed by SIGKILL can leave none).
constexpr u32 kProcessGoneSilenceMs = 500;
// The longest debug-output text taken from the target (4 MiB); a longer one is cut there, and a
// line after it says how much was shown.
constexpr u64 kMaxDebugTextBytes = 4ull * 1024 * 1024;
// How far past the cap a cut text is followed to its end to count it (64 MiB).
constexpr u64 kDebugTextCountLimit = 64ull * 1024 * 1024;

DWORD WINAPI dbg_thread_proc(void* params);
// A new run's record (its own allocation), cleared and not yet built (quick: the caller sets the
// start's handshake on it); null when memory is refused. engine_create is this and engine_build.
EngineState* engine_record_cleared();
// Builds a cleared record's rings and pools (the slow part, on the debug thread); false when out of
// memory, the record then released.
bool engine_build(EngineState* state);
// 0, or 5, 7, 12, 4, the system's error of a refused CreateProcess then in *out_error; *out_by_maker says
// whether the process maker made it (or refused it).
u32 dbg_launch_process(LaunchParams* params, u32* out_process_id, DWORD* out_error, bool* out_by_maker);
// A UTF-16 environment block in the scratch arena (a scope must be open), or null: inherit unchanged.
wchar_t* dbg_build_environment(const EnvironmentPair* pairs, u32 count, u8 inherit);
