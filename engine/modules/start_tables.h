#pragma once
// What a launched program's first stop reads of the images its first thread runs through, read while the
// program runs on from its loader's breakpoint instead of while the stop is being made.
#include "engine/state/engine_state.h"

// Copies the function tables of the program, ntdll and kernel32 (every thread starts in those two), and reads
// the two libraries' exports, which name their frames. Each is read once per module: a later use finds it made.
void engine_read_start_tables(EngineState* state);
