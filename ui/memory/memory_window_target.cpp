// The memory windows and the target: reading pages, writing bytes, evaluating the address
// expression, and what stops, the end of a run and the style do to the windows.
#include <string.h>

#include "engine/interface/memory_interface.h"
#include "engine/interface/watch_interface.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/common/text_builder.h"
#include "ui/memory/memory_editor.h"

// Connects each memory window to the debug engine. It reads a page-aligned block of target memory
// into the window's buffer, writes single bytes back while the target is stopped, and turns the
// window's address expression into an address and a label. MemoryWindowsInstall gives every window
// read and write callbacks whose user data is the window itself, and page stepping goes through
// those callbacks. The address field is an ImGui input state owned by the window: Begin creates
// it, and End hands focus back and, when asked, copies its text into the expression and evaluates
// it with force. Run end clears each window's expression, highlights and pending requests, and
// style changes set the highlight and emphasis colours.
static bool ReadPageCallback(AppState* app, u64 address, void* user) {
    return MemoryWindowReadPage(app, address, static_cast<MemoryWindow*>(user));
}

static void WriteByteCallback(AppState* app, u8* page, u64 offset, u8 value, void* user) {
    MemoryWindowWriteByte(app, page, offset, value, static_cast<MemoryWindow*>(user));
}

// The user pointer is the window itself, so the static trampolines above can cast it back and
// route into MemoryWindowReadPage and MemoryWindowWriteByte.
void MemoryWindowsInstall(AppState* app) {
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* window = &app->memory_windows[i];
        window->read_page = ReadPageCallback;
        window->write_byte = WriteByteCallback;
        window->user = window;
    }
}

// Only a window that has begun an address edit owns a state; the pointer is nulled after deletion,
// so a second call returns at once.
void MemoryWindowDestroy(MemoryWindow* window) {
    if (!window->address_edit_state) return;
    window->address_edit_state->ClearFreeMemory();
    IM_DELETE(window->address_edit_state);
    window->address_edit_state = nullptr;
    window->address_editing = 0;
}

bool MemoryWindowReadPage(AppState* app, u64 address, MemoryWindow* window) {
    if (!app->engine || !window->page) return false;
    // Masking clears the low bits, which assumes the page size is a power of two; with a page size
    // of 0x1000, address 0x12345 gives base 0x12000.
    u64 base = address & ~(kMemoryPageSize - 1);
    // page_base moves even when the read fails, so page_valid is what says whether the buffer
    // holds that page; writes add their offset to this base.
    window->page_base = base;
    window->page_valid = engine_read_page_unpatched(app->engine, base, window->page) == 0 ? 1 : 0;
    return window->page_valid != 0;
}

bool MemoryWindowWriteByte(AppState* app, u8* page, u64 offset, u8 value, MemoryWindow* window) {
    // Bytes are written only while the target is stopped, and only at an offset inside one page
    // from page_base.
    if (!app->engine || !DebugIsStopped(app) || offset >= kMemoryPageSize) return false;
    // The engine keeps a byte under one of its breakpoints as that breakpoint's saved byte.
    if (engine_write_memory(app->engine, window->page_base + offset, value, 1) != 0) return false;
    // The cached page changes only after the engine accepted the write, so the view shows the new
    // byte without a re-read.
    if (page) page[offset] = value;
    // Watches are invalidated because a watched value may depend on the byte just changed.
    engine_invalidate_watches(app->engine);
    return true;
}

void MemoryWindowEvaluateAddress(AppState* app, MemoryWindow* window, bool force) {
    if (!DebugIsStopped(app) || !app->engine || window->expression[0] == 0) return;
    // The label starts with a space and the evaluator writes from index 1, so a failure leaves a
    // space followed by the error text.
    window->address_label[0] = ' ';
    window->address_label[1] = 0;
    u64 address = 0;
    u32 result = engine_evaluate_address(app->engine, window->expression, &address, window->address_label + 1,
                                         kMemoryAddressLabelSize - 1);
    if (result != 0) return;  // the label keeps the error text, the window its address
    // On success the whole label is replaced; address 0x1000 gives " (0000000000001000)".
    FormatBounded(window->address_label, kMemoryAddressLabelSize, " (%016llX)", static_cast<unsigned long long>(address));
    // Without force the view only jumps when the value moved, so automatic re-evaluation after
    // each stop leaves an unchanged view alone.
    if (address == window->evaluated_address && !force) return;
    window->evaluated_address = address;
    window->goto_request = 1;
}

void MemoryWindowApplyAddress(MemoryWindow* window, AppState* app) {
    ImGuiInputTextState* state = window->address_edit_state;
    if (state && state->TextA.Data) {
        // The length is clamped to leave room for the terminator in the expression buffer.
        u64 length = static_cast<u64>(state->CurLenA);
        if (length >= kMemoryExpressionSize) length = kMemoryExpressionSize - 1;
        memcpy(window->expression, state->TextA.Data, length);
        window->expression[length] = 0;
    }
    // Forced, so applying the same expression again still requests the jump.
    MemoryWindowEvaluateAddress(app, window, true);
}

void MemoryWindowsReevaluate(AppState* app) {
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* window = &app->memory_windows[i];
        if (window->reevaluate_automatically && window->expression[0]) MemoryWindowEvaluateAddress(app, window, false);
    }
}

void MemoryWindowsOnRunEnded(AppState* app) {
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* window = &app->memory_windows[i];
        // Every window is reset so nothing from the ended run is evaluated, highlighted or
        // re-read.
        window->expression[0] = 0;
        window->address_label[0] = 0;
        window->highlight_start = kMemoryNoOffset;
        window->highlight_end = kMemoryNoOffset;
        window->reread_request = 0;
        window->goto_request = 0;
        window->editing_offset = kMemoryNoOffset;
        // Passing false closes any open address edit without applying its text.
        MemoryWindowEndAddressEdit(window, app, false);
    }
}

void MemoryWindowsApplyStyle(AppState* app, i32 ui_style) {
    // Only style 1 counts as dark; every other value gets the light colours.
    bool dark = ui_style == 1;
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* window = &app->memory_windows[i];
        window->highlight_colour = dark ? 0x32FFFFFFu : 0x323F3F3Fu;
        // Starts from the dark emphasis colour; the light style replaces the colour channels and
        // keeps alpha at 1.
        f32 emphasis[4] = {1.0f, 1.0f, 0.0f, 1.0f};
        if (!dark) {
            emphasis[0] = 0.3882f;
            emphasis[1] = 0.0f;
            emphasis[2] = 0.3882f;
        }
        memcpy(window->address_emphasis_colour, emphasis, sizeof(emphasis));
    }
}

static bool ReadPageThroughWindow(AppState* app, MemoryWindow* window, u64 address) {
    return window->read_page ? window->read_page(app, address, window->user) : MemoryWindowReadPage(app, address, window);
}

bool MemoryWindowPrevPage(AppState* app, MemoryWindow* window) {
    // Base 0 has no previous page, since subtracting a page would wrap.
    if (app->target_state == kTargetNone || window->page_base == 0) return false;
    // Highlight offsets refer to the old page, so they are cleared.
    window->highlight_start = window->highlight_end = kMemoryNoOffset;
    // The read result is ignored; the step still returns true and page_valid records whether the
    // read worked.
    ReadPageThroughWindow(app, window, window->page_base - kMemoryPageSize);
    // Stepping back lands at the bottom of the previous page, stepping forward at the top of the
    // next one.
    window->page_scroll = kMemoryPageScrollBottom;
    return true;
}

bool MemoryWindowNextPage(AppState* app, MemoryWindow* window) {
    // The last page of the address space has no next one (the page base would wrap to 0).
    if (app->target_state == kTargetNone || window->page_base >= ~0ull - (kMemoryPageSize - 1)) return false;
    window->highlight_start = window->highlight_end = kMemoryNoOffset;
    ReadPageThroughWindow(app, window, window->page_base + kMemoryPageSize);
    window->page_scroll = kMemoryPageScrollTop;
    return true;
}

void MemoryWindowBeginAddressEdit(MemoryWindow* window, bool current_expression) {
    if (!window->address_edit_state) window->address_edit_state = IM_NEW(ImGuiInputTextState)();
    // The capacity matches the clamp in MemoryWindowApplyAddress.
    ImGui::InputTextStateInit(window->address_edit_state, current_expression ? window->expression : "",
                              static_cast<int>(kMemoryExpressionSize));
    if (current_expression) {
        // All of it selected, the cursor at its end.
        window->address_edit_state->SelectAll();
    }
    window->address_editing = 1;
}

void MemoryWindowEndAddressEdit(MemoryWindow* window, AppState* app, bool apply) {
    // Returns at once when no edit is open, which lets run end call this for every window.
    if (!window->address_editing) return;
    window->address_editing = 0;
    if (apply) MemoryWindowApplyAddress(window, app);
    // The field gives the keyboard back.
    if (ImGui::GetCurrentContext() && window->address_edit_state && window->address_edit_state->ID &&
        GImGui->ActiveId == window->address_edit_state->ID)
        ImGui::ClearActiveID();
}
