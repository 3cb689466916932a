#pragma once
// The value-record stream of one watch result in target memory (kind 7), for the watch windows.
#include "foundation/types.h"

struct EngineState;
struct WatchExpression;
struct WatchResult;

// Serializes the result into output and returns the bytes written (a cut stream is a prefix).
// UI thread, while the target is stopped.
u64 vrec_emit_watch_item(EngineState* state, WatchExpression* watch, const WatchResult* result, u8* output,
                         u64 capacity);
