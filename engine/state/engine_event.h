#pragma once
// One record of the event ring: what the debug thread reports to the UI thread.
#include "foundation/types.h"
#include "symbols/symbol_tables.h"

enum EngineEventKind : u32 {
    kEventNone = 0,
    kEventStopped = 1,
    kEventSnapshotReady = 2,
    kEventWatchEvaluated = 3,
    kEventException = 4,
    kEventOutputText = 5,
    kEventBreakpointHit = 6,
    kEventProcessorBreakpointHit = 7,
    kEventPendingBreakpointBound = 8,
    kEventBreakpointUnbound = 9,
    kEventModuleLoaded = 10,
    kEventModuleUnloaded = 11,
    kEventThreadExited = 12,
    kEventRunDetached = 13,
    kEventProcessExited = 14,
};

enum StopReason : u32 {
    kStopStepOver = 0,
    kStopStepInto = 1,
    kStopStepOut = 2,
    kStopProgramBreakpoint = 3,
    kStopBreakIn = 4,
    kStopRunToReached = 5,
    kStopThreadStateApplied = 6,
    kStopFrameSelected = 7,
};

enum SnapshotKind : u64 {
    kSnapshotThreadList = 1,
    kSnapshotCallStack = 2,
};

// The first byte of each frame record of the call-stack snapshot.
enum CallStackRecordKind : u8 {
    kFrameRecordFrame = 0,         // a frame; its function name is its procedure's (empty without one)
    kFrameRecordCollapsed = 1,     // the placeholder of a folded recursion: only the hidden count follows
    kFrameRecordNearestSymbol = 2, // a frame in no procedure: laid out as kFrameRecordFrame, its function
                                   // name the address's text ("kernel32!BaseThreadInitThunk+0x14")
};

// The module-loaded event keeps these in place of the source location.
struct ModuleLoadedInfo {
    const char* pdb_path;
    u32 pdb_status;
    u64 image_base;
    u64 image_end;
};

struct EngineEvent {
    u32 kind;
    u64 argument;
    u64 address;
    union {
        SourceLocation location;
        ModuleLoadedInfo module;
    };
    u64 second_argument;
    u64 extra[2];
};
static_assert(sizeof(SourceLocation) == 32, "a source location is 32 bytes");
static_assert(sizeof(ModuleLoadedInfo) == 32, "module info fits in place of the location");
static_assert(sizeof(EngineEvent) == 80, "the event ring holds 1638 records");
