/*
 * Turns the value records of each watch's result stream into table rows: DrawWatchRootRows opens a
 * reader over an entry's stream under its lock, and DrawWatchRow reads one record, formats its
 * value and recurses into pointees, members and array elements. Each row goes through EmitRow,
 * which numbers it, checks its selection, records its context-menu actions, writes its copy text
 * and hands it to the drawer's callbacks. All of this shares one WatchDrawContext, which
 * WatchDrawContextInit must set up first, plus file-level buffers for the expression path, copy
 * text and value text. A record's header end offset, not the payload the walk consumed, decides
 * where the next record starts. WatchValueEditStart later turns the per-row info captured during
 * the walk into the starting text of an edit.
 */
#include "ui/watch_rows.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "expr/value_record.h"
#include "foundation/utf8.h"
#include "ui/watch_result_store.h"
#include "ui/watch_row_tree.h"

namespace {

// These buffers are shared by every context. Copy text accumulates across a whole walk, while
// value text is rewritten for each row, so a row's value span stays valid only until the next
// record is formatted; EmitRow runs before any recursion for that reason.
char g_WatchCopyText[kWatchCopyTextSize];
char g_WatchPathBuffer[kWatchPathSize];
char g_WatchValueText[kWatchValueTextSize];
// A 16-bit string's text converted for its copy.
char g_WatchWideText[kWatchValueTextSize];

// Bounds the stack buffers that hold pointee and member names; longer names are cut to fit.
constexpr u32 kNameSize = 600;

// Picks the layout CopyRow writes for a row's full copy line; WatchRowEnd adds the trailing ';',
// any root comment and the line feed.
enum CopyForm {
    kCopyPlain,      // name;value;type
    kCopyVoid,       // name;<N/A>;void
    kCopyError,      // name;value;
    kCopyDump,       // name;;type
    kCopyMatrix,     // name up to ',';[rows];type
    kCopyText,       // name;text;type
    kCopyLines,      // name;value with line feeds as ',';type
};

// Kinds 0x40 and 0x41 keep the record's own flags instead of int_flags, so the hexadecimal setting
// is not forced onto them.
bool IsFloatType(u32 type) { return type == 0x40 || type == 0x41; }

// One byte per table row. Capacity grows in whole steps until it covers count; if the step were
// 64, capacity 64 with count 200 goes 128, 192, 256. On realloc failure data and capacity are left
// as they were and false is returned.
bool GrowSelection(RowSelection* selection, i32 count) {
    if (count <= selection->capacity) return true;
    i32 capacity = selection->capacity + kRowSelectionGrowStep;
    while (capacity < count) capacity += kRowSelectionGrowStep;
    void* grown = realloc(selection->data, static_cast<u64>(capacity));
    if (!grown) return false;
    selection->data = static_cast<u8*>(grown);
    // Only the new tail is zeroed, so rows beyond the old capacity start unselected.
    memset(selection->data + selection->capacity, 0, static_cast<u64>(capacity - selection->capacity));
    selection->capacity = capacity;
    return true;
}

// A null selection, a negative row or a row past count all read as unselected.
bool RowSelected(const WatchDrawContext* context, i32 table_row) {
    const RowSelection* s = context->selection;
    return s && table_row >= 0 && table_row < s->count && s->data[table_row];
}

// "*name" of the name cut at its last ','.
void PointeeName(char* out, const char* name) {
    const char* comma = strrchr(name, ',');
    u64 n = comma ? static_cast<u64>(comma - name) : strlen(name);
    // Leaves room for the leading '*' and the NUL: at most 598 name bytes for the 600-byte buffer.
    // For example "p,x" becomes "*p".
    if (n > kNameSize - 2) n = kNameSize - 2;
    out[0] = '*';
    memcpy(out + 1, name, n);
    out[n + 1] = 0;
}

// Four spaces per nesting level; they only land in the copy text for a selected row while copying.
void CopyIndent(WatchDrawContext* context, u8 selected) {
    for (u32 i = 0; i < context->depth; i++) CopyTextPrintf(context, selected, "    ");
}

// Line feeds become ',' so that a value stays on its copied line.
void AppendFlattened(WatchDrawContext* context, u8 selected, TextSpan text) {
    for (u64 i = 0; i < text.length; i++) {
        char c = text.text[i] == '\n' ? ',' : text.text[i];
        // Goes through CopyTextPrintf one character at a time, so the same selection and mode
        // checks apply.
        CopyTextPrintf(context, selected, "%c", c);
    }
}

// The text of a string or disassembly record's payload, as the views show it.
TextSpan SpecialTextOf(ValueRecordReader payload, u16 kind, u32 flags, char* scratch, u64 scratch_size) {
    i32 count = static_cast<i32>(ValueRecordReadU32(&payload));
    if (count < 0) return TextSpan{"???", 3};
    const u8* bytes = ValueRecordReadBytes(&payload, static_cast<u64>(count));
    if (!bytes) return TextSpan{"", 0};
    if (kind == kSpecialString && !(flags & kSpecialFlagNarrowText)) {
        // Wide text holds two bytes per unit, so a count of 10 bytes gives 5 units to convert.
        u32 units = static_cast<u32>(count) / 2;
        i32 n = utf8_from_wide(reinterpret_cast<const wchar_t*>(bytes), units, scratch, static_cast<i32>(scratch_size));
        if (n <= 0 && units) {
            // Too long for the scratch text: as much of it as fits.
            u32 fit = static_cast<u32>(scratch_size / 4);
            n = utf8_from_wide(reinterpret_cast<const wchar_t*>(bytes), units < fit ? units : fit, scratch,
                               static_cast<i32>(scratch_size));
        }
        return TextSpan{scratch, n > 0 ? static_cast<u64>(n) : 0};
    }
    // Narrow strings and disassembly are returned in place, pointing into the record stream, so
    // the span lives only as long as that stream.
    return TextSpan{reinterpret_cast<const char*>(bytes), static_cast<u64>(count)};
}

// Reads element kind, rows, columns and a skipped u16, then rows*columns 4-byte floats. Only
// element kind 0x40 is written; any other kind, or too few bytes, leaves nothing between the
// semicolons.
void CopyMatrix(WatchDrawContext* context, u8 selected, ValueRecordReader payload) {
    u32 element_kind = ValueRecordReadU32(&payload);
    u8 rows = ValueRecordReadU8(&payload);
    u8 columns = ValueRecordReadU8(&payload);
    ValueRecordReadU16(&payload);
    const u8* floats = ValueRecordReadBytes(&payload, 4ull * rows * columns);
    if (element_kind != 0x40 || !floats) return;
    for (u32 r = 0; r < rows; r++) {
        CopyTextPrintf(context, selected, r ? ",[" : "[");
        for (u32 c = 0; c < columns; c++) {
            // For a 2x3 matrix at r=1, c=1 the column-major index is 1+1*2=3 and the row-major one
            // is 1*3+1=4.
            u32 index = context->column_major ? r + c * rows : r * columns + c;
            f32 f;
            // Copied out bytewise because the floats sit at arbitrary offsets in the record.
            memcpy(&f, floats + 4 * index, 4);
            CopyTextPrintf(context, selected, c ? " %f" : "%f", static_cast<double>(f));
        }
        CopyTextPrintf(context, selected, "]");
    }
}

// Two independent outputs: with copy, an indented line in the chosen form; with copy_value, the
// value alone followed by a line feed. Both go through CopyTextPrintf, so unselected rows add
// nothing.
void CopyRow(WatchDrawContext* context, const WatchRowOutput* row, CopyForm form) {
    u8 selected = row->selected;
    if (context->copy) {
        CopyIndent(context, selected);
        switch (form) {
        case kCopyPlain:
            CopyTextPrintf(context, selected, "%s;%.*s;%.*s", row->name, static_cast<int>(row->value.length), row->value.text,
                           static_cast<int>(row->type.length), row->type.text);
            break;
        case kCopyVoid: CopyTextPrintf(context, selected, "%s;<N/A>;void", row->name); break;
        case kCopyError:
            CopyTextPrintf(context, selected, "%s;%.*s;", row->name, static_cast<int>(row->value.length), row->value.text);
            break;
        case kCopyDump:
            CopyTextPrintf(context, selected, "%s;;%.*s", row->name, static_cast<int>(row->type.length), row->type.text);
            break;
        case kCopyMatrix: {
            // The matrix name is cut at its first ',', while PointeeName cuts at the last one.
            const char* comma = strchr(row->name, ',');
            int n = static_cast<int>(comma ? comma - row->name : static_cast<i64>(strlen(row->name)));
            CopyTextPrintf(context, selected, "%.*s;", n, row->name);
            CopyMatrix(context, selected, row->payload);
            CopyTextPrintf(context, selected, ";%.*s", static_cast<int>(row->type.length), row->type.text);
            break;
        }
        case kCopyText:
        case kCopyLines:
            CopyTextPrintf(context, selected, "%s;", row->name);
            if (form == kCopyLines) AppendFlattened(context, selected, row->value);
            else CopyTextPrintf(context, selected, "%.*s", static_cast<int>(row->value.length), row->value.text);
            CopyTextPrintf(context, selected, ";%.*s", static_cast<int>(row->type.length), row->type.text);
            break;
        }
    }
    if (context->copy_value) {
        // Text and Lines forms flatten line feeds here as well, so each value-only copy takes
        // exactly one line.
        if (form == kCopyLines || form == kCopyText) AppendFlattened(context, selected, row->value);
        else if (form == kCopyVoid) CopyTextPrintf(context, selected, "N/A");
        else CopyTextPrintf(context, selected, "%.*s", static_cast<int>(row->value.length), row->value.text);
        CopyTextPrintf(context, selected, "\n");
    }
}

// Ignores a missing list, empty paths and paths that would not fit a fixed entry with their NUL.
// The list grows by 16 entries at a time; if realloc fails the path is dropped. Duplicates are not
// filtered.
void AddWatchPath(WatchDrawContext* context, const char* text) {
    WatchAddedPaths* added = context->added;
    u64 n = strlen(text);
    if (!added || n == 0 || n >= kWatchEntryTextSize) return;
    if (added->count == added->capacity) {
        u32 capacity = added->capacity + 16;
        void* grown = realloc(static_cast<void*>(added->paths), sizeof(added->paths[0]) * capacity);
        if (!grown) return;
        added->paths = static_cast<char(*)[kWatchEntryTextSize]>(grown);
        added->capacity = capacity;
    }
    // Copies n+1 bytes so the stored path keeps its terminator.
    memcpy(added->paths[added->count], text, n + 1);
    added->count += 1;
}

void SetAction(WatchRowAction* action, const char* path, bool take_address, u64 size) {
    if (!action) return;
    // The address form wraps the path as "&(path)"; snprintf cuts either form to the action's
    // buffer.
    if (take_address) snprintf(action->path, sizeof(action->path), "&(%s)", path);
    else snprintf(action->path, sizeof(action->path), "%s", path);
    action->size = size;
    action->set = 1;
}

// The one-frame actions of a selected row, and what the context menu may offer for it.
void RowActions(WatchDrawContext* context, const WatchRowOutput* row, u64 record_size, bool has_value) {
    // Only selected rows add watches or set actions, and only they narrow what the menu may offer.
    if (!row->selected) return;
    const WatchPathBuilder& path = context->path;
    // A path counts as usable only if it has not been marked lost and is not empty.
    bool named = !path.lost && path.length > 0;
    if (context->add_watch && named) AddWatchPath(context, path.start);
    bool allowed = has_value && named && WatchRowActionAllowed(row->kind);
    bool stopped = context->app && DebugIsStopped(context->app);
    // send_allowed and break_allowed start at 1 and are only ever cleared, so the menu offers an
    // action only when every selected row allows it. Break also needs the debuggee stopped.
    if (!allowed) context->send_allowed = 0;
    if (!allowed || !stopped) context->break_allowed = 0;
    if (context->send_to_memory && allowed) SetAction(context->send_action, path.start, WatchRowSendTakesAddress(row->kind), 0);
    if (context->break_on_change && allowed && stopped) {
        // A zero record size gives a zero break size, and then no break action is set.
        u64 size = WatchBreakSizeOf(record_size);
        if (size) SetAction(context->break_action, path.start, WatchRowBreakTakesAddress(row->kind), size);
    }
}

// Hands a finished row to the drawing, with its actions and copy text.
void EmitRow(WatchDrawContext* context, WatchRowOutput* row, CopyForm form, bool draws_row, u64 record_size,
             bool has_value = true) {
    // info and path are filled even for rows that take no table row, so a rows_only drawer still
    // sees them.
    row->info = &context->info;
    row->path = context->path.lost || context->path.length == 0 ? nullptr : context->path.start;
    // A merged row outside rows_only mode is not drawn at all. In rows_only mode it reaches
    // draw_row without a table row, selection, actions or copy text.
    if (!draws_row) {
        if (context->rows_only && context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, row);
        return;
    }
    // The counter was already advanced for this row by WatchTableNextRow in DrawWatchRow.
    row->table_row = context->table_row_counter;
    row->selected = RowSelected(context, row->table_row) ? 1 : 0;
    row->expand_state = context->expand_state;
    // Actions and copy text come before the drawer runs, and WatchRowEnd afterwards closes the
    // copy line.
    RowActions(context, row, record_size, has_value);
    CopyRow(context, row, form);
    if (context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, row);
    WatchRowEnd(context, row);
}

u8 ColourOf(u32 flags) {
    // Not-current wins over changed when both flags are set.
    if (flags & kVrecFlagNotCurrent) return kValueColourDisabled;
    if (flags & kVrecFlagChanged) return kValueColourChanged;
    return kValueColourText;
}

// The span points into the builder's buffer and is overwritten when that buffer is reused.
TextSpan Finish(TextBuilder* b) { return TextSpan{b->buffer, b->length}; }

// When previews are present the record carries a u64 length followed by that many token bytes. If
// those bytes are missing, both outputs stay null and zero.
void SkipPreview(ValueRecordReader* reader, bool has_previews, const u8** tokens, u64* length) {
    *tokens = nullptr;
    *length = 0;
    if (!has_previews) return;
    u64 n = ValueRecordReadU64(reader);
    const u8* at = ValueRecordReadBytes(reader, n);
    if (at) {
        *tokens = at;
        *length = n;
    }
}

}  // namespace

void WatchDrawContextInit(WatchDrawContext* context, AppState* app, WatchWindow* window, u8 tooltip) {
    // Every field not set below starts at zero, and so is off.
    memset(static_cast<void*>(context), 0, sizeof(*context));
    context->app = app;
    context->window = window;
    context->selection = &window->selection;
    // Starts at -1 so the first WatchTableNextRow numbers its row 0.
    context->table_row_counter = -1;
    context->hovered_table_row = -1;
    context->cursor_table_row = window->cursor_row;
    context->draw_name = 1;
    context->draw_value = 1;
    context->show_type = window->ShowType;
    context->show_comment = window->ShowComment;
    context->hexadecimal = window->Hexadecimal;
    context->column_major = window->ColumnMaj;
    context->tooltip = tooltip;
    context->has_previews = 1;
    context->element_index = -1;
    context->caches = ValueTextCaches{&app->system_messages, &app->intern_table};
    context->send_allowed = 1;
    context->break_allowed = 1;
    // The path lives in the shared static buffer and starts empty, neither parenthesised nor lost.
    context->path = WatchPathBuilder{g_WatchPathBuffer, 0, kWatchPathSize, 0, 0};
    g_WatchPathBuffer[0] = 0;
    // The builder gets one byte less than the buffer, so it never reaches the last byte.
    context->copy_text = TextBuilderOn(g_WatchCopyText, sizeof(g_WatchCopyText) - 1);
    context->format_mask = kFormatAsAllGroups;
}

// Cantor pairing of row and watch index. Row 2 with watch 1 gives s=3, so 3*4/2+2=8. Different
// pairs give different ids until the u32 arithmetic overflows.
u32 WatchRowScopeId(u32 row, u32 watch_index) {
    u32 s = row + watch_index;
    return s * (s + 1) / 2 + row;
}

bool WatchRowActionAllowed(u16 kind) {
    // Rows of these kinds never get send or break actions, and selecting one disables both in the
    // menu.
    switch (kind) {
    case kVrecNoType: case kVrecVoid: case kVrecErrorText: case kVrecSimd16: case kVrecSimd32: case kVrecSimd64:
    case kSpecialVector128: case kSpecialVector256: case kSpecialVector512:
        return false;
    default: return true;
    }
}

bool WatchRowSendTakesAddress(u16 kind) {
    switch (kind) {
    // The listed kinds and the four ranges below are sent as "&(path)"; every other kind sends its
    // path as it is.
    case kVrecEnum: case kVrecClass: case kVrecUnion: case kVrecBitfield: case 0x08: case 0x40: case 0x41: case 0x68:
    case 0x69:
        return true;
    default: break;
    }
    return (kind >= 0x10 && kind <= 0x14) || (kind >= 0x20 && kind <= 0x24) || (kind >= 0x30 && kind <= 0x33) ||
           (kind >= 0x70 && kind <= 0x7C);
}

// Every kind except the scalar and enumerator specials takes the address of its path for a break.
bool WatchRowBreakTakesAddress(u16 kind) { return kind != kSpecialScalar && kind != kSpecialEnumerator; }

// Rounds up to a break width of 1, 2, 4 or 8: 3 becomes 4 and 6 becomes 8. Zero stays 0, which
// means no break.
u64 WatchBreakSizeOf(u64 value_size) {
    if (value_size == 0) return 0;
    if (value_size == 3) return 4;
    if (value_size > 4) return 8;
    return value_size;
}

void CopyTextPrintf(WatchDrawContext* context, u8 selected, const char* format, ...) {
    // Callers may call this unconditionally; it writes only for a selected row while some copy
    // mode is on.
    if (!selected || !(context->copy || context->copy_value)) return;
    va_list args;
    va_start(args, format);
    TextBuilderVPrintf(&context->copy_text, format, args);
    va_end(args);
}

// Gives the next table row its number and resets the per-row info and hover state.
void WatchTableNextRow(WatchDrawContext* context, u32 row, u32 expand_state) {
    context->row = row;
    context->expand_state = expand_state;
    context->hovered_part = kRowPartNone;
    memset(&context->info, 0, sizeof(context->info));
    context->table_row_counter += 1;
    i32 table_row = context->table_row_counter;
    RowSelection* selection = context->selection;
    // Extends the selection so data[table_row] exists, filling new rows with zero. If growth
    // fails, the row stays past count and reads as unselected.
    if (selection && selection->count <= table_row && GrowSelection(selection, table_row + 1)) {
        while (selection->count <= table_row) selection->data[selection->count++] = 0;
    }
    // Tooltip walks do not count selected rows.
    if (!context->tooltip && RowSelected(context, table_row)) context->selected_rows += 1;
    // Remembers the watch index, row id and expand state of the row under the cursor.
    if (table_row == context->cursor_table_row) {
        context->cursor_watch_index = context->watch_index;
        context->cursor_row = row;
        context->cursor_expand_state = expand_state;
    }
    // Counts the row against the current watch entry, together with first_table_row set in
    // DrawWatchRootRows.
    if (context->entry) context->entry->table_rows += 1;
}

void WatchRowEnd(WatchDrawContext* context, const WatchRowOutput* row) {
    // Only full copy mode closes rows here; value-only copies end their own line in CopyRow.
    if (!context->copy) return;
    CopyTextPrintf(context, row->selected, ";");
    if (row->is_root && context->entry) CopyTextPrintf(context, row->selected, "%s", context->entry->comment);
    CopyTextPrintf(context, row->selected, "\n");
}

// Resets the path, depth, element state and stop flag for one entry, then walks its records, or
// draws the bare expression if it has none.
void DrawWatchRootRows(WatchDrawContext* context, WatchEntry* entry, u32 watch_index) {
    context->entry = entry;
    context->watch_index = watch_index;
    // The entry's first row is the number the next WatchTableNextRow will assign.
    entry->first_table_row = static_cast<u32>(context->table_row_counter + 1);
    entry->table_rows = 0;
    context->path.length = 0;
    context->path.needs_parentheses = 0;
    context->path.lost = 0;
    context->path.start[0] = 0;
    context->depth = 0;
    context->element_index = -1;
    context->stop = 0;
    if (entry->engine_watch) {
        // The lock is held for the whole walk, and the reader and every text span taken from it
        // point into result_stream.data.
        TicketLockGuard guard(&entry->result_stream.lock);
        if (entry->result_stream.size > 0) {
            ValueRecordReader reader = ValueRecordReaderOn(entry->result_stream.data, entry->result_stream.size);
            // The reader is a local, so context->reader is cleared before returning and never
            // refers to it afterwards.
            context->reader = &reader;
            DrawWatchRow(context, entry->expression, 0, 0);
            context->reader = nullptr;
            return;
        }
    }
    // A watch without a result: its expression alone.
    WatchTableNextRow(context, 0, kRowLeaf);
    WatchRowOutput row{};
    row.row = 0;
    row.is_root = 1;
    row.name = entry->expression;
    row.value = TextSpan{"", 0};
    row.type = TextSpan{"", 0};
    row.comment = entry->comment;
    // The path holds the expression while the row is drawn and is restored at the end.
    WatchPathSaved saved = ExprTextAppendArg(&context->path, entry->expression);
    row.info = &context->info;
    row.path = entry->expression;
    row.table_row = context->table_row_counter;
    row.selected = RowSelected(context, row.table_row) ? 1 : 0;
    if (row.selected && context->add_watch && entry->expression[0]) AddWatchPath(context, entry->expression);
    // A selected row without a result can take neither send nor break.
    if (row.selected) {
        context->send_allowed = 0;
        context->break_allowed = 0;
    }
    // With WatchRowEnd this gives "x;;;c" plus a line feed for expression "x" with comment "c",
    // keeping the field count of other rows.
    if (context->copy) CopyTextPrintf(context, row.selected, "%s;;", entry->expression);
    if (context->copy_value) CopyTextPrintf(context, row.selected, "\n");
    if (context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, &row);
    WatchRowEnd(context, &row);
    WatchPathRestore(&context->path, &saved);
}

// Reads one record at the reader and draws it, then recurses into any child records it carries.
// merged suppresses its own row, and keep_path stops it from adding its name to the path.
void DrawWatchRow(WatchDrawContext* context, const char* name, u8 merged, u8 keep_path) {
    ValueRecordReader* reader = context->reader;
    u64 record_start = ValueRecordOffset(reader);
    ValueRecordHeader header;
    if (!ValueRecordReadHeader(reader, &header)) {
        // stop ends every enclosing member and element loop, so a broken stream ends the walk.
        context->stop = 1;
        return;
    }
    u32 flags = header.flags;
    // A nonzero node id marks every non-root record as a child row.
    if (header.node_id != 0) flags |= kRecordFlagChildRow;
    u32 int_flags = flags;
    // The hexadecimal setting applies only when the record has no explicit integer format.
    if (context->hexadecimal && !(flags & kFormatExplicitIntegerMask)) int_flags |= kFormatHex;
    u16 kind = header.kind;
    // Only the top record of a drawn, non-merged walk at depth 0 is the root row.
    bool is_root = header.node_id == 0 && !context->rows_only && !merged && context->depth == 0;
    bool draws_row = !merged && !context->rows_only;
    u32 scope = WatchRowScopeId(header.node_id, context->watch_index);
    if (context->drawer && context->drawer->push_scope) context->drawer->push_scope(context, scope);

    // An array element is named by its index and address.
    char element_name[256];
    // An element is named by its index, address and offset from the array base. Index 3 with width
    // 2 at 0x1010 from base 0x1000 gives "[ 3] 0x1010 <+16>", or "[ 3] 0x1010 <+0x10>" in hex.
    i64 element_index = context->element_index;
    if (element_index >= 0) {
        long long offset = static_cast<long long>(header.address - context->element_base);
        int width = static_cast<int>(context->element_width);
        unsigned long long address = header.address;
        if (int_flags & kFormatHex)
            snprintf(element_name, sizeof(element_name), "[%*llx] 0x%llX <+0x%llx>", width,
                     static_cast<unsigned long long>(element_index), address, static_cast<unsigned long long>(offset));
        else if (int_flags & kFormatHexUpper)
            snprintf(element_name, sizeof(element_name), "[%*llX] 0x%llX <+0x%llX>", width,
                     static_cast<unsigned long long>(element_index), address, static_cast<unsigned long long>(offset));
        else
            snprintf(element_name, sizeof(element_name), "[%*lld] 0x%llX <+%lld>", width, static_cast<long long>(element_index),
                     address, offset);
        name = element_name;
    }

    u32 expand_state = kRowLeaf;
    // The low flag bits set the expand state: 2 in the low two bits is collapsible unless
    // unreadable, 3 in the low three bits is expanded, and anything else is a leaf.
    if ((flags & 3) == 2 && !(flags & kVrecFlagUnreadable)) expand_state = kRowCollapsed;
    else if ((flags & 7) == 3) expand_state = kRowExpanded;
    // Rows that are not drawn take no table row, but their info is still cleared.
    if (draws_row) WatchTableNextRow(context, header.node_id, expand_state);
    else memset(&context->info, 0, sizeof(context->info));
    context->row = header.node_id;

    // The path of this row's value.
    WatchPathSaved saved = {0, context->path.length, context->path.needs_parentheses, context->path.lost};
    if (element_index >= 0) {
        char index[32];
        snprintf(index, sizeof(index), "[%lld]", static_cast<long long>(element_index));
        saved = ExprTextAppendArg(&context->path, index);
    } else if (!keep_path) {
        // Top-level "__params" and "__locals" add nothing to an empty path, so their members start
        // paths of their own.
        bool list_root = strcmp(name, "__params") == 0 || strcmp(name, "__locals") == 0;
        if (context->path.length > 0 || !list_root) saved = ExprTextAppendArg(&context->path, name);
    }
    // Cleared here so this element's own children are not named as elements.
    context->element_index = -1;

    // Each selected root with a result ANDs its capability into format_mask, which starts as all
    // groups, so only formats every such root supports remain.
    if (is_root && context->entry && context->entry->last_result.kind != kWatchResultNone &&
        RowSelected(context, context->table_row_counter))
        context->format_mask &= context->entry->last_result.capability;

    WatchRowOutput row{};
    row.row = header.node_id;
    row.depth = context->depth;
    row.kind = kind;
    row.flags = flags;
    row.is_root = is_root ? 1 : 0;
    row.name = name ? name : "";
    row.comment = is_root && context->entry ? context->entry->comment : "";
    row.colour = ColourOf(flags);
    row.type = TextSpan{"", 0};
    row.show_freeze = is_root && !context->tooltip && kind != kVrecFunctionPointer && !(flags & kRecordFlagChildRow) &&
                      !(flags & kVrecFlagUnreadable);
    // The value is formatted into the shared value buffer.
    TextBuilder value = TextBuilderOn(g_WatchValueText, sizeof(g_WatchValueText));
    bool unreadable = (flags & kVrecFlagUnreadable) != 0;
    WatchRowInfo* info = &context->info;
    info->address = header.address;
    info->flags = flags;

    // A copy taken before the value is read, so the raw payload can be read again for special text
    // and matrix copies.
    ValueRecordReader payload = *reader;
    TextSpan special_type;
    // A special kind the formatter rejects falls through to the switch below.
    if (kind >= kSpecialScalar && kind <= kSpecialColumns &&
        FormatSpecialValue(&context->caches, reader, kind, flags,
                           context->hexadecimal && !(flags & kFormatExplicitIntegerMask) ? kFormatHex : 0, &value,
                           &special_type)) {
        row.type = special_type;
        row.payload = payload;
        // Most special values copy with line feeds flattened. A readable memory dump copies an
        // empty value, a matrix copies its numbers, and strings and disassembly copy their raw
        // text.
        CopyForm form = kCopyLines;
        if (kind == kSpecialMemoryDump && !unreadable) form = kCopyDump;
        else if (kind == kSpecialMatrix) form = kCopyMatrix;
        row.value = Finish(&value);
        if (kind == kSpecialString || kind == kSpecialDisassembly) {
            row.value = SpecialTextOf(payload, kind, flags, g_WatchWideText, sizeof(g_WatchWideText));
            form = kCopyText;
        }
        row.show_freeze = row.show_freeze && kind != kSpecialColumns;
        EmitRow(context, &row, form, draws_row, header.size);
    } else {
        switch (kind) {
        case kVrecVoid:
            row.value = TextSpan{"N/A", 3};
            row.type = TextSpan{"void", 4};
            // The false has_value means a selected void row gets no actions and disables send and
            // break.
            EmitRow(context, &row, kCopyVoid, draws_row, header.size, false);
            break;
        case kVrecErrorText: {
            row.value = ValueRecordReadText(reader);
            row.colour = kValueColourError;
            row.show_freeze = false;
            EmitRow(context, &row, kCopyError, draws_row, header.size, false);
            break;
        }
        case kVrecNoType:
            // Uses the row's name, so for an array element the message quotes the element name.
            TextBuilderPrintf(&value, "Identifier \"%s\" not found", row.name);
            row.value = Finish(&value);
            row.colour = kValueColourError;
            EmitRow(context, &row, kCopyError, draws_row, header.size, false);
            break;
        case kVrecSimd16:
        case kVrecSimd32:
        case kVrecSimd64: {
            TextSpan type;
            if (kind == kVrecSimd16) FormatVector128(reader, flags, &value, &type);
            else if (kind == kVrecSimd32) FormatVector256(reader, flags, &value, &type);
            else FormatVector512(reader, flags, &value, &type);
            row.type = type;
            row.payload = payload;
            // An unreadable vector shows the unreadable text instead of whatever was formatted.
            row.value = unreadable ? TextSpan{kUnreadableValueText, sizeof(kUnreadableValueText) - 1} : Finish(&value);
            EmitRow(context, &row, kCopyLines, draws_row, header.size);
            break;
        }
        case kVrecEnum: {
            row.type = ValueRecordReadText(reader);
            u8 is_signed = ValueRecordReadU8(reader);
            u64 v = ValueRecordReadU64(reader);
            u64 size = ValueRecordReadU64(reader);
            TextSpan enumerator = ValueRecordReadText(reader);
            if (enumerator.length == 0) enumerator = TextSpan{"???", 3};
            int n = static_cast<int>(enumerator.length);
            info->flags = int_flags;
            if (unreadable) {
                TextBuilderAppend(&value, kUnreadableValueText);
            } else {
                info->edit_kind = kRowEditEnum;
                info->value_word = v;
                info->size = static_cast<u32>(size);
                info->is_signed = is_signed;
                // The value in the underlying type's width, as a bit-field of all its bits.
                char number[128];
                // A size of 4 gives 32 bits; any size of 8 or more gives 64.
                u32 bits = size < 8 ? static_cast<u32>(size) * 8 : 64;
                FormatIntegerByFlags(number, sizeof(number), v, is_signed, static_cast<u32>(size), static_cast<u8>(bits), int_flags);
                TextBuilderPrintf(&value, "%.*s (%s)", n, enumerator.text, number);
            }
            row.flags = int_flags;
            row.value = Finish(&value);
            EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            break;
        }
        case kVrecBitfield: {
            // Layout: type text, sign byte, u16 size, u8 bit width, u8 bit offset, then the u64
            // value.
            row.type = ValueRecordReadText(reader);
            u8 is_signed = ValueRecordReadU8(reader);
            u16 size = ValueRecordReadU16(reader);
            u8 width = ValueRecordReadU8(reader);
            u8 offset = ValueRecordReadU8(reader);
            u64 v = ValueRecordReadU64(reader);
            info->flags = int_flags;
            if (unreadable) {
                TextBuilderAppend(&value, kUnreadableValueText);
            } else {
                info->edit_kind = kRowEditBitfield;
                info->value_word = v;
                info->size = size;
                info->is_signed = is_signed;
                info->bit_width = width;
                info->bit_offset = offset;
                char text[128];
                FormatIntegerByFlags(text, sizeof(text), v, is_signed, size, width, int_flags);
                TextBuilderAppend(&value, text);
            }
            row.flags = int_flags;
            row.value = Finish(&value);
            EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            break;
        }
        case kVrecFunctionPointer: {
            row.type = ValueRecordReadText(reader);
            u64 v = ValueRecordReadU64(reader);
            if (unreadable) TextBuilderAppend(&value, kUnreadableValueText);
            else TextBuilderPrintf(&value, "0x%016llX", static_cast<unsigned long long>(v));
            row.value = Finish(&value);
            EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            break;
        }
        case kVrecPointer: {
            // Layout: type text, the u64 pointer value, then an optional preview.
            row.type = ValueRecordReadText(reader);
            u64 v = ValueRecordReadU64(reader);
            const u8* tokens;
            u64 length;
            SkipPreview(reader, context->has_previews, &tokens, &length);
            if (unreadable) {
                TextBuilderAppend(&value, kUnreadableValueText);
            } else {
                info->edit_kind = kRowEditPointer;
                info->value_word = v;
                if (length) {
                    DecodePreviewTokens(&value, tokens, length, flags, context->hexadecimal);
                    // Drops the NUL the preview decoder leaves at the end of the text.
                    if (value.length) value.length -= 1;  // the preview's NUL
                    // The address is appended in parentheses unless the preview itself starts with
                    // a pointer token.
                    if (tokens[0] != kPreviewPointer) TextBuilderPrintf(&value, " (0x%llX)", static_cast<unsigned long long>(v));
                } else {
                    TextBuilderPrintf(&value, "0x%llX", static_cast<unsigned long long>(v));
                }
            }
            row.value = Finish(&value);
            EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            // An expanded pointer has a u64, which is skipped, followed by the pointee's record.
            if ((flags & 3) == 3 && !context->stop) {
                ValueRecordReadU64(reader);
                char pointee[kNameSize];
                PointeeName(pointee, row.name);
                bool aggregate = (flags & kVrecFlagPointerToAggregate) != 0;
                // A pointer to an aggregate appends "->" and draws its pointee merged, so the
                // members appear directly under the pointer; any other pointee is wrapped with
                // "*(" and drawn as its own row.
                WatchPathSaved inner = aggregate ? ExprTextAppendArg(&context->path, "->") : WatchPathWrap(&context->path, "*(");
                if (context->drawer && context->drawer->indent) context->drawer->indent(context, 1);
                context->depth += 1;
                // The pointer made the pointee's path itself.
                DrawWatchRow(context, pointee, aggregate ? 1 : 0, 1);
                context->depth -= 1;
                if (context->drawer && context->drawer->indent) context->drawer->indent(context, -1);
                WatchPathRestore(&context->path, &inner);
            }
            break;
        }
        case kVrecClass:
        case kVrecUnion: {
            // Layout: type text, a skipped u64, then an optional preview; without a preview the
            // value reads "{ ... }".
            row.type = ValueRecordReadText(reader);
            ValueRecordReadU64(reader);
            const u8* tokens;
            u64 length;
            SkipPreview(reader, context->has_previews, &tokens, &length);
            if (unreadable) {
                TextBuilderAppend(&value, kUnreadableValueText);
            } else if (length) {
                DecodePreviewTokens(&value, tokens, length, flags, context->hexadecimal);
                if (value.length) value.length -= 1;
            } else {
                TextBuilderAppend(&value, "{ ... }");
            }
            row.value = Finish(&value);
            EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            if ((flags & 3) == 3 && !context->stop) {
                // Expanded: a u16 member count and a skipped u64, then for each member its name
                // text followed by its record.
                u16 count = ValueRecordReadU16(reader);
                ValueRecordReadU64(reader);
                // A merged pointee's members already sit one level under the pointer, so no
                // further indent or depth is added.
                if (!merged) {
                    if (context->drawer && context->drawer->indent) context->drawer->indent(context, 1);
                    context->depth += 1;
                }
                for (u32 i = 0; i < count && !context->stop; i++) {
                    TextSpan member = ValueRecordReadText(reader);
                    char member_name[kNameSize];
                    // Member names are cut to 599 bytes so the NUL fits.
                    u64 n = member.length < kNameSize - 1 ? member.length : kNameSize - 1;
                    memcpy(member_name, member.text, n);
                    member_name[n] = 0;
                    WatchPathSaved dot = {0, context->path.length, context->path.needs_parentheses, context->path.lost};
                    // The dot is only added after a non-empty path, so a "__locals" member reads
                    // "x" rather than ".x"; a merged pointee already ends in "->".
                    if (!merged && !keep_path && context->path.length > 0) dot = ExprTextAppendArg(&context->path, ".");
                    DrawWatchRow(context, member_name, 0, 0);
                    WatchPathRestore(&context->path, &dot);
                }
                if (!merged) {
                    context->depth -= 1;
                    if (context->drawer && context->drawer->indent) context->drawer->indent(context, -1);
                }
            }
            break;
        }
        case kVrecArray: {
            // Layout: type text, u64 base address, u64 element count, then an optional preview;
            // without a preview the value is the address.
            row.type = ValueRecordReadText(reader);
            u64 address = ValueRecordReadU64(reader);
            u64 count = ValueRecordReadU64(reader);
            const u8* tokens;
            u64 length;
            SkipPreview(reader, context->has_previews, &tokens, &length);
            if (unreadable) {
                TextBuilderAppend(&value, kUnreadableValueText);
            } else if (length) {
                DecodePreviewTokens(&value, tokens, length, flags, context->hexadecimal);
                if (value.length) value.length -= 1;
            } else {
                TextBuilderPrintf(&value, "0x%llX", static_cast<unsigned long long>(address));
            }
            row.value = Finish(&value);
            EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            if ((flags & kVrecFlagChildren) && !context->stop) {
                ValueRecordReadU64(reader);
                // The index column width: a count of 250 gives 3 digits, and any count of 1000 or
                // more gives 4.
                u32 width = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : 4;
                if (context->drawer && context->drawer->indent) context->drawer->indent(context, 1);
                context->depth += 1;
                for (u64 i = 0; i < count && !context->stop; i++) {
                    // Set again before each element because the child clears element_index while
                    // reading itself.
                    context->element_base = address;
                    context->element_index = static_cast<i64>(i);
                    context->element_width = width;
                    DrawWatchRow(context, "", 0, 0);
                }
                context->element_index = -1;
                context->depth -= 1;
                if (context->drawer && context->drawer->indent) context->drawer->indent(context, -1);
            }
            break;
        }
        default: {
            if (kind < 0x1000) {
                // Layout: type text, then header.size value bytes. Only the first 16 are kept,
                // zero-padded, and missing bytes show as unreadable.
                row.type = ValueRecordReadText(reader);
                u8 bytes[16] = {};
                u64 size = header.size < 16 ? header.size : 16;
                const u8* raw = ValueRecordReadBytes(reader, header.size);
                if (raw) memcpy(bytes, raw, size);
                u32 value_flags = IsFloatType(kind) ? flags : int_flags;
                info->flags = value_flags;
                if (unreadable || !raw) {
                    TextBuilderAppend(&value, kUnreadableValueText);
                } else {
                    info->edit_kind = kRowEditBasic;
                    // For basic edits value_word holds the kind, which WatchValueEditStart uses as
                    // the basic type.
                    info->value_word = kind;
                    memcpy(info->raw, bytes, sizeof(info->raw));
                    u32 n = 0;
                    // Formats straight into the value buffer, and the builder length is then set
                    // to the count it wrote.
                    FormatBasicTypeValue(value.buffer, value.capacity, kind, bytes, value_flags, &n);
                    value.length = n;
                    // Kind 0x08, or the hresult format flag, also appends the system message text
                    // for the first four bytes taken as a code.
                    if (kind == 0x08 || (flags & kFormatHresult)) {
                        u32 code;
                        memcpy(&code, bytes, 4);
                        AppendSystemMessageText(context->caches.messages, context->caches.intern, &value, code);
                    }
                }
                row.value = Finish(&value);
                EmitRow(context, &row, kCopyPlain, draws_row, header.size);
            } else {
                // A kind this walk does not know: a row without a value.
                row.value = TextSpan{"", 0};
                // With has_value false, such a row takes no send or break actions.
                EmitRow(context, &row, kCopyPlain, draws_row, header.size, false);
            }
            break;
        }
        }
    }

    // Undoes this row's path change and scope before the caller moves on to its sibling.
    WatchPathRestore(&context->path, &saved);
    if (context->drawer && context->drawer->pop_scope) context->drawer->pop_scope(context);
    // The record's end field says where the next record starts, whatever its payload held.
    u64 size = static_cast<u64>(reader->end - reader->begin);
    // The next record starts at header.end only if that offset lies past this header and inside
    // the stream; otherwise stop ends the walk. Seeking also skips any payload not read, such as
    // the children of a collapsed row.
    if (header.end >= record_start + kVrecHeaderSize && header.end <= size) ValueRecordSeek(reader, header.end);
    else context->stop = 1;
}

// Builds the starting text and basic type of an edit from the info captured when the row was
// drawn. It returns false for rows whose edit_kind is none of the three editable kinds.
bool WatchValueEditStart(const WatchRowInfo* info, WatchEditStart* out) {
    out->text[0] = 0;
    out->is_bitfield = 0;
    out->basic_type = 0;
    switch (info->edit_kind) {
    case kRowEditBasic: {
        u32 n = 0;
        // Leaves one byte so the NUL written at n always fits.
        FormatBasicTypeValue(out->text, sizeof(out->text) - 1, static_cast<u32>(info->value_word), info->raw, info->flags, &n);
        out->text[n] = 0;
        out->basic_type = static_cast<u32>(info->value_word);
        return true;
    }
    case kRowEditBitfield:
    case kRowEditEnum: {
        // The number alone, decimal for a binary row.
        FormatIntegerByFlags(out->text, sizeof(out->text), info->value_word, info->is_signed, info->size, 64,
                             info->flags & ~kFormatBinary);
        // Sizes 1, 2 and 4 map to 0x69, 0x73 and 0x75; any other size maps to 0x77.
        out->basic_type = info->size == 1 ? 0x69 : info->size == 2 ? 0x73 : info->size == 4 ? 0x75 : 0x77;
        out->is_bitfield = info->edit_kind == kRowEditBitfield;
        return true;
    }
    case kRowEditPointer:
        // A pointer edit starts from its address in hex, with basic type 0x77.
        snprintf(out->text, sizeof(out->text), "0x%llX", static_cast<unsigned long long>(info->value_word));
        out->basic_type = 0x77;
        return true;
    default: return false;
    }
}
