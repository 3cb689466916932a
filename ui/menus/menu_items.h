#pragma once
// The menus' items as plain tables: label, shortcut text, shown, enabled and checked, computed from the
// session and the target state. The menus draw these tables; tests read them without a window.
#include "foundation/types.h"

struct AppState;

// Icon glyphs of the icon font (UTF-8) that menu labels and buttons carry.
#define KSTR_GLYPH_DELETE "\xEE\x80\x80"        // U+E000
#define KSTR_GLYPH_STEP_OVER "\xEE\x80\x85"     // U+E005
#define KSTR_GLYPH_STEP_INTO "\xEE\x80\x86"     // U+E006
#define KSTR_GLYPH_STEP_OUT "\xEE\x80\x87"      // U+E007
#define KSTR_GLYPH_RESTART "\xEE\x80\x88"       // U+E008
#define KSTR_GLYPH_START "\xEE\x80\x89"         // U+E009: start debugging or continue
#define KSTR_GLYPH_BREAK "\xEE\x80\x8A"         // U+E00A
#define KSTR_GLYPH_STOP "\xEE\x80\x8B"          // U+E00B
#define KSTR_GLYPH_INSTRUCTION "\xEE\x80\x8F"   // U+E00F: the two instruction steps

struct MenuItemState {
    const char* label;
    const char* shortcut;  // null: none
    u8 shown;
    u8 enabled;
    u8 checked;
};

// The "Control" menu's items, in menu order (separators after Break and Step Out).
enum ControlMenuItem : u32 {
    kControlStart = 0,
    kControlContinue,
    kControlStop,           // without a target: never enabled
    kControlStopTerminate,  // a launched target
    kControlStopDetach,     // an attached target
    kControlRestart,
    kControlBreak,
    kControlStepOverLine,
    kControlStepOverInstruction,
    kControlStepIntoLine,
    kControlStepIntoInstruction,
    kControlStepOut,
    kControlSourceMode,
    kControlItemCount,
};

// The "Source File" menu's items (separators after Reload and Find Prev).
enum SourceFileMenuItem : u32 {
    kSourceOpen = 0,
    kSourceReload,
    kSourceFind,
    kSourceFindNext,
    kSourceFindPrev,
    kSourceGotoAddress,  // shown while the disassembly is the code window
    kSourceGotoLine,     // shown otherwise
    kSourceItemCount,
};

// The "Session" menu's plain items (the recent list, the configuration editor and the new-session
// expressions are drawn between them).
enum SessionMenuItem : u32 {
    kSessionNew = 0,
    kSessionOpen,
    kSessionSave,  // "Save" for a named session, "Save..." for an unnamed one
    kSessionSaveAs,
    kSessionAutoSave,
    kSessionOpenLast,
    kSessionAttach,
    kSessionReattach,
    kSessionDetach,
    kSessionTerminate,
    kSessionStart,
    kSessionStop,           // without a target: never enabled
    kSessionStopDetach,     // an attached target
    kSessionStopTerminate,  // a launched target
    kSessionRestart,
    kSessionExit,
    kSessionItemCount,
};

// The toolbar's buttons, top to bottom (a separator after Restart).
enum ToolbarButton : u32 {
    kToolbarStartContinue = 0,
    kToolbarBreak,
    kToolbarStop,
    kToolbarRestart,
    kToolbarStepInto,
    kToolbarStepOver,
    kToolbarStepOut,
    kToolbarButtonCount,
};

// Each fills its table for the target state (0 none, 1 stopped, 2 running; the session's own is
// refreshed by the frame driver, the caller's wins).
void ControlMenuItems(const AppState* app, u32 target_state, MenuItemState out[kControlItemCount]);
void SourceFileMenuItems(const AppState* app, u32 target_state, MenuItemState out[kSourceItemCount]);
void SessionMenuItems(const AppState* app, u32 target_state, MenuItemState out[kSessionItemCount]);
// Labels are the glyphs; shown is always 1.
void ToolbarButtons(const AppState* app, u32 target_state, MenuItemState out[kToolbarButtonCount]);
