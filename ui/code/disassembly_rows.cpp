// The disassembly's rows and their text.
#include <stdlib.h>
#include <string.h>

#include "engine/disasm/disasm.h"
#include "engine/interface/disasm_interface.h"
#include "engine/interface/watch_interface.h"
#include "session/model/app_state.h"
#include "ui/code/disassembly.h"
#include "ui/text_view/text_view_model.h"

void DisassemblyAppendRow(u64 address, const u8* code, u32 code_length, const char* text, void* user) {
    DisassemblyRowBuffer* buffer = static_cast<DisassemblyRowBuffer*>(user);
    // Rows past kDisassemblyMaxRows are dropped; count only grows, which is why
    // DebugUpdateFunctionDisassembly resets collect.count before each disassembly.
    if (!buffer || !buffer->rows || buffer->count >= kDisassemblyMaxRows) return;
    DisassemblyRow* row = &buffer->rows[buffer->count++];
    row->address = address;
    // Code bytes past kDisassemblyMaxCodeBytes are cut; the zero fill keeps unused cells defined,
    // and a null code pointer leaves all the bytes zero while the length still counts.
    u32 length = code_length > kDisassemblyMaxCodeBytes ? kDisassemblyMaxCodeBytes : code_length;
    memset(row->code, 0, sizeof(row->code));
    if (code) memcpy(row->code, code, length);
    row->code_length = static_cast<i32>(length);

    // The engine's text may be as long as the row: padding the mnemonic must not push it past the end.
    const u32 room = kDisassemblyRowTextSize - 1;
    // Copies the mnemonic up to its first space, pads it and appends the operands; for example,
    // "mov rax, rbx" becomes "mov", 13 spaces to column 16, then "rax, rbx".
    u32 out = 0;
    const char* p = text ? text : "";
    while (*p && *p != ' ' && out < room) row->text[out++] = *p++;
    while (*p && *p != ' ') p++;
    // Text without a space is a bare mnemonic and gets no padding.
    if (*p == ' ') {
        // A mnemonic of 16 characters or more keeps one space before its operands.
        u32 pad_to = out < kDisassemblyMnemonicColumns ? kDisassemblyMnemonicColumns : out + 1;
        while (out < pad_to && out < room) row->text[out++] = ' ';
        // Only the single separating space is skipped; any later spaces in the operands are
        // copied.
        p++;
        while (*p && out < room) row->text[out++] = *p++;
    }
    // out never passes room, so the terminator always fits in the row's text.
    row->text[out] = 0;
}

static char* PutHex(char* out, u64 value, int digits, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Writes exactly digits characters, most significant nibble first, with no terminator, and
    // returns the position after them.
    for (int i = digits - 1; i >= 0; i--) *out++ = set[(value >> (i * 4)) & 15];
    return out;
}

void DisassemblyRebuildText(DisassemblyView* view) {
    // The lock is held for the whole rebuild, so the rows cannot be replaced between measuring
    // them and writing them.
    TicketLockGuard guard(&view->rows_lock);
    if (view->row_count <= 0) return;
    // 18 is 16 hexadecimal digits plus two spaces; each code cell takes three columns, two hex
    // digits or two spaces and then a space.
    const u64 address_bytes = view->ShowAddress ? 18 : 0;
    const u64 code_bytes = view->ShowCodeBytes ? 3 * kDisassemblyMaxCodeBytes : 0;
    u64 size = 0;
    for (i32 i = 0; i < view->row_count; i++) {
        // Counts a line feed for every row, one more than is written, plus the 1 added for the
        // terminator; measuring and writing both use strnlen, so they agree.
        size += address_bytes + code_bytes + strnlen(view->rows[i].text, kDisassemblyRowTextSize - 1) + 1;
    }
    char* buffer = static_cast<char*>(malloc(size + 1));
    if (!buffer) return;
    char* out = buffer;
    for (i32 i = 0; i < view->row_count; i++) {
        const DisassemblyRow& row = view->rows[i];
        if (view->ShowAddress) {
            out = PutHex(out, row.address, 16, true);
            *out++ = ' ';
            *out++ = ' ';
        }
        if (view->ShowCodeBytes) {
            i32 count = row.code_length < 0 ? 0 : row.code_length;
            for (u32 cell = 0; cell < kDisassemblyMaxCodeBytes; cell++) {
                if (static_cast<i32>(cell) < count) {
                    out = PutHex(out, row.code[cell], 2, false);
                } else {
                    *out++ = ' ';
                    *out++ = ' ';
                }
                *out++ = ' ';
            }
        }
        size_t text_length = strnlen(row.text, kDisassemblyRowTextSize - 1);
        memcpy(out, row.text, text_length);
        out += text_length;
        if (i + 1 < view->row_count) *out++ = '\n';
    }
    *out = 0;
    TextViewSetText(&view->view, buffer, 0);
}

bool DebugUpdateFunctionDisassembly(AppState* app, u64 address) {
    DisassemblyView* view = &app->disassembly;
    // The range is half-open: an address at range_end asks for a new range, and one inside keeps
    // the rows.
    if (address >= view->range_start && address < view->range_end) return false;
    if (!app->engine || !DisassemblyViewReserveRows(view)) return false;
    u64 start = 0;
    u64 end = 0;
    if (engine_get_disassembly_range(app->engine, address, &start, &end) != 0) return false;
    // Rows are gathered in the separate collect buffer first; the view's rows are replaced under
    // the lock only after the whole range has disassembled, so a failure leaves them intact.
    view->collect.count = 0;
    if (engine_disassemble_range(app->engine, start, end, DisassemblyAppendRow, &view->collect) != 0) return false;
    view->range_start = start;
    view->range_end = end;
    TicketLockGuard guard(&view->rows_lock);
    memcpy(view->rows, view->collect.rows, sizeof(DisassemblyRow) * static_cast<u64>(view->collect.count));
    view->row_count = view->collect.count;
    return true;
}

void DisassemblyGotoExpression(AppState* app, const char* text) {
    if (!DebugIsStopped(app) || !app->engine || !text) return;
    u64 address = 0;
    char error[4096];
    // The evaluator's error text is dropped: a failed evaluation simply returns.
    if (engine_evaluate_address(app->engine, text, &address, error, sizeof(error)) != 0) return;
    DebugUpdateFunctionDisassembly(app, address);
    // The row is selected even when the update returned false, because the address may already lie
    // inside the current range.
    DisassemblySelectAddress(&app->disassembly, address);
}
