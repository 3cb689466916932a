#pragma once
// The user's breakpoints: records that outlive every debugging run, each with its kind's data and
// the part that follows the binding in the current run.
#include "foundation/types.h"

struct AppState;
struct BreakpointLocation;
struct HardwareSlot;

enum BreakpointKind : u32 {
    kBreakpointFunction = 0,
    kBreakpointSourceLine = 1,
    kBreakpointAddress = 2,
    kBreakpointProcessor = 3,
};

enum BreakpointResolution : u32 {
    kResolutionNotBound = 0,
    kResolutionBound = 1,
    kResolutionPending = 2,           // the engine keeps it until a module that has it loads
    kResolutionFailed = 3,
    kResolutionExpressionFailed = 4,  // a processor breakpoint's address expression did not evaluate
};

// The engine's access kinds of a processor breakpoint.
enum ProcessorAccessKind : u32 {
    kAccessWrite = 0,
    kAccessReadWrite = 1,
    kAccessExecute = 2,
};

constexpr u32 kBreakpointMessageSize = 256;
constexpr i32 kBreakpointGrowStep = 256;
constexpr u32 kMaxEnabledProcessorBreakpoints = 4;  // the engine has four slots
constexpr i32 kMaxFunctionOverloads = 64;           // expanded for one function name

struct BreakpointFunctionData {
    char* name;
    u32 overload_id;  // the overload key (argument-list type index) of one procedure; 0 = every overload
};

struct BreakpointSourceLineData {
    char* path;       // heap copy
    u32 path_hash;    // FNV-1a path hash (folded)
    char* name_part;  // points at the path's last '\', or null
    u32 line;         // 1-based
};

struct BreakpointAddressData {
    u64 address;
};

struct BreakpointProcessorData {
    char* address_expression;
    u32 size;         // 1, 2, 4 or 8 bytes
    u32 access_kind;  // ProcessorAccessKind
};

struct Breakpoint {
    u32 id;    // from the id counter; never 0
    u32 kind;  // BreakpointKind; selects the member of the union below
    union {
        BreakpointFunctionData function;
        BreakpointSourceLineData source_line;
        BreakpointAddressData address;
        BreakpointProcessorData processor;
    };
    char* condition;    // heap copy; null when none (an empty text is stored as null)
    u32 resolution;     // BreakpointResolution
    // The engine's handle, held while bound or pending: a location for kinds 0 to 2, a slot for kind 3.
    union {
        BreakpointLocation* engine_location;
        HardwareSlot* engine_slot;
    };
    u64 resolved_address;      // the bound code address; for kind 3 the evaluated data address
    char* resolved_path;       // heap copy of the bound location's source file; null when none
    u32 resolved_path_hash;
    char* resolved_name_part;  // points at the resolved path's last '\', or null
    u32 resolved_line;
    char* resolved_module;     // heap copy of the file name of the module the location is bound in; null when none
    u32 condition_result;      // the engine's code from setting the condition (0 accepted, 24 parse error, ...)
    char message[kBreakpointMessageSize];  // the condition error text of the last hit; empty when none
    u8 enabled;
    u8 selected;               // the Breakpoints window's selection
};

// The session's breakpoints in creation order. Starts at kBreakpointGrowStep records, doubles when
// full and never shrinks; records move when the array grows or an earlier one is removed, so other records refer
// to a breakpoint by its id (BreakpointFindById), never by its address.
struct BreakpointArray {
    Breakpoint* data;
    i32 count;
    i32 capacity;
};

// Appends a zeroed record with a new id and enabled 1, selected only when the array was empty.
// Null, with the array unchanged, when the heap refuses.
Breakpoint* BreakpointArrayAppend(BreakpointArray* array);
// Frees every heap member (kind strings, condition, resolved path and module) and clears the pointers.
void BreakpointRecordFree(Breakpoint* breakpoint);
// The record with that id, or null (also for id 0 and for a deleted record).
Breakpoint* BreakpointFindById(const BreakpointArray* array, u32 id);
// The first record holding that engine location or slot, or null (also for a null handle).
Breakpoint* BreakpointFindByEngineHandle(const BreakpointArray* array, const void* handle);

// The constructors append a record with a new id (resolution 0, enabled, no resolved part) and
// return it, or null when the heap refuses; the pointer lives until the array next changes. Texts
// are copied; an empty name, expression or condition is stored as none. Each sends event 602 (the
// source-line one only when asked).
Breakpoint* BreakpointNewFunction(AppState* app, const char* name, u32 overload_id, const char* condition);
Breakpoint* BreakpointNewSourceLine(AppState* app, const char* path, u32 line, const char* condition, u8 send_event);
Breakpoint* BreakpointNewAddress(AppState* app, u64 address, const char* condition);
Breakpoint* BreakpointNewProcessor(AppState* app, const char* address_expression, u32 size, u32 access_kind,
                                   const char* condition);
// Sets a source-line record's path (a copy), its folded path hash and its name part.
void BreakpointSetSourcePath(Breakpoint* breakpoint, const char* path);

// Removes the record with that id (event 604 when asked), frees it and closes the gap; the engine
// side is the caller's. An unknown id does nothing.
void BreakpointArrayRemove(AppState* app, u32 id, u8 send_event);
// Forgets the resolved part of one record: resolution 0, no handle, address, path, line, module,
// condition result and message cleared.
void BreakpointResetResolution(Breakpoint* breakpoint);
// After a run ends: every record loses its resolved part.
void BreakpointArrayResetResolution(BreakpointArray* array);
// With a target: releases the engine side and clears the resolved part. Without one: nothing.
void BreakpointUninstall(AppState* app, Breakpoint* breakpoint);
// Releases every record (and its engine side when a target exists), count 0, session modified,
// no last-hit breakpoint. Sends no event.
void BreakpointRemoveAll(AppState* app);
