#pragma once
// What the call-stack tests read back from a stop: the latest snapshot, and a parameter's value in
// one comparable form as the snapshot records it and as the evaluator gives it at a frame.
#include <string>

#include "callstack_snapshot_reader.h"
#include "engine_test_support.h"

struct ThreadRecord;

// The latest call-stack snapshot, read back from the engine's buffer with the posted length.
bool latest_snapshot(const DebugRun& run, Snapshot* out);
// What evaluating `text` at frame `index` of the stop gives: "error <text>", "bits <hex>" for a
// scalar or pointer, "object" else.
std::string evaluated(DebugRun& run, ThreadRecord* thread, u32 index, const std::string& text);
// The same form from a parameter's value record in the snapshot.
std::string recorded(const SnapshotParameter& p);
