#pragma once
// What the special records need beyond a one-line text: the memory-dump grid, the float matrix, the
// string and disassembly text, the table of column expressions, the value cell with its pop-out
// button, and the pop-out value windows (one per watch, titled by its expression). The texts and
// orders are plain functions; the Draw* functions draw with Dear ImGui. UI thread.
#include "session/model/app_state.h"
#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_rows.h"

// The pop-out window's id: (FNV-1a 32 of the expression XOR the watch's index) x 16777619.
u32 WatchValueViewId(const char* expression, u32 watch_index);
// "%s###%08x" of the expression and the id.
void WatchValueViewTitle(char* out, u64 capacity, const char* expression, u32 id);

// A memory dump's layout: bytes per element, and the lines of count bytes in the given columns.
u32 DumpElementSize(u32 dump_kind);
// Lines of a dump: its elements in rows of columns, a partial row counting as one.
u64 DumpLineCount(u32 dump_kind, u64 byte_count, u32 columns);
// One line of a dump, piece by piece: the address, each element (changed when it differs from the
// previous stop's bytes), the padding of a short last line, and the ASCII part with its characters.
enum DumpPieceKind : u8 {
    kDumpPieceAddress = 0,
    kDumpPieceElement = 1,   // items stand apart from each other
    kDumpPiecePadding = 2,
    kDumpPieceAscii = 3,     // characters stand next to each other
};
typedef void (*DumpPieceFn)(void* user, u8 kind, const char* text, u64 length, u8 changed);
void DumpLinePieces(u32 dump_kind, u64 address, u32 columns, const u8* current, const u8* previous, u64 byte_count,
                    u64 line, DumpPieceFn piece, void* user);

// The storage index of a matrix element shown at row r, column c.
u32 MatrixElementIndex(u32 r, u32 c, u32 rows, u32 columns, u8 column_major);

// A table of column expressions as it stands in its record.
struct ColumnTableHeader {
    u32 columns;
    i32 rows;
    TextSpan labels[kColumnViewMaxColumns];
    u32 kinds[kColumnViewMaxColumns];
};
// Reads the header of a 0x2009 payload; false when it does not fit.
bool ColumnTableReadHeader(ValueRecordReader* payload, ColumnTableHeader* out);
// Walks the cells row by row: cell gives each cell's record as a stream of its own (null for a
// first-row-only column in later rows). Stops at the first record that does not fit.
typedef void (*ColumnCellFn)(void* user, i32 row, u32 column, ValueRecordReader* cell);
void ColumnTableWalkCells(ValueRecordReader* payload, const ColumnTableHeader* header, ColumnCellFn cell, void* user);

// The value cell of a special record: its view, or its one-line text.
void DrawWatchValueCell(WatchDrawContext* context, const WatchRowOutput* row);
// A memory dump as a grid of lines (a scrolling cell, or the whole window), changed elements coloured.
void DrawVectorGridView(u32 flags, u32 dump_kind, u64 address, u32 columns, u32 byte_count, const u8* current,
                        const u8* previous, u32 popup_id, u8 in_window);
// A float matrix, row by row (its storage read column by column when column_major).
void DrawFloatMatrixView(u32 element_kind, u32 rows, u32 columns, const u8* current, const u8* previous, u32 flags,
                         u8 column_major, u32 popup_id);
// A string or disassembly text in the text views' colours; "???" for a negative count.
void DrawStringView(WatchDrawContext* context, u8 eight_bit, const u8* text, i32 byte_count, u32 popup_id, u8 in_window);
// A table of column expressions, its cells drawn by the row walk in rows-only mode.
void DrawWatchTableView(WatchDrawContext* context, ValueRecordReader payload, u8 in_window);
// The open pop-out views of one watch window's watches.
void DrawValueViewWindows(AppState* app, i32 window_index);
