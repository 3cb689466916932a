// The stops of the target as the session records them: where it stopped (marks, source window,
// disassembly), why (the stop reason), and the breakpoint or exception behind it.
#include <stdlib.h>
#include <string.h>

#include "engine/interface/run_interface.h"
#include "engine/state/engine_event.h"
#include "foundation/result_codes.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_exception_text.h"
#include "session/controller/event_drain.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"
#include "symbols/symbol_tables.h"

static bool HasSourceFile(const SourceLocation* location) {
    return location && location->file_path && location->file_path[0];
}

// The checksum the symbol file gives for the file, compared with the file on disk at its next draw.
static void StoreChecksum(SourceFile* file, const SourceLocation* location) {
    u32 length = location->checksum ? location->checksum_size : 0;
    if (length > kSourceChecksumMax) length = kSourceChecksumMax;
    file->checksum_kind = location->checksum_kind;
    file->checksum_length = static_cast<u8>(length);
    if (length) memcpy(file->checksum, location->checksum, length);
    file->recheck = 1;
}

// Opens the location's source file at its line and brings its window forward: with the focus, or
// only its tab when the focus must stay where it is. Null when there is no file or it cannot be opened.
static SourceFile* ShowStopSource(AppState* app, const SourceLocation* location, u16 reason, bool tab_only) {
    if (!HasSourceFile(location)) return nullptr;
    SourceFile* file =
        app->hooks->open_source_file_at_line(app, location->file_path, static_cast<i32>(location->line), reason);
    if (!file) return nullptr;
    StoreChecksum(file, location);
    if (tab_only) {
        file->requests[kSourceRequestSelectTab] = 1;
    } else {
        file->requests[kSourceRequestFocus] = 1;
    }
    return file;
}

// A stop's source window takes the focus unless the user works in the disassembly window.
static bool StopSourceTabOnly(const AppState* app) { return app->focused_window == kFocusedDisassembly; }

static void ShowDisassembly(AppState* app, bool focus) {
    app->disassembly.ShowWnd = 1;
    if (focus) app->disassembly.requests.request[kTextRequestFocus] = 1;
}

static void SetMark(LocationMark* mark, u32 file_hash, u32 line, u64 address) {
    mark->file_hash = file_hash;
    mark->line = line;
    mark->address = address;
}

static u16 ShownReasonOfStop(u32 stop_kind) {
    switch (stop_kind) {
    case kStopStepOver: return kShownStepOver;
    case kStopStepInto: return kShownStepInto;
    case kStopStepOut: return kShownStepOut;
    case kStopProgramBreakpoint: return kShownProgramBreakpoint;
    case kStopBreakIn: return kShownBreakIn;
    case kStopRunToReached: return kShownBreakpointHitOrRunTo;
    default: return kShownThreadChanged;
    }
}

static void OnFrameSelected(AppState* app, u64 address, const SourceLocation* location, u32 frame_index) {
    app->selected_frame = frame_index;
    // The source first: its event leaves before the disassembly is made.
    SourceFile* file = ShowStopSource(app, location, kShownFrameSelected, true);
    app->hooks->update_function_disassembly(app, address);
    DisassemblySelectAddress(&app->disassembly, address);
    if (file) {
        SetMark(&app->selected_frame_mark, file->path_hash, location->line, address);
    } else {
        SetMark(&app->selected_frame_mark, 0, 0, address);
        ShowDisassembly(app, false);
    }
    // A frame selection moves neither the stop mark nor the reason.
    app->target_state = kTargetStopped;
    DebugRaiseMainWindow(app);
}

void DebugOnStopped(AppState* app, u32 stop_kind, u64 address, const SourceLocation* location, u32 frame_index) {
    if (stop_kind == kStopFrameSelected) {
        OnFrameSelected(app, address, location, frame_index);
        return;
    }
    // Every stop ends whatever step was under way: flags left over from a step that a breakpoint or a
    // break-in interrupted must not act on a later stop.
    u32 step_flags = app->step_flags;
    app->step_flags = 0;
    DebugClearActionNote(app);

    app->selected_frame = 0;
    LocationMarkClear(&app->selected_frame_mark);
    LocationMarkClear(&app->run_to_mark);
    // The source first: its event tells the pipe's clients of the stop, and the first disassembly in a
    // module (a walk of its code) must not hold it back.
    SourceFile* file = ShowStopSource(app, location, ShownReasonOfStop(stop_kind), StopSourceTabOnly(app));
    if (file) SetMark(&app->stop_mark, file->path_hash, location->line, address);
    app->hooks->update_function_disassembly(app, address);
    DisassemblySelectAddress(&app->disassembly, address);

    // Source Mode: a step into by line that began on a source line and stopped where there is no
    // source steps out again, without showing this stop.
    bool source_lock = app->settings && app->settings->SourceLock;
    bool began_on_source = (step_flags & kStepFlagIntoFromSourceLine) != 0;
    if (!file) {
        if (stop_kind == kStopStepInto && began_on_source && source_lock) {
            // The stop is not shown; its place is kept until the engine has taken the step out
            // (DebugAutoStepOut), which waits for the engine to enter the stop.
            SetMark(&app->stop_mark, 0, 0, address);
            app->step_flags |= kStepFlagAutoStepOut;
            app->last_hit_breakpoint_id = 0;
            app->stop_work_due |= kStopWorkAutoStepOut;
        } else {
            SetMark(&app->stop_mark, 0, 0, address);
            ShowDisassembly(app, true);
        }
    }

    u32 reason = app->reason;
    switch (stop_kind) {
    case kStopStepOver: reason = kStopReasonStepOver; break;
    case kStopStepInto: reason = kStopReasonStepInto; break;
    case kStopStepOut:
        reason = (step_flags & kStepFlagAutoStepOut) ? kStopReasonAutoStepOut : kStopReasonStepOut;
        break;
    case kStopProgramBreakpoint: reason = kStopReasonProgramBreakpoint; break;
    case kStopBreakIn:
        // A break the menu or Ctrl+Shift+X asked for keeps its text; any other is the program's own.
        if (reason != kRunBreakMenu && reason != kRunBreakKey) reason = kStopReasonProgramBreakpoint;
        break;
    case kStopRunToReached: reason = kStopReasonStartBreakpoint; break;
    default: break;  // a thread change keeps the reason
    }
    app->target_state = kTargetStopped;
    app->reason = reason;
    DebugRaiseMainWindow(app);
}

void DebugAutoStepOut(AppState* app) {
    if (!(app->step_flags & kStepFlagAutoStepOut) || !app->engine) return;
    u32 result = engine_step_out(app->engine);
    if (result == 0) {
        LocationMarkClear(&app->stop_mark);
        LocationMarkClear(&app->exception_mark);
        LocationMarkClear(&app->selected_frame_mark);
        return;
    }
    // The stop shows as what it is, the end of a step into in code without source; no later stop may
    // take it for the automatic step out's.
    app->step_flags &= ~static_cast<u32>(kStepFlagAutoStepOut);
    ShowDisassembly(app, true);
    DebugReportRefusal(app, "Automatic step-out (Source Mode)",
                       result == kResultOtherFailure ? "no return address to step out to (37)" : DebugRefusalText(result));
}

// The first bound record whose engine handle is the given one.
static Breakpoint* BoundBreakpointWithHandle(AppState* app, const void* handle) {
    if (!handle) return nullptr;
    for (i32 i = 0; i < app->breakpoints.count; i++) {
        Breakpoint* breakpoint = &app->breakpoints.data[i];
        if (breakpoint->resolution == kResolutionBound && breakpoint->engine_location == handle) return breakpoint;
    }
    return nullptr;
}

static void CopyMessage(Breakpoint* breakpoint, const char* text) {
    breakpoint->message[0] = 0;
    if (!text) return;
    strncpy(breakpoint->message, text, kBreakpointMessageSize - 1);
    breakpoint->message[kBreakpointMessageSize - 1] = 0;
}

// A breakpoint stopped the target: code breakpoints flash their markers, processor ones do not.
static void OnBreakpointStop(AppState* app, Breakpoint* breakpoint, u64 address, const SourceLocation* source,
                             const char* condition_error, bool flash, u32 reason) {
    // A step that a breakpoint interrupts is over.
    app->step_flags = 0;
    DebugClearActionNote(app);
    LocationMarkClear(&app->selected_frame_mark);
    LocationMarkClear(&app->run_to_mark);
    SourceFile* file = ShowStopSource(app, source, kShownBreakpointHitOrRunTo, StopSourceTabOnly(app));
    if (file) {
        SetMark(&app->stop_mark, file->path_hash, source->line, address);
        if (flash && breakpoint) {
            TextViewFlashBreakpoint(&file->view, breakpoint->id);
            TextViewFlashBreakpoint(&app->disassembly.view, breakpoint->id);
        }
    } else {
        SetMark(&app->stop_mark, 0, 0, address);
        ShowDisassembly(app, true);
        if (flash && breakpoint) TextViewFlashBreakpoint(&app->disassembly.view, breakpoint->id);
    }
    app->selected_frame = 0;
    app->target_state = kTargetStopped;
    app->reason = reason;
    app->hooks->update_function_disassembly(app, address);
    DisassemblySelectAddress(&app->disassembly, address);
    app->last_hit_breakpoint_id = breakpoint ? breakpoint->id : 0;
    if (breakpoint) {
        CopyMessage(breakpoint, condition_error);
        SessionSendEventU32(app, kSessionEventBreakpointHit, breakpoint->id);
    }
    DebugRaiseMainWindow(app);
}

void DebugOnHaltedAtLocation(AppState* app, BreakpointLocation* location, u64 address, const SourceLocation* source,
                             const char* condition_error) {
    Breakpoint* breakpoint = BoundBreakpointWithHandle(app, location);
    OnBreakpointStop(app, breakpoint, address, source, condition_error, true, kStopReasonBreakpoint);
}

void DebugOnProcessorBreakpointHit(AppState* app, HardwareSlot* slot, u64 address, const SourceLocation* source,
                                   const char* condition_error) {
    Breakpoint* breakpoint = BoundBreakpointWithHandle(app, slot);
    // The condition's error text is kept as for a code breakpoint, so the Breakpoints window can show
    // why the condition did not evaluate.
    OnBreakpointStop(app, breakpoint, address, source, condition_error, false, kStopReasonProcessorBreakpoint);
}

// Where an exception stopped the target, shown at once as every other stop is: in its own source file
// (event 200, reason 7), else in the disassembly with the focus. Left to a later frame, a client that
// continued at once never heard of the stop, and a minimised window that draws no frames never showed it.
static void ShowException(AppState* app, u64 address, const SourceLocation* source) {
    app->exception_show_state = kExceptionShowShown;
    app->selected_frame = 0;
    LocationMarkClear(&app->selected_frame_mark);
    // The source first: its event tells the pipe's clients of the stop.
    SourceFile* file = ShowStopSource(app, source, kShownException, StopSourceTabOnly(app));
    app->hooks->update_function_disassembly(app, address);
    DisassemblySelectAddress(&app->disassembly, address);
    u32 file_hash = file ? file->path_hash : 0;
    u32 line = file ? source->line : 0;
    if (!file) ShowDisassembly(app, true);
    SetMark(&app->stop_mark, file_hash, line, address);
    SetMark(&app->exception_mark, file_hash, line, address);
}

void DebugOnException(AppState* app, u32 code, u64 address, const SourceLocation* source, u8 first_chance,
                      u8 continuable, u64 parameter0, u64 parameter1) {
    ExceptionInfo* exception = &app->exception;
    {
        TicketLockGuard guard(&exception->lock);
        app->exception_show_state = kExceptionShowPending;
        LocationMarkClear(&app->run_to_mark);
        exception->code = code;
        exception->address = address;
        // An exception without a source file keeps the last one's path.
        if (HasSourceFile(source)) {
            char* copy = SessionCopyString(source->file_path);
            if (copy) {
                free(exception->source_path);
                exception->source_path = copy;
            }
        }
        exception->line = source ? source->line : 0;
        exception->first_chance = first_chance;
        exception->continuable = continuable;
        exception->access_kind = parameter0;
        exception->accessed_address = parameter1;
        DebugFormatExceptionMessage(exception->message, kExceptionMessageSize, code, address, first_chance, parameter0,
                                    parameter1);
    }
    SessionOutputPrintf(app, 1, "%s\n", exception->message);
    // A step that an exception interrupts is over.
    app->step_flags = 0;
    DebugClearActionNote(app);
    ShowException(app, address, source);
    app->target_state = kTargetStopped;
    app->reason = kStopReasonException;
    DebugRaiseMainWindow(app);
}
