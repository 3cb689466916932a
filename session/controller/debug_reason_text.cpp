/*
 * Gives the status texts for a running and a stopped target. A run reason indexes a fixed table of
 * texts. A stop reason is chosen by a switch. The text of the start's one-shot breakpoint also
 * depends on the run mode that began the run, so it can tell a finished run to cursor from a stop
 * at the entry point.
 */
#include "session/controller/debug_reason_text.h"

#include "session/controller/run_stop_reason.h"

// Indexed by the run reason; the texts are shown as they are, spelling included, because scripts
// and users match them.
static const char* const kRunReasonTexts[kRunReasonLast + 1] = {
    "",
    "Program is running to cursor because menu item was selected",
    "Program is running to cursor because Ctrl+F10 was hit",
    "Programm is running to cursor because the 'run-to-cursor' commmand was received",
    "",
    "Program is running to cursor because Ctrl+F10 was hit",
    "Program is running because Control|Start Debugging was clicked",
    "Program is running because Start Debugging was clicked",
    "Program is running because F5 was hit",
    "Program is running to entry point because Control|Step Into (Line) was clicked",
    "Program is running to entry point because Step Into was clicked",
    "Program is running to entry point because F11 was hit",
    "Program is running to entry point because Control|Step Over (Line) was clicked",
    "Program is running to entry point because Step Over was clicked",
    "Program is running to entry point because F10 was hit",
    "Program is running because the 'start-debugging' command was received",
    "Program is running because Session|Restart was clicked",
    "Program is running because Ctrl+Shift+F5 was hit",
    "Program is running because Restart was hit",
    "Program is running because the 'restart-debugging' command was received",
    "Program is running because Control|Step Into (Line) was clicked",
    "Program is running because Step Into was clicked",
    "Program is running because F11 (step into line) was hit",
    "Program is running the 'step-into-line' command was received",
    "Program is running because Control|Step Into (Instruction) was clicked",
    "Program is running because Step Into was clicked",
    "Program is running because F11 (step into instruction in disassembly window) was hit",
    "Program is running the 'step-into-instruction' command was received",
    "Program is running because Control|Step Out was clicked",
    "Program is running because Step Out was clicked",
    "Program is running because Shift+F11 (step out) was hit",
    "Program is running because Control|Step Over (Line) was clicked",
    "Program is running because the 'step-out' command was received",
    "Program is running because Step Over was clicked",
    "Program is running because F10 (step over line) was hit",
    "Program is running because the 'step-over-line' command was received",
    "Program is running because Control|Step Over (Instruction) was clicked",
    "Program is running because Step Over was clicked",
    "Program is running because F10 (step over instruction in disassembly window) was hit",
    "Program is running because the 'step-over-instruction' command was received",
    "Program is running because Control|Continue was clicked",
    "Program is running because Continue was clicked",
    "Program is running because F5 was hit",
    "Program is running because the 'continue-execution' command was received",
    "",
    "Program is running because it has been attached to",
    "Program is running (waiting for process to halt from Control|Break)",
    "Program is running (waiting for process to halt from Ctrl+Shift+X)",
    "Program is running (waiting for process to halt from Break)",
    "Program is running (waiting for process to halt from 'break-execution')",
};

const char* DebugRunReasonText(i32 reason) {
    // The range check comes before the index, so reason 0, negative values and anything past
    // kRunReasonLast give an empty text and never read outside the table. Entries inside the range
    // that are empty, such as 4 or 44, give an empty text too.
    if (reason < 1 || reason > static_cast<i32>(kRunReasonLast)) return "";
    return kRunReasonTexts[reason];
}

// Unlike run reasons, stop reasons are not table indexes: each known value has a case. run_mode
// matters only for the start breakpoint.
const char* DebugStopReasonText(i32 reason, u32 run_mode) {
    switch (reason) {
    // A run to cursor from the menu or from Ctrl+F10 uses its run reason as the stop reason, and
    // so do the menu and key breaks below. Both run-to values therefore share one completion text.
    case kRunToCursorMenu:
    case kRunToCursorKey: return "Program stopped because a run-to-cursor operation completed";
    case kRunBreakMenu: return "Program stopped because user clicked Control|Break";
    case kRunBreakKey: return "Program stopped because user hit Ctrl+Shift+X";
    case kStopReasonBreakpoint: return "Program stopped because a user breakpoint was hit";
    case kStopReasonProcessorBreakpoint: return "Program stopped because a processor breakpoint was hit";
    case kStopReasonStepOver: return "Program stopped because a step-over operation completed";
    case kStopReasonStepInto: return "Program stopped because a step-in operation completed";
    case kStopReasonStepOut: return "Program stopped because a step-out operation completed";
    case kStopReasonAutoStepOut:
        return "Program stopped because an automatic step-out operation completed (Source Mode enabled)";
    case kStopReasonProgramBreakpoint: return "Program stopped because of a non-user breakpoint instruction";
    case kStopReasonStartBreakpoint:
        // The one-shot breakpoint of a run to a location (from the menu, a key or a command), or of a start.
        if (run_mode == kRunToCursorMenu || run_mode == kRunToCursorKey || run_mode == kRunToCursorCommand ||
            run_mode == kRunToCursorKeyOther)
            return "Program stopped because a run-to-cursor completed";
        // Every other run mode, including a start with break_at_entry, reads as a stop at the
        // entry point. For example, a start breakpoint hit with run mode kRunToCursorKeyOther
        // still reads as a completed run to cursor, not as a stop at the entry point.
        return "Program stopped at entry point";
    // The menu and key forms of Set Next Statement share one text. DebugSetNextStatement makes its
    // reason argument the stop reason once the move succeeds, and that reason then selects this
    // case.
    case kStopReasonSetNextStatementMenu:
    case kStopReasonSetNextStatementKey: return "Program stopped because a set-next-statement operation completed";
    // A reason with no case gives an empty text, never null, so callers can print the result
    // directly. This holds for the run reasons that have no stop text of their own.
    default: return "";
    }
}
