#pragma once
// Stand-in until the breakpoint binding lands from the session branch (same names and signatures).
#include "foundation/types.h"

struct AppState;
struct BreakpointArray;
struct BreakpointLocation;
struct SourceLocation;

void BreakpointRebindAll(AppState* app);
void BreakpointOnResolved(AppState* app, BreakpointLocation* location, u64 address, const SourceLocation* source,
                          u32 overload_key);
void BreakpointOnUnbound(AppState* app, BreakpointLocation* location);
void BreakpointArrayResetResolution(BreakpointArray* array);
