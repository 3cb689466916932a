/*
 * Constructs one memory window with its defaults and marks windows for a page reread. Init zeroes
 * the whole record first, so every field not set here, the callbacks and expression included,
 * starts at zero or null; the page buffer is pointed at, not owned.
 */
#include "session/views/memory_window.h"

#include <string.h>

void MemoryWindowInit(MemoryWindow* window, const char* title, u8* page) {
    memset(window, 0, sizeof(*window));
    window->title = title;
    window->ShowWnd = 1;
    window->NumColumns = 16;
    window->show_options = 1;
    window->ShowAscii = 1;
    window->GreyOutZeros = 1;
    window->UpperCaseHex = 1;
    window->reevaluate_automatically = 1;
    // The dark style's colours until the style is applied.
    window->highlight_colour = 0x32FFFFFFu;
    window->address_emphasis_colour[0] = 1.0f;
    window->address_emphasis_colour[1] = 1.0f;
    // Index 2 stays 0 from the memset, so red, green and alpha are full and blue is off.
    window->address_emphasis_colour[3] = 1.0f;
    window->user = window;
    // Every offset starts as kMemoryNoOffset, since 0 is a real offset in the page.
    window->preview_offset = kMemoryNoOffset;
    window->editing_offset = kMemoryNoOffset;
    window->goto_offset = kMemoryNoOffset;
    window->highlight_start = kMemoryNoOffset;
    window->highlight_end = kMemoryNoOffset;
    window->menu_offset = kMemoryNoOffset;
    window->preview_byte_order = kPreviewLittleEndian;
    window->preview_type = kPreviewInt32;
    window->page = page;
}

void MemoryWindowsRequestReread(MemoryWindow* windows, u32 count) {
    // Only sets the flag; each window's next draw does the read.
    for (u32 i = 0; i < count; i++) windows[i].reread_request = 1;
}
