// Stand-ins until the session branch's breakpoint binding and session files are merged.
#include "session/app_state.h"
#include "session/breakpoint_operations.h"
#include "session/session_file.h"

void BreakpointRebindAll(AppState*) {}
void BreakpointOnResolved(AppState*, BreakpointLocation*, u64, const SourceLocation*, u32) {}
void BreakpointOnUnbound(AppState*, BreakpointLocation*) {}
void BreakpointArrayResetResolution(BreakpointArray*) {}
bool SessionLoad(AppState*, const char*) { return false; }
bool SessionPromptSaveChanges(AppState*) { return true; }
