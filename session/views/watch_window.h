#pragma once
// The watch windows on the user-interface side: eight windows "Watch 1" to "Watch 8" and the quick
// watch of the source hover, each with its watches, their last results and the tree of the rows the
// user expanded.
#include "expr/watch_expression.h"
#include "foundation/snapshot_buffer.h"
#include "foundation/ticket_lock.h"
#include "session/views/list_rows.h"

struct EngineState;

// A lazily expanded value of the engine (module handle, field, kind, type index), as the symbols
// layer defines it.
typedef u64 ValueDescriptor;

constexpr u32 kWatchWindowCount = 8;
constexpr i32 kWatchEntryGrowStep = 128;
constexpr i32 kWatchRowNodeGrowStep = 256;
constexpr u64 kWatchResultStreamGrowStep = 4096;
constexpr u32 kWatchEntryTextSize = 512;  // expression and comment: 511 bytes and a NUL

// WatchEntry::result_state. Every change of it sets the hover state to 0.
enum WatchResultState : u32 {
    kWatchStateNone = 0,     // no result yet
    kWatchStateNoValue = 1,  // the last result is an error or holds no value
    kWatchStateWaiting = 2,  // waiting for a new result after an expand, a collapse or a stop
    kWatchStateValue = 3,    // the last result holds a value
};

enum WatchEditKind : u32 {
    kWatchEditNone = 0,
    kWatchEditExpression = 1,
    kWatchEditValue = 2,
    kWatchEditComment = 3,
};

// WatchEdit::start_flags; cleared once the edit field has been drawn.
constexpr u32 kWatchEditStartSelectAll = 1u << 4;    // select the field's whole text
constexpr u32 kWatchEditStartFocus = 1u << 22;       // put the keyboard focus into the field next frame

// The inline edit of a watch window; its text lives in the one edit buffer all watch windows share.
struct WatchEdit {
    u32 kind;         // WatchEditKind
    u32 start_flags;
    union {
        i32 entry_index;      // kinds 1 and 3
        u64 target_address;   // kind 2
    } target;
    u32 basic_type;   // kind 2: CodeView basic type of the value
    u8 bit_width;     // kind 2
    u8 bit_offset;    // kind 2
    u8 is_bitfield;   // kind 2
};

enum WatchTreeRequestKind : u32 {
    kWatchTreeNone = 0,
    kWatchTreeExpand = 1,
    kWatchTreeCollapse = 2,
};

// At most one per window and frame, serviced by the main loop after the engine's events.
struct WatchTreeRequest {
    u32 kind;      // WatchTreeRequestKind
    u32 entry_id;  // the watch, by id: entries move when the list grows or one is removed
    u32 row;       // row number within the watch
};

// One-frame requests of a watch window, carried out by the rows of the next frame.
enum WatchActionRequest : u32 {
    kWatchActionAddWatch = 0,
    kWatchActionSendToMemoryWindow = 1,
    kWatchActionBreakWhenValueChanges = 2,
    kWatchActionCopy = 3,
    kWatchActionCopyValue = 4,
    kWatchActionCount = 5,
};

// One node of a watch's row tree; only rows that were expanded once have nodes. Nodes stand in
// display order and the root (the watch's own row) is node 0.
struct WatchRowNode {
    u16 depth;                // 0 for the root, the container's depth + 1 for every other node
    u16 parent_distance;      // this node's index minus its parent's (0 for the root)
    u16 collapsed_ancestors;  // collapsed nodes above this one; the node is visible when 0
    u16 collapsed;            // 1 collapsed, 0 expanded
    u32 row;                  // the row number (kept while hidden)
    u32 shown_rows;           // rows the subtree shows when expanded, the node's own row included
    ValueDescriptor descriptor;
};

// Guarded by its lock: the collapse, expand and is-expanded operations take it.
struct WatchRowTree {
    WatchRowNode* nodes;  // grows by kWatchRowNodeGrowStep
    i32 count;
    i32 capacity;
    u16 module_handle;    // of the last in-memory result; a change of type resets the tree
    u32 type_index;
    TicketLock lock;
};

struct WatchEntry {
    u32 id;                                // from the id counter
    char expression[kWatchEntryTextSize];  // the watch text
    char comment[kWatchEntryTextSize];
    WatchExpression* engine_watch;         // the engine's watch; null while not registered with a run
    u32 hover_state;                       // the result state the source hover last acted on
    u32 result_state;                      // WatchResultState
    SnapshotBuffer result_stream;          // the value-record stream of the last result (grow step 4096)
    WatchResult last_result;               // the last watch event's result, whole; kind 0 when none
    u8 columns_due;                        // a result with columns came before the engine had entered its
                                           // stop: asked for again once it has
    WatchRowTree row_tree;
    u8 marked;                             // scratch mark while several selected watches are deleted
    u32 first_table_row;                   // where the watch's rows stand in the table this frame
    u32 table_rows;
    u32 value_view_id;                     // 0 until the pop-out value view first opens
    u8 value_view_open;
    u8 value_view_focus_request;
};

struct WatchEntryList {
    WatchEntry* data;  // grows by kWatchEntryGrowStep
    i32 count;
    i32 capacity;
};

struct WatchWindow {
    const char* title;     // "Watch 1" to "Watch 8"; "##quickwatch" for the quick watch
    u8 ShowWnd;            // the window is shown
    u8 focus_request;      // take the keyboard focus next frame
    u8 Hexadecimal;        // integers in hexadecimal, window-wide
    u8 ColumnMaj;          // matrices column by column
    u8 ShowType;           // the Type column
    u8 ShowComment;        // the Comment column
    WatchEdit pending_edit;
    WatchEntryList entries;
    RowSelection selection;  // one byte per table row
    i32 cursor_row;          // -1 = none
    i32 anchor_row;          // -1 = none
    u8 scroll_to_cursor;
    WatchTreeRequest tree_request;
    u8 action_requests[kWatchActionCount];
};

// Builds a window with no watches and its 256-byte selection; cursor and anchor 0.
void WatchWindowInit(WatchWindow* window, const char* title, u8 shown, u8 show_type);
// Releases every watch and the selection.
void WatchWindowDestroy(WatchWindow* window);
// Appends a watch with a new id, empty texts, no engine watch, result state 0 and empty stream and
// tree; null when the heap refuses. The pointer lives until the list changes.
WatchEntry* WatchListAppend(WatchEntryList* list);
// Releases the watch at index (hover state and last result's kind 0, stream and tree freed) and
// closes the gap; an index outside the list does nothing. The engine watch is the caller's.
void WatchListRemove(WatchEntryList* list, i32 index);
// Registers every watch with a new run (the window as the user value of its events); a watch the
// engine refuses stays without an engine watch.
void RegisterWatchList(WatchEntryList* list, EngineState* engine, WatchWindow* window);
// Forgets every watch's engine watch, hover and result state, and empties its stream (kept
// allocated). The row trees stay, so expansions survive into the next run.
void WatchListResetEval(WatchEntryList* list);
// The watch with that id, or null.
WatchEntry* WatchListFindById(const WatchEntryList* list, u32 id);
// Copies a text of length bytes (below kWatchEntryTextSize) into the watch's expression.
void WatchEntryStoreExpression(WatchEntry* entry, const char* text, u32 length);
// A watch that has an engine watch takes a new expression: stored, handed to the engine, and its last
// result forgotten (hover and result state 0, the stream emptied under its lock).
void WatchEntryChangeExpression(EngineState* engine, WatchEntry* entry, const char* text, u32 length);
// A watch without an engine watch takes an expression and registers it with the engine (the window as
// its user value); false, with no engine watch, when there is no engine or it refuses.
bool WatchEntryRegister(EngineState* engine, WatchEntry* entry, WatchWindow* window, const char* text, u32 length);
// Appends one watch per line that holds a byte other than ' ' (bytes kept as they stand, at most 511).
void ParseNewSessionExprs(WatchWindow* window, const char* text, u64 length);
// Empties the window for a new session: selection cleared with row 0 selected, cursor 0, no tree
// request, every watch released and the list freed.
void WatchWindowEmpty(WatchWindow* window);
