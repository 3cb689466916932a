/*
 * Computes, without drawing anything, the label, shortcut text and shown, enabled and checked
 * flags of each Control, Source File and Session menu item and each toolbar button. The results
 * come from the target state passed in plus a few AppState fields: attached, the disassembly's
 * last focus, the current source file, the session path and the settings. Each function writes
 * every slot of its output table, so a caller need not clear it first. The Session menu hands each
 * entry to MenuItemFromState, which draws it and reports the click.
 */
#include "ui/menus/menu_items.h"

#include "session/model/app_state.h"
#include "session/settings/settings.h"

// Each bool becomes 1 or 0 in the u8 fields, and checked defaults to false for the items that have
// no check mark.
static MenuItemState Item(const char* label, const char* shortcut, bool shown, bool enabled, bool checked = false) {
    return MenuItemState{label, shortcut, static_cast<u8>(shown), static_cast<u8>(enabled), static_cast<u8>(checked)};
}

// A start needs a current configuration with a command.
static bool CanStart(const AppState* app, u32 target_state) {
    // A null configuration or a null or empty command refuses the start just as a live target
    // does.
    const SessionConfig* config = SessionConfigCurrent(app);
    return target_state == kTargetNone && config && config->command && config->command[0];
}

void ControlMenuItems(const AppState* app, u32 target_state, MenuItemState out[kControlItemCount]) {
    bool none = target_state == kTargetNone;
    bool stopped = target_state == kTargetStopped;
    bool running = target_state == kTargetRunning;
    // Launched means a target exists that was not attached. Together with none and attached, this
    // picks exactly one of the three Stop rows to show in each state.
    bool launched = !none && !app->attached;
    // Disassembly stepping: the steps of a stopped target act on instructions.
    bool by_instruction = stopped && app->disassembly.last_focused;
    // Line steps stay enabled without a target, while the instruction steps need a stopped target.
    // For example, with a stopped target and the disassembly focused last, Step Over (Line) is
    // disabled and carries no shortcut, and Step Over (Instruction) is enabled and shows "F10".
    bool line_steps = none || (stopped && !by_instruction);
    // Start and Continue share F5, and exactly one of them is shown: Start without a target,
    // Continue with one, enabled only while stopped.
    out[kControlStart] = Item(KSTR_GLYPH_START "Start Debugging", "F5", none, CanStart(app, target_state));
    out[kControlContinue] = Item(KSTR_GLYPH_START "Continue", "F5", !none, stopped);
    // Without a target the plain Stop row is shown but greyed, so the menu keeps a Stop entry in
    // every state.
    out[kControlStop] = Item(KSTR_GLYPH_STOP "Stop Debugging", "Shift+F5", none, false);
    out[kControlStopTerminate] = Item(KSTR_GLYPH_STOP "Stop Debugging (Terminate)", "Shift+F5", launched, true);
    out[kControlStopDetach] = Item(KSTR_GLYPH_STOP "Stop Debugging (Detach)", "Shift+F5", !none && app->attached, true);
    // Restart is listed always but works only on a launched target, never on an attached one.
    out[kControlRestart] = Item(KSTR_GLYPH_RESTART "Restart", "Ctrl+Shift+F5", true, launched);
    out[kControlBreak] = Item(KSTR_GLYPH_BREAK "Break", "Ctrl+Shift+X", true, running);
    out[kControlStepOverLine] =
        Item(KSTR_GLYPH_STEP_OVER "Step Over (Line)", by_instruction ? nullptr : "F10", true, line_steps);
    out[kControlStepOverInstruction] =
        Item(KSTR_GLYPH_INSTRUCTION "Step Over (Instruction)", by_instruction ? "F10" : nullptr, true, stopped);
    out[kControlStepIntoLine] =
        Item(KSTR_GLYPH_STEP_INTO "Step Into (Line)", by_instruction ? nullptr : "F11", true, line_steps);
    out[kControlStepIntoInstruction] =
        Item(KSTR_GLYPH_INSTRUCTION "Step Into (Instruction)", by_instruction ? "F11" : nullptr, true, stopped);
    out[kControlStepOut] = Item(KSTR_GLYPH_STEP_OUT "Step Out", "Shift+F11", true, stopped);
    // A null settings pointer leaves Source Mode unchecked instead of failing.
    bool source_mode = app->settings && app->settings->SourceLock;
    out[kControlSourceMode] = Item("Source Mode", nullptr, true, true, source_mode);
}

void SourceFileMenuItems(const AppState* app, u32 target_state, MenuItemState out[kSourceItemCount]) {
    // Find is enabled with a source file or a focused disassembly, but Find Next and Find Prev
    // need a source file.
    bool file = app->source_files.current != nullptr;
    bool disassembly = app->disassembly.last_focused != 0;
    out[kSourceOpen] = Item("Open...", "Ctrl-O", true, true);
    out[kSourceReload] = Item("Reload", nullptr, true, file);
    out[kSourceFind] = Item("Find", "Ctrl+F", true, file || disassembly);
    out[kSourceFindNext] = Item("Find Next", "F3", true, file);
    out[kSourceFindPrev] = Item("Find Prev", "Shift+F3", true, file);
    // Goto Address and Goto Line share Ctrl+G, and the disassembly's last focus decides which one
    // is shown. Of the three target states, only a stopped target enables Goto Address.
    out[kSourceGotoAddress] = Item("Goto Address", "Ctrl+G", disassembly, target_state == kTargetStopped);
    out[kSourceGotoLine] = Item("Goto Line", "Ctrl+G", !disassembly, file);
}

void SessionMenuItems(const AppState* app, u32 target_state, MenuItemState out[kSessionItemCount]) {
    bool none = target_state == kTargetNone;
    bool launched = !none && !app->attached;
    const Settings* settings = app->settings;
    out[kSessionNew] = Item("New", nullptr, true, true);
    out[kSessionOpen] = Item("Open...", "Ctrl+Shift+O", true, true);
    // The label tells an unnamed session (empty path, so the save dialog follows) from a named
    // one.
    out[kSessionSave] = Item(app->session_path[0] ? "Save" : "Save...", "Ctrl+S", true, true);
    out[kSessionSaveAs] = Item("Save As...", nullptr, true, true);
    // The two check marks mirror the settings flags, and both are unchecked when settings is null.
    out[kSessionAutoSave] = Item("Auto Save", nullptr, true, true, settings && settings->AutoSaveEnabled);
    out[kSessionOpenLast] =
        Item("Open Last Session on Startup", nullptr, true, true, settings && settings->OpenLastSessionOnStartup);
    out[kSessionAttach] = Item("Attach to Process...", "Shift+F6", true, none);
    // Reattach needs no target and a remembered process name.
    out[kSessionReattach] = Item("Reattach to Process", "Ctrl+Shift+F6", true, none && app->last_attached_name[0]);
    out[kSessionDetach] = Item("Detach", "Shift+F6", true, !none);
    out[kSessionTerminate] = Item("Terminate", nullptr, true, !none);
    // Unlike the Control menu, this Start row is always shown and only its enabled flag follows
    // CanStart.
    out[kSessionStart] = Item(KSTR_GLYPH_START "Start Debugging", "F5", true, CanStart(app, target_state));
    // The same three Stop rows as the Control menu, here ordered Detach before Terminate.
    out[kSessionStop] = Item(KSTR_GLYPH_STOP "Stop Debugging", "Shift+F5", none, false);
    out[kSessionStopDetach] = Item(KSTR_GLYPH_STOP "Stop Debugging (Detach)", "Shift+F5", !none && app->attached, true);
    out[kSessionStopTerminate] = Item(KSTR_GLYPH_STOP "Stop Debugging (Terminate)", "Shift+F5", launched, true);
    out[kSessionRestart] = Item(KSTR_GLYPH_RESTART "Restart", "Ctrl+Shift+F5", true, launched);
    out[kSessionExit] = Item("Exit", nullptr, true, true);
}

void ToolbarButtons(const AppState* app, u32 target_state, MenuItemState out[kToolbarButtonCount]) {
    bool none = target_state == kTargetNone;
    bool stopped = target_state == kTargetStopped;
    bool running = target_state == kTargetRunning;
    // One button serves both actions: it is enabled to continue a stopped target or to start when
    // a start is possible.
    out[kToolbarStartContinue] = Item(KSTR_GLYPH_START, nullptr, true, stopped || CanStart(app, target_state));
    out[kToolbarBreak] = Item(KSTR_GLYPH_BREAK, nullptr, true, running);
    out[kToolbarStop] = Item(KSTR_GLYPH_STOP, nullptr, true, !none);
    out[kToolbarRestart] = Item(KSTR_GLYPH_RESTART, nullptr, true, !none && !app->attached);
    // Step Into and Step Over stay enabled without a target as well as while stopped, and only a
    // running target disables them.
    out[kToolbarStepInto] = Item(KSTR_GLYPH_STEP_INTO, nullptr, true, !running);
    out[kToolbarStepOver] = Item(KSTR_GLYPH_STEP_OVER, nullptr, true, !running);
    out[kToolbarStepOut] = Item(KSTR_GLYPH_STEP_OUT, nullptr, true, stopped);
}
