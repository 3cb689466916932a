// Changing and deleting the session's breakpoints: the enabled flag, the update family of the
// breakpoint dialogs, loading a record into those dialogs.
#include <stdlib.h>
#include <string.h>

#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/model/session_text.h"

// A copy of the text, or none for null and the empty text.
static char* CopyUnlessEmpty(const char* text) { return text && text[0] ? SessionCopyString(text) : nullptr; }

void BreakpointSetEnabled(AppState* app, Breakpoint* breakpoint, u8 enabled) {
    enabled = enabled ? 1 : 0;
    if (breakpoint->enabled == enabled) return;
    breakpoint->enabled = enabled;
    // The flag is part of the session file.
    app->modified = 1;
    SessionSendEventU32(app, kSessionEventBreakpointChanged, breakpoint->id);
}

void BreakpointToggleEnabled(AppState* app, u32 id) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint) return;
    if (breakpoint->enabled) {
        BreakpointSetEnabled(app, breakpoint, 0);
        BreakpointUninstall(app, breakpoint);
    } else {
        BreakpointSetEnabled(app, breakpoint, 1);
        BreakpointBind(app, id, nullptr, 0);
    }
}

void BreakpointToggleAtLine(AppState* app, SourceFile* file, u32 line) {
    if (!file) return;
    Breakpoint* breakpoint = BreakpointFindAtLine(app, file->path_hash, line);
    if (breakpoint) BreakpointToggleEnabled(app, breakpoint->id);
}

// Replaces an updated record's condition and clears the condition's results.
static void BeginUpdate(Breakpoint* breakpoint, const char* condition) {
    char* copy = CopyUnlessEmpty(condition);
    free(breakpoint->condition);
    breakpoint->condition = copy;
    breakpoint->condition_result = 0;
    breakpoint->message[0] = 0;
}

// Announces the update and applies it: without a target the flag the kind asks for, with one a new
// binding. Either way the session differs from its file now.
static void FinishUpdate(AppState* app, Breakpoint* breakpoint, u8 enabled_without_target) {
    u32 id = breakpoint->id;
    SessionSendEventU32(app, kSessionEventBreakpointChanged, id);
    app->modified = 1;
    if (!SessionHasTarget(app)) {
        breakpoint->enabled = enabled_without_target;
        return;
    }
    if (breakpoint->enabled) BreakpointUninstall(app, breakpoint);
    breakpoint->enabled = 1;
    BreakpointBind(app, id, nullptr, 0);
}

void BreakpointUpdateFunction(AppState* app, u32 id, const char* name, u32 overload_id, const char* condition) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint || breakpoint->kind != kBreakpointFunction) return;
    char* name_copy = CopyUnlessEmpty(name);  // name may be the record's own
    BeginUpdate(breakpoint, condition);
    free(breakpoint->function.name);
    breakpoint->function.name = name_copy;
    breakpoint->function.overload_id = overload_id;
    FinishUpdate(app, breakpoint, 1);
}

void BreakpointUpdateSourceLine(AppState* app, u32 id, u32 line, const char* condition) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint || breakpoint->kind != kBreakpointSourceLine) return;
    BeginUpdate(breakpoint, condition);
    breakpoint->source_line.line = line;
    FinishUpdate(app, breakpoint, 1);
}

void BreakpointUpdateAddress(AppState* app, u32 id, u64 address, const char* condition) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint || breakpoint->kind != kBreakpointAddress) return;
    BeginUpdate(breakpoint, condition);
    breakpoint->address.address = address;
    FinishUpdate(app, breakpoint, 1);
}

void BreakpointUpdateProcessor(AppState* app, u32 id, const char* address_expression, u32 size, u32 access_kind,
                               const char* condition) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint || breakpoint->kind != kBreakpointProcessor) return;
    char* expression_copy = CopyUnlessEmpty(address_expression);  // may be the record's own
    BeginUpdate(breakpoint, condition);
    free(breakpoint->processor.address_expression);
    breakpoint->processor.address_expression = expression_copy;
    breakpoint->processor.size = size;
    breakpoint->processor.access_kind = access_kind;
    // Without a run it waits disabled: a processor breakpoint is armed by hand in the run it is for.
    FinishUpdate(app, breakpoint, 0);
}

// Copies a record's text into a dialog buffer; none loads as the empty text.
static void LoadText(char* buffer, u64 size, const char* text) {
    SessionCopyTextCut(buffer, size, text, text ? strlen(text) : 0);
}

void BreakpointDialogLoad(AppState* app, u32 id) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint) return;
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    LoadText(dialog->condition, sizeof(dialog->condition), breakpoint->condition);
    switch (breakpoint->kind) {
    case kBreakpointFunction:
        LoadText(dialog->function, sizeof(dialog->function), breakpoint->function.name);
        break;
    case kBreakpointSourceLine:
        dialog->line = static_cast<i32>(breakpoint->resolved_path ? breakpoint->resolved_line
                                                                  : breakpoint->source_line.line);
        break;
    case kBreakpointAddress:
        dialog->address = breakpoint->address.address;
        break;
    case kBreakpointProcessor:
        LoadText(dialog->expression, sizeof(dialog->expression), breakpoint->processor.address_expression);
        dialog->size = breakpoint->processor.size;
        dialog->access = breakpoint->processor.access_kind;
        break;
    default:
        break;
    }
    dialog->refusal = nullptr;
    app->edited_breakpoint_id = id;
}

void BreakpointDialogPrepareNew(AppState* app, u32 kind) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    app->edited_breakpoint_id = 0;
    dialog->refusal = nullptr;
    dialog->show_overloads = 0;
    dialog->condition[0] = 0;
    switch (kind) {
    case kBreakpointFunction: dialog->function[0] = 0; break;
    case kBreakpointAddress: dialog->address = 0; break;
    case kBreakpointProcessor:
        dialog->expression[0] = 0;
        dialog->access = kAccessWrite;
        // The dialog state starts zeroed, and a size of 0 would make the first OK refuse.
        if (!BreakpointProcessorSizeValid(dialog->size)) dialog->size = kBreakpointDialogDefaultSize;
        break;
    default: break;
    }
}

void BreakpointDelete(AppState* app, u32 id) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint) return;
    BreakpointUninstall(app, breakpoint);
    BreakpointArrayRemove(app, id, 1);
    if (app->last_hit_breakpoint_id == id) app->last_hit_breakpoint_id = 0;
    // The edited id stays: a dialog still open on the deleted record finds none and changes nothing,
    // where clearing it would turn its OK into the creation of a new record.
    app->modified = 1;
}
