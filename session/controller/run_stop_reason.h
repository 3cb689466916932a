#pragma once
// The target's state as the session sees it, and the codes of why it runs or why it stopped.
#include "foundation/types.h"

// AppState::target_state. Not 0 means a target exists; 1 means it is stopped (DebugIsStopped).
enum TargetState : u32 {
    kTargetNone = 0,
    kTargetStopped = 1,
    kTargetRunning = 2,
};

// AppState::reason holds a run reason (1 to 49) while the target runs and a stop reason while it is
// stopped. A stop keeps the run reason in place for a run to a location (1, 2) and for a break
// requested from the menu or Ctrl+Shift+X (46, 47). Codes 4 and 44 have no meaning (empty texts).
enum RunStopReason : u32 {
    kReasonNone = 0,
    // Runs to a location.
    kRunToCursorMenu = 1,
    kRunToCursorKey = 2,             // Ctrl+F10
    kRunToCursorCommand = 3,         // the 'run-to-cursor' command
    kRunToCursorKeyOther = 5,        // Ctrl+F10, the second code with the same text
    // Starts.
    kRunStartMenu = 6,               // Control|Start Debugging
    kRunStartToolbar = 7,
    kRunStartKey = 8,                // F5
    // Starts to the entry point, for a step into or over without a target.
    kRunStartStepIntoMenu = 9,
    kRunStartStepIntoToolbar = 10,
    kRunStartStepIntoKey = 11,       // F11
    kRunStartStepOverMenu = 12,
    kRunStartStepOverToolbar = 13,
    kRunStartStepOverKey = 14,       // F10
    kRunStartCommand = 15,           // the 'start-debugging' command, or -g
    // Restarts.
    kRunRestartMenu = 16,
    kRunRestartKey = 17,             // Ctrl+Shift+F5
    kRunRestartToolbar = 18,
    kRunRestartCommand = 19,
    // Steps.
    kRunStepIntoLineMenu = 20,
    kRunStepIntoLineToolbar = 21,
    kRunStepIntoLineKey = 22,
    kRunStepIntoLineCommand = 23,
    kRunStepIntoInstructionMenu = 24,
    kRunStepIntoInstructionToolbar = 25,
    kRunStepIntoInstructionKey = 26,
    kRunStepIntoInstructionCommand = 27,
    kRunStepOutMenu = 28,
    kRunStepOutToolbar = 29,
    kRunStepOutKey = 30,             // Shift+F11
    kRunStepOverLineMenu = 31,
    kRunStepOutCommand = 32,
    kRunStepOverLineToolbar = 33,
    kRunStepOverLineKey = 34,
    kRunStepOverLineCommand = 35,
    kRunStepOverInstructionMenu = 36,
    kRunStepOverInstructionToolbar = 37,
    kRunStepOverInstructionKey = 38,
    kRunStepOverInstructionCommand = 39,
    // Continues.
    kRunContinueMenu = 40,
    kRunContinueToolbar = 41,
    kRunContinueKey = 42,            // F5
    kRunContinueCommand = 43,        // the 'continue-execution' command, or a continue after attach
    kRunAttach = 45,
    // Break requests: the target runs until the break-in stops it.
    kRunBreakMenu = 46,              // Control|Break
    kRunBreakKey = 47,               // Ctrl+Shift+X
    kRunBreakToolbar = 48,
    kRunBreakCommand = 49,           // the 'break-execution' command
    // Stop reasons.
    kStopReasonBreakpoint = 50,
    kStopReasonProcessorBreakpoint = 51,
    kStopReasonStepOver = 52,
    kStopReasonStepInto = 53,
    kStopReasonStepOut = 54,
    kStopReasonAutoStepOut = 55,           // the automatic step out of Source Mode completed
    kStopReasonProgramBreakpoint = 56,     // a breakpoint instruction of the program, or an unrequested break-in
    kStopReasonStartBreakpoint = 57,       // the one-shot breakpoint of a start or a run to a location
    kStopReasonException = 58,
    kStopReasonSetNextStatementMenu = 59,
    kStopReasonSetNextStatementKey = 60,   // Ctrl+Shift+F10
};

constexpr u32 kRunReasonLast = 49;
constexpr u32 kStopReasonLast = 60;

// AppState::step_flags.
enum StepFlag : u32 {
    kStepFlagIntoFromSourceLine = 1,  // the current step into (by line) began on a known source line
    kStepFlagAutoStepOut = 2,         // an automatic step out (Source Mode) is under way
};

// AppState::focused_window: the window that holds the focus this frame.
enum FocusedWindow : u32 {
    kFocusedNone = 0,
    kFocusedSource = 1,
    kFocusedDisassembly = 2,
    kFocusedWatchFirst = 3,    // watch window 1; 3 to 10 are watch windows 1 to 8
    kFocusedMemoryFirst = 11,  // memory window 1; 11 to 14 are memory windows 1 to 4
    kFocusedValueView = 15,
    kFocusedOther = 16,
};
