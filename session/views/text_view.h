#pragma once
// The read-only text widget's data: one owned text split into line slices, the cursor and
// selection, scrolling, the gutter's breakpoint state and the requests the owner reads after each
// render. The source windows and the disassembly window each own one.
#include "foundation/types.h"

// Positions are ordered by line, then by column. Columns are byte offsets within the line.
struct TextPosition {
    i32 line;    // 0-based
    i32 column;  // 0-based byte offset in the line
};

// One line of the view's buffer, line feed (and a carriage return before it) included; the last line
// has no line feed when the text does not end with one. No slice has length 0.
struct LineSlice {
    const char* start;  // the line's first byte inside the view's buffer
    i32 length;
};

enum TextSelectionMode : u32 {
    kSelectionNormal = 0,
    kSelectionWord = 1,
    kSelectionLine = 2,
};

// Six packed colours (red in the lowest byte, alpha in the highest).
struct TextViewPalette {
    u32 text;
    u32 background;
    u32 selection;
    u32 current_line_focused;
    u32 current_line;
    u32 current_line_edge;
};

// Requests that the owner sets and clears.
enum TextViewPopupRequest : u32 {
    kTextRequestFocus = 0,
    kTextRequestGoTo = 1,
    kTextRequestFind = 2,
    kTextRequestFindNext = 3,
    kTextRequestFindPrevious = 4,
    kTextRequestCount = 5,
};

struct TextViewPopupRequests {
    u8 request[kTextRequestCount];  // indexed by TextViewPopupRequest
};

constexpr f32 kTextViewTextStart = 20.0f;
constexpr i32 kTextViewLeftMargin = 10;
constexpr u32 kTextViewTabSize = 4;
constexpr f32 kTextViewFlashSeconds = 0.1f;

// Breakpoints are named by id: the breakpoint array moves its records when it grows or loses one.
struct TextView {
    f32 selection_bounds[4];       // screen rectangle around every selection highlight of the last frame
    char* text;                    // owned, NUL-terminated heap buffer (C heap)
    i32 text_length;               // bytes after the skipped prefix
    u32 prefix_length;             // bytes at the buffer's start that are not text (a byte-order mark)
    LineSlice* lines;              // owned heap array, one slice per line
    i32 line_count;                // 0 for an empty text
    TextPosition selection_start;  // never after selection_end; a selection exists when end is after start
    TextPosition selection_end;
    TextPosition cursor;           // may lie outside the text until sanitised
    u32 hovered_gutter_breakpoint_id;  // breakpoint whose gutter button the mouse is over; 0 = none
    u8 hovered_breakpoint_enabled;
    u32 hovered_breakpoint_line;       // 1-based
    f32 flash_timer;                   // seconds; -1.0 when no flash runs
    u32 flash_breakpoint_id;           // the breakpoint that flashes; 0 = none
    u32 tab_size;                      // columns of a tab, refreshed from TextTabSpacing at every render
    u8 show_line_numbers;              // 0 in the disassembly
    u8 rendering;                      // 1 inside a render
    u8 ensure_visible_pending;
    u8 ensure_visible_centred;
    f32 text_start;                    // x offset of the text; 20.0 until the first render computes it
    i32 left_margin;
    u32 selection_mode;                // TextSelectionMode
    u32 gutter_click;                  // 1-based line whose gutter button was clicked this frame; 0 none
    f32 character_width;
    f32 line_height;
    TextPosition interactive_start;    // anchors of mouse and keyboard selection
    TextPosition interactive_end;
    f32 last_click_time;               // -1.0 = none
    // Requests read and cleared by the owner after each render.
    u8 run_to_cursor;
    u8 set_next_statement;
    u32 breakpoint_to_edit_id;         // 0 = none
    u32 breakpoint_line_to_toggle;     // 1-based; 0 = none
    u8 previous;
    u8 next;
    u8 toggle_show_address;
    u8 toggle_show_code_bytes;
    u8 add_watch;
    char* add_watch_text;              // owned heap string; null = empty
    char* hovered_expression;          // owned heap string, rebuilt every frame; null = empty
    f32 hover_tip_y;
    u8 context_menu_open;
    u8 keyboard_claimed;               // the view took the keyboard in its last render
    f32 widest_line;                   // pixels; 0 = to be measured
    f32 smooth_scroll_start;
    f32 smooth_scroll_target;
    f32 smooth_scroll_time_left;       // seconds; 0 when idle
    i32 first_drawn_line;              // the lines drawn in the last render; -1 and -2 when none was
    i32 last_drawn_line;
};

// Constructs an empty view: tab size 4, line numbers shown, text start 20, left margin 10, no
// click, no flash, no requests.
void TextViewInit(TextView* view);
// Releases the text and the two strings.
void TextViewDestroy(TextView* view);
// Releases the text buffer and the slices; line count 0.
void TextViewClearText(TextView* view);
// Releases the text and returns cursor, selection, scrolling, flash and every request to their
// constructed values; the line-number switch and the two strings stay.
void TextViewReset(TextView* view);
// Starts the short flash of a breakpoint's gutter disc.
void TextViewFlashBreakpoint(TextView* view, u32 breakpoint_id);
