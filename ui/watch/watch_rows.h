#pragma once
// The rows of a watch, walked from its value-record stream: the watch's own row and, under every
// expanded row, its members, elements or pointee, each with a name, a one-line value, a type and the
// expression path that names it. The walk keeps the table's bookkeeping (row counter, selection,
// copy text, the one-frame actions of selected rows); the drawing of each row goes through a table
// of functions, so the same walk draws a window or lists its rows for a test. UI thread.
#include "session/model/app_state.h"
#include "ui/common/text_builder.h"
#include "ui/watch/value_record_reader.h"
#include "ui/watch/value_text.h"

constexpr u32 kWatchPathSize = 4096;
constexpr u64 kWatchCopyTextSize = 32768;
constexpr u32 kWatchValueTextSize = 4096;
constexpr u32 kFormatAsAllGroups = 63;
// Flags the value views add to records that have a pop-out view.
constexpr u32 kRecordFlagPopOutView = 0x100000;
// A record that is not a watch's own row.
constexpr u32 kRecordFlagChildRow = 0x200;

// What the user can do to a row's value in place.
enum WatchEditTarget : u32 {
    kRowNotEditable = 0,
    kRowEditBasic = 1,
    kRowEditBitfield = 2,
    kRowEditEnum = 3,
    kRowEditPointer = 4,
};

// Where the mouse is on a row.
enum WatchRowPart : u32 {
    kRowPartNone = 0,
    kRowPartCollapseGlyph = 1,
    kRowPartExpandGlyph = 2,
    kRowPartFreezeToggle = 3,
    kRowPartName = 4,
    kRowPartValue = 5,
    kRowPartType = 6,
    kRowPartComment = 7,
};

enum WatchRowExpandState : u32 {
    kRowLeaf = 0,
    kRowExpanded = 1,
    kRowCollapsed = 2,
};

enum WatchValueColour : u8 {
    kValueColourText = 0,
    kValueColourDisabled = 1,  // a register of a caller frame, which may be stale
    kValueColourChanged = 2,   // changed since the previous stop
    kValueColourError = 3,     // error texts, names not found
};

struct WatchRowInfo {
    u64 address;
    u32 edit_kind;   // WatchEditTarget
    u32 flags;       // the record's flags
    u64 value_word;  // the basic type for kind 1; the value for kinds 2 to 4
    u32 size;        // kinds 2 and 3
    u8 is_signed;
    u8 bit_width;
    u8 bit_offset;
    u8 raw[16];      // kind 1: the value's bytes
};

// The child expression text under construction; wrappings that do not fit give the path up.
struct WatchPathBuilder {
    char* start;
    u32 length;
    u32 capacity;  // bytes, the NUL included
    u8 needs_parentheses;
    u8 lost;       // a wrapping or append did not fit: the path names nothing
};

struct WatchPathSaved {
    u8 wrapped;  // bytes put in front by a wrapping
    u32 length;
    u8 needs_parentheses;
    u8 lost;
};

// One row as the walk hands it to the drawing.
struct WatchRowOutput {
    u32 row;            // row number within the watch
    i32 table_row;      // row of the window's table
    u32 depth;          // 0 for a watch's own row
    u32 expand_state;   // WatchRowExpandState
    u16 kind;           // record kind
    u32 flags;          // the record's flags (0x200 added to every row but the watch's own)
    u8 is_root;
    u8 selected;
    u8 show_freeze;     // the freeze toggle stands before the value
    u8 colour;          // WatchValueColour
    const char* name;
    TextSpan value;
    TextSpan type;
    const char* comment;     // the watch's own row: its comment
    const char* path;        // the expression that names the row's value; null when it has none
    ValueRecordReader payload;  // special kinds: their payload, for the views that draw it
    const WatchRowInfo* info;
};

struct WatchDrawContext;

// The drawing of rows. Any entry may be null.
struct WatchRowDrawer {
    void* user;
    void (*push_scope)(WatchDrawContext* context, u32 id);
    void (*pop_scope)(WatchDrawContext* context);
    // Starts the table row (after the walk's bookkeeping) and draws its cells and its end.
    void (*draw_row)(WatchDrawContext* context, const WatchRowOutput* row);
    void (*indent)(WatchDrawContext* context, i32 levels);
};

// An action that a selected row asks for while it is walked, carried out after the walk.
struct WatchRowAction {
    char path[kWatchPathSize + 4];
    u64 size;  // Break When Value Changes: the breakpoint's size
    u8 set;
};

// The deferred Add Watch texts of one walk: appending moves the window's entries, so the watches
// are added once the rows are drawn.
struct WatchAddedPaths {
    char (*paths)[kWatchEntryTextSize];
    u32 count;
    u32 capacity;
};

struct WatchDrawContext {
    AppState* app;
    WatchWindow* window;
    WatchEntry* entry;  // null for the empty last row
    u32 watch_index;
    u32 row;            // row number of the row being walked
    u32 hovered_part;   // of the row being drawn (WatchRowPart)
    WatchRowInfo info;  // of the row being walked, cleared at every row start
    u32 expand_state;
    i32 table_row_counter;  // -1 before the first row
    RowSelection* selection;
    // The hovered row.
    i32 hovered_table_row;
    u32 hovered_watch_index;
    u32 hovered_row;
    u32 hovered_row_part;
    WatchRowInfo hovered_info;
    i32 cursor_table_row;  // the cursor row taken from the window at the start
    // The cursor row as drawn.
    f32 cursor_rect[4];
    u32 cursor_watch_index;
    u32 cursor_row;
    u32 cursor_expand_state;
    u32 selected_rows;
    u8 draw_name;
    u8 draw_value;
    u8 show_type;
    u8 show_comment;
    u8 hexadecimal;
    u8 column_major;
    u8 tooltip;
    u8 focused;
    u8 rows_only;     // table cells: the Value column alone, no table rows of its own
    u8 has_previews;  // the stream's records carry preview blocks (watch streams do)
    ValueRecordReader* reader;
    // Array elements.
    u64 element_base;
    i64 element_index;  // -1 when the row is no array element
    u32 element_width;
    ValueTextCaches caches;
    f32 first_row_y;
    // One-frame actions taken over from the window.
    u8 add_watch;
    u8 send_to_memory;
    u8 send_allowed;   // the selected rows walked (one at least) can all be sent to a memory window
    u8 break_on_change;
    u8 break_allowed;  // and can all be watched for a change (the target stopped)
    u32 action_rows_walked;  // selected rows walked that counted for the two above
    u8 copy;
    u8 copy_value;
    WatchAddedPaths* added;     // Add Watch texts, applied after the walk
    WatchRowAction* send_action;
    WatchRowAction* break_action;
    WatchPathBuilder path;
    TextBuilder copy_text;
    u32 menu_id;
    u32 format_mask;
    u32 depth;   // nesting of the row being walked
    u8 stop;     // the stream ended inside a record: the walk of this watch ends
    const WatchRowDrawer* drawer;
    void* drawer_state;
};

// A context over the window for one walk; the buffers are the walk's own.
void WatchDrawContextInit(WatchDrawContext* context, AppState* app, WatchWindow* window, u8 tooltip);

// The rows of one watch (entry at its index in the window's list).
void DrawWatchRootRows(WatchDrawContext* context, WatchEntry* entry, u32 watch_index);
// One record and, when it is expanded, its children.
void DrawWatchRow(WatchDrawContext* context, const char* name, u8 merged, u8 keep_path);
// The bookkeeping of a new table row: counter, selection byte, selected count, the watch's rows.
void WatchTableNextRow(WatchDrawContext* context, u32 row, u32 expand_state);
// The copy text of a row's end: ';', the comment of a watch's own row, a line feed.
void WatchRowEnd(WatchDrawContext* context, const WatchRowOutput* row);
// Appends to the copy text while copying, for a selected row only, as far as there is room.
void CopyTextPrintf(WatchDrawContext* context, u8 selected, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Appends a piece of a watch text to the path: spaces skipped, up to the first ',' (a format
// specifier is never part of a path); a path that needs parentheses is wrapped first.
WatchPathSaved ExprTextAppendArg(WatchPathBuilder* builder, const char* text);
// Wraps the whole path as prefix path ")", the prefix ending in "(" (a pointer's pointee: "*(" gives "*(p)").
WatchPathSaved WatchPathWrap(WatchPathBuilder* builder, const char* prefix);
// Puts the path back as it was before the append or wrap that gave saved.
void WatchPathRestore(WatchPathBuilder* builder, const WatchPathSaved* saved);

// The id scope of a row: the Cantor pairing of the row and the watch index.
u32 WatchRowScopeId(u32 row, u32 watch_index);
// Send to Memory Window and Break When Value Changes are offered for the kind.
bool WatchRowActionAllowed(u16 kind);
// Counts a selected row walked, which can be sent to a memory window or watched for a change or not: the
// context's send_allowed and break_allowed hold whether every selected row walked so far can.
void WatchRowActionsOffered(WatchDrawContext* context, bool send, bool break_on_change);
// The path stands for an object in memory, so the actions use its address.
bool WatchRowSendTakesAddress(u16 kind);
bool WatchRowBreakTakesAddress(u16 kind);
// The size of the processor breakpoint for a value of that size (0: none).
u64 WatchBreakSizeOf(u64 value_size);

// The value text of a value edit's field and its target type, by the row's edit kind.
struct WatchEditStart {
    char text[kWatchEntryTextSize];
    u32 basic_type;
    u8 is_bitfield;
};
// False for a row that is not editable.
bool WatchValueEditStart(const WatchRowInfo* info, WatchEditStart* out);
