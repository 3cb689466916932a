#pragma once
// The disassembly window: the rows of the range around an address, their text, the breakpoints of a
// row, run to a row, and the window itself.
#include "session/views/disassembly_view.h"
#include "ui/code/code_window_actions.h"

struct AppState;

// Columns the mnemonic is padded to.
constexpr u32 kDisassemblyMnemonicColumns = 16;

// Makes the rows cover the engine's disassembly range around an address; false when the address is
// already inside the current range or the engine cannot give or disassemble the range (the rows and
// range then stay as they were).
bool DebugUpdateFunctionDisassembly(AppState* app, u64 address);
// The engine's callback for one instruction; user is the DisassemblyRowBuffer that collects the rows.
// Past kDisassemblyMaxRows rows the instruction is dropped. The row's text is the mnemonic padded to
// 16 columns and the operands, cut to fit the row.
void DisassemblyAppendRow(u64 address, const u8* code, u32 code_length, const char* text, void* user);
// Rebuilds the view's text from the rows: per row the address (16 upper-case hexadecimal digits and two
// spaces) when ShowAddress is on, the code bytes in 15 three-column cells when ShowCodeBytes is on, then
// the row's text; lines separated by line feeds. With no rows the text stays.
void DisassemblyRebuildText(DisassemblyView* view);
// The go-to-address popup's action: while the target is stopped, evaluates the text as an address,
// fills the rows around it and selects its row. Nothing happens when it does not evaluate.
void DisassemblyGotoExpression(AppState* app, const char* text);

// F9 on a row: an enabled breakpoint there is deleted, a disabled one enabled and bound, and without one
// a new address breakpoint is made (and bound when a target exists). The session is modified.
void DisassemblyToggleBreakpoint(AppState* app, u32 row);
// Ctrl+F9 on a row: its breakpoint is disabled (and uninstalled) or enabled (and bound); nothing without
// one.
void DisassemblyToggleBreakpointEnabled(AppState* app, u32 row);
// While the target is stopped and the row exists: a one-shot breakpoint at the row, the run-to mark on
// its address, and the target continues with run mode (and reason) 1 from the menu or 2 from the key.
void DisassemblyRunToRow(AppState* app, i32 row, bool from_menu);
// While the target is stopped and the row exists: the current thread's instruction pointer moves to
// the row's address; on success the exception mark is cleared and the reason becomes the one given.
void DisassemblySetNextStatement(AppState* app, u32 row, u32 reason);

// Which disassembly-window key acts: F9, Ctrl+F9 and Ctrl+F10 with Shift up, and Ctrl+Shift+F10 (the
// context menu's Set Next Statement). Alt is not looked at.
CodeKeyAction DisassemblyKeyActionFor(bool f9, bool f10, bool ctrl, bool shift);

// The disassembly window, drawn each frame by the frame driver while ShowWnd is set, with the text font.
void DrawDisassemblyWindow(AppState* app);
