#pragma once
// The memory windows ("Memory 1" to "Memory 4"): one 4096-byte page of the target as a grid of
// hexadecimal cells with an ASCII column, an address expression evaluated at the stopped target, a
// typed preview of the bytes at the cursor, and byte editing written back through the engine.
// The plain parts (layout, cell texts, previews, the evaluation's state, the keys that start an
// address edit) are here beside the drawing; UI thread.
#include "session/model/app_state.h"

struct ImGuiInputTextCallbackData;

constexpr i32 kMemoryMaxColumns = 32;
constexpr i32 kMemoryMaxAddressDigits = 16;

// The grid's layout for one frame.
struct MemoryEditorSizes {
    i32 address_digits;
    f32 line_height;
    f32 glyph_width;
    f32 hex_cell_width;
    f32 spacing_between_groups;
    f32 hex_start;
    f32 hex_end;
    f32 ascii_start;
    f32 ascii_end;
    f32 window_width;
};

// The metrics the layout depends on: the font's size, the width of "F", the style's scroll bar size
// and window padding.
struct MemoryEditorMetrics {
    f32 font_size;
    f32 f_width;
    f32 scrollbar_size;
    f32 window_padding_x;
};

// A column count the grid can use: at least 4 and at most 32 (a settings file may hold anything,
// and the grid divides by it).
i32 MemoryWindowClampColumns(i32 columns);
// The window's columns, clamped.
i32 MemoryWindowColumns(const MemoryWindow* window);
// The layout for `bytes` bytes shown from `base_address`.
void MemoryEditorCalcSizes(MemoryEditorSizes* out, const MemoryWindow* window, const MemoryEditorMetrics* metrics,
                           u64 bytes, u64 base_address);
// The x offset of a column's cell from the grid's left edge.
f32 MemoryEditorCellX(const MemoryEditorSizes* sizes, const MemoryWindow* window, i32 column);

// One hexadecimal cell: its three characters and whether it is drawn greyed.
struct MemoryCellText {
    char text[4];
    u8 greyed;
};
// The cell of a byte (HexII, grey zeroes and the case as the window says); an unreadable page's
// cells are "?? ", greyed.
MemoryCellText MemoryEditorCellText(const MemoryWindow* window, bool page_readable, u8 byte);
// The ASCII column's character: printable bytes (32 to 127) as themselves, others '.' (greyed).
char MemoryEditorAsciiChar(bool page_readable, u8 byte, bool* out_greyed);
// The row address: "%0*llX: " (lower-case with upper-case hex off) with the address digits.
void MemoryEditorRowAddress(char* out, u64 capacity, const MemoryWindow* window, i32 digits, u64 address);

// The preview's three lines.
enum MemoryPreviewLine : u32 {
    kPreviewLineDec = 0,
    kPreviewLineHex = 1,
    kPreviewLineBin = 2,
};
// Size in bytes of a preview type (1, 1, 2, 2, 4, 4, 8, 8, 4, 8; 0 for an unknown type).
u64 MemoryPreviewTypeSize(i32 type);
// Copies size bytes, reversed when big_endian.
void MemoryEditorEndianCopy(void* destination, const void* source, u64 size, bool big_endian);
// The text of one preview line for the bytes from `offset` of the page ("N/A" without a preview
// byte, "??" on an unreadable page); the value is cut short at the page's end.
void MemoryEditorFormatPreview(char* out, u64 capacity, const MemoryWindow* window, const u8* page,
                               bool page_readable, u64 page_size, MemoryPreviewLine line);

// What a key does to the address field of a focused window.
enum MemoryAddressKeyAction : u32 {
    kAddressKeyNone = 0,
    kAddressKeyEmptyEdit = 1,    // start an empty edit that then receives the typed character
    kAddressKeyEditCurrent = 2,  // F2: edit the current expression, all of it selected
};
// The 55 keys of the US layout that start an address edit (virtual-key codes).
MemoryAddressKeyAction MemoryAddressEditKey(int virtual_key);

// Installs the windows' page reader and byte writer on the four windows.
void MemoryWindowsInstall(AppState* app);
// Releases the window's address edit state.
void MemoryWindowDestroy(MemoryWindow* window);
// Reads the page holding the address through the engine (the program's own bytes where breakpoints
// stand); false without an engine or when the page cannot be read.
bool MemoryWindowReadPage(AppState* app, u64 address, MemoryWindow* window);
// Writes one byte of the page; with an engine and a stopped target only. The page buffer takes the
// byte and every watch is re-evaluated when the target took it. True when written.
bool MemoryWindowWriteByte(AppState* app, u8* page, u64 offset, u8 value, MemoryWindow* window);
// Evaluates the expression at the stopped target. The label becomes " (<address>)" or a space and the
// error text; a new address (or any, with force) asks the next draw to go to it.
void MemoryWindowEvaluateAddress(AppState* app, MemoryWindow* window, bool force);
// Takes the edited address text as the expression and evaluates it with force.
void MemoryWindowApplyAddress(MemoryWindow* window, AppState* app);
// At a stop: windows that re-evaluate automatically evaluate their expressions (without force).
void MemoryWindowsReevaluate(AppState* app);
// The end of a run: expressions, labels, highlights and requests are dropped; pages stay shown.
void MemoryWindowsOnRunEnded(AppState* app);
// The highlight colours of a UI style (1 dark, others light).
void MemoryWindowsApplyStyle(AppState* app, i32 ui_style);
// "Prev page" and "Next page": false (nothing read) when the move is not possible.
bool MemoryWindowPrevPage(AppState* app, MemoryWindow* window);
bool MemoryWindowNextPage(AppState* app, MemoryWindow* window);
// Starts an address edit of the current expression (all selected) or of an empty text.
void MemoryWindowBeginAddressEdit(MemoryWindow* window, bool current_expression);
// Ends an address edit; with apply the edited text becomes the expression and is evaluated.
void MemoryWindowEndAddressEdit(MemoryWindow* window, AppState* app, bool apply);

// The byte editor's callback: notes the cursor while nothing is selected; when the whole text is
// selected (the editor took the focus) it shows the byte's current text, both characters selected.
int MemoryEditorDataInputCallback(ImGuiInputTextCallbackData* data);
// Draws one of the four windows (once per frame each).
void DrawMemoryWindow(AppState* app, MemoryWindow* window);
// The grid, the options line and the preview, for `bytes` bytes of the page (null: unreadable).
void MemoryEditorDrawContents(AppState* app, MemoryWindow* window, u8* page, u64 bytes, u64 base_address);
