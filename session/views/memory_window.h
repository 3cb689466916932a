#pragma once
// The four memory windows: one 4096-byte page of the target each, as a grid of bytes with an ASCII
// column, an address expression evaluated at the stopped target and an optional typed preview.
#include "foundation/types.h"

struct AppState;
struct ImGuiInputTextState;  // the user-interface library's edit state, owned by the windows' code

constexpr u32 kMemoryWindowCount = 4;
constexpr u64 kMemoryPageSize = 4096;
constexpr u64 kMemoryNoOffset = ~0ull;    // "none" for the offsets of a window
constexpr u32 kMemoryExpressionSize = 512;
constexpr u32 kMemoryAddressLabelSize = 2048;
constexpr i32 kMemoryMinColumns = 4;

enum MemoryPreviewType : i32 {
    kPreviewInt8 = 0,
    kPreviewUint8 = 1,
    kPreviewInt16 = 2,
    kPreviewUint16 = 3,
    kPreviewInt32 = 4,
    kPreviewUint32 = 5,
    kPreviewInt64 = 6,
    kPreviewUint64 = 7,
    kPreviewFloat = 8,
    kPreviewDouble = 9,
};

enum MemoryPreviewByteOrder : i32 {
    kPreviewLittleEndian = 0,
    kPreviewBigEndian = 1,
};

// MemoryWindow::page_scroll: where the grid scrolls after paging.
enum MemoryPageScroll : u8 {
    kMemoryPageScrollNone = 0,
    kMemoryPageScrollTop = 1,     // after "Next page"
    kMemoryPageScrollBottom = 2,  // after "Prev page"
};

typedef u8 (*MemoryReadByteFn)(const u8* page, u64 offset);
typedef void (*MemoryWriteByteFn)(AppState* app, u8* page, u64 offset, u8 value, void* user);
typedef bool (*MemoryHighlightFn)(const u8* page, u64 offset);
typedef bool (*MemoryReadPageFn)(AppState* app, u64 address, void* user);

struct MemoryWindow {
    u8 focus_request;
    const char* title;            // "Memory 1" to "Memory 4"
    u8 ShowWnd;                   // window open
    u8 ReadOnly;                  // no editing
    i32 NumColumns;               // bytes per row; kept at 4 or more
    u8 show_options;              // the options line below the grid (always 1)
    u8 ShowDataPreview;
    u8 ShowHexII;
    u8 ShowAscii;
    u8 GreyOutZeros;
    u8 UpperCaseHex;
    i32 columns_per_group;        // extra space after every group of this many columns; 0 = none
    i32 address_digits;           // digits of the row address; 0 = as many as the highest address needs
    u8 reevaluate_automatically;  // re-evaluate the expression at each stop (not saved)
    u32 highlight_colour;         // packed colour behind highlighted bytes
    f32 address_emphasis_colour[4];  // RGBA of the address of the row holding the first highlighted byte
    MemoryReadByteFn read_byte;      // optional; null
    MemoryWriteByteFn write_byte;    // installed by the windows' code
    MemoryHighlightFn highlight_test;  // optional; null
    MemoryReadPageFn read_page;      // installed by the windows' code
    void* user;                      // the window itself
    u8 contents_width_changed;       // resize the window to its contents at the end of the draw
    u64 preview_offset;              // kMemoryNoOffset = none
    u64 editing_offset;              // kMemoryNoOffset = none
    u8 take_focus;                   // give the byte editor the keyboard focus at the next draw
    char data_input_text[32];        // text of the byte editor
    char address_input_text[32];     // the edited byte's address, formatted
    u64 goto_offset;                 // kMemoryNoOffset = none
    u64 highlight_start;             // highlighted offsets [start, end); kMemoryNoOffset = none
    u64 highlight_end;
    i32 preview_byte_order;          // MemoryPreviewByteOrder
    i32 preview_type;                // MemoryPreviewType
    u64 menu_offset;                 // byte under the mouse when the options menu opened; kMemoryNoOffset = none
    ImGuiInputTextState* address_edit_state;  // the address field's edit state while it is edited; owned by
                                              // the windows' code, null until it makes one
    u8 address_editing;
    char expression[kMemoryExpressionSize];   // the address expression
    u64 page_base;                   // address of the page shown; a multiple of 4096
    u8* page;                        // this window's 4096-byte page buffer (owned by AppState)
    u8 page_valid;                   // the last read succeeded
    u8 reread_request;               // read the page again at the next draw
    u8 goto_request;                 // read the evaluated address's page at the next draw and highlight it
    u64 evaluated_address;           // last value of the expression
    u8 page_scroll;                  // MemoryPageScroll: the grid's scroll at the next draw after paging
    char address_label[kMemoryAddressLabelSize];  // " (%p)" or a space and the evaluation's error text
};

// Constructs a window on its page buffer: shown, 16 columns, ASCII, grey zeroes and upper-case hex on,
// re-evaluation on, Int32 little-endian preview, every offset none. The read and write callbacks stay
// null until the windows' code installs them.
void MemoryWindowInit(MemoryWindow* window, const char* title, u8* page);
// Asks every window to read its page again at its next draw.
void MemoryWindowsRequestReread(MemoryWindow* windows, u32 count);
