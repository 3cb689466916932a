/*
 * Walks a watch's value-record stream depth first and turns each record into a row for the drawer.
 * DrawWatchRootRows resets the per-watch state and locks the result stream, then calls
 * DrawWatchRow on the root record. DrawWatchRow reads a header, names the row, extends the shared
 * expression path and reads the value through WatchRowReadValue. It then emits the row and
 * recurses through DrawPointee, DrawMembers or DrawElements before undoing the path and seeking to
 * the header's end offset. The context's depth, element fields, path and stop flag are shared
 * across this recursion. Each append or wrap is paired with a WatchPathRestore, and
 * WatchDrawContextInit must run before any walk.
 */
#include "ui/watch/watch_rows.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_row_tree.h"
#include "ui/watch/watch_rows_internal.h"

namespace {

// The copy builder is given one byte less than this buffer, so the byte past its capacity is never
// written by appends.
char g_WatchCopyText[kWatchCopyTextSize];
// Path text for every walk. Init and each DrawWatchRootRows reset it to empty.
char g_WatchPathBuffer[kWatchPathSize];

constexpr u32 kNameSize = 600;

// Grows the one-byte-per-row selection in whole kRowSelectionGrowStep steps until count fits,
// zeroing the new bytes. If realloc fails, the old block and capacity are kept and false is
// returned.
bool GrowSelection(RowSelection* selection, i32 count) {
    if (count <= selection->capacity) return true;
    i32 capacity = selection->capacity + kRowSelectionGrowStep;
    while (capacity < count) capacity += kRowSelectionGrowStep;
    void* grown = realloc(selection->data, static_cast<u64>(capacity));
    if (!grown) return false;
    selection->data = static_cast<u8*>(grown);
    memset(selection->data + selection->capacity, 0, static_cast<u64>(capacity - selection->capacity));
    selection->capacity = capacity;
    return true;
}

// "*name" of the name cut at its last ','.
void PointeeName(char* out, const char* name) {
    // Any format specifier after the last ',' is dropped, so "p,x" becomes "*p". At most 598 name
    // characters are kept, so the '*', the text and the NUL fit in kNameSize.
    const char* comma = strrchr(name, ',');
    u64 n = comma ? static_cast<u64>(comma - name) : strlen(name);
    if (n > kNameSize - 2) n = kNameSize - 2;
    out[0] = '*';
    memcpy(out + 1, name, n);
    out[n + 1] = 0;
}

// Hands a finished row to the drawing, with its actions and copy text.
void EmitRow(WatchDrawContext* context, WatchRowOutput* row, CopyForm form, bool draws_row, u64 record_size,
             bool has_value = true) {
    row->info = &context->info;
    // A path that overflowed, or that is empty, names nothing, so the row gets none.
    row->path = context->path.lost || context->path.length == 0 ? nullptr : context->path.start;
    // A merged row has no table row of its own. Only in rows_only mode is it still handed to
    // draw_row; otherwise it is dropped here, without bookkeeping.
    if (!draws_row) {
        if (context->rows_only && context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, row);
        return;
    }
    // WatchTableNextRow already advanced the counter for this row. Actions and copy text are taken
    // before draw_row, and the row's copy text ends after it.
    row->table_row = context->table_row_counter;
    row->selected = RowSelected(context, row->table_row) ? 1 : 0;
    row->expand_state = context->expand_state;
    RowActions(context, row, record_size, has_value);
    CopyRow(context, row, form);
    if (context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, row);
    WatchRowEnd(context, row);
}

void Indent(WatchDrawContext* context, i32 levels) {
    if (context->drawer && context->drawer->indent) context->drawer->indent(context, levels);
}

// The pointee of an expanded pointer: one record, merged into the pointer's row for an aggregate.
void DrawPointee(WatchDrawContext* context, const char* name, u32 flags) {
    ValueRecordReader* reader = context->reader;
    // Reads and discards the u64 that starts the pointee's child block.
    ValueRecordReadU64(reader);
    char pointee[kNameSize];
    PointeeName(pointee, name);
    bool aggregate = (flags & kVrecFlagPointerToAggregate) != 0;
    // A pointee that is an aggregate extends the path with "->", so its members read "p->m". Any
    // other pointee wraps the path as "*(p)".
    WatchPathSaved inner = aggregate ? ExprTextAppendArg(&context->path, "->") : WatchPathWrap(&context->path, "*(");
    Indent(context, 1);
    context->depth += 1;
    // The pointer made the pointee's path itself.
    DrawWatchRow(context, pointee, aggregate ? 1 : 0, 1);
    context->depth -= 1;
    Indent(context, -1);
    WatchPathRestore(&context->path, &inner);
}

// The members of an expanded class or union; a merged one (a pointer's pointee) adds no level.
void DrawMembers(WatchDrawContext* context, u8 merged, u8 keep_path) {
    ValueRecordReader* reader = context->reader;
    // The block starts with a u16 member count and a u64 that is read and discarded.
    u16 count = ValueRecordReadU16(reader);
    ValueRecordReadU64(reader);
    if (!merged) {
        Indent(context, 1);
        context->depth += 1;
    }
    // The loop ends early once a record fails to read, even if members remain.
    for (u32 i = 0; i < count && !context->stop; i++) {
        TextSpan member = ValueRecordReadText(reader);
        char member_name[kNameSize];
        u64 n = member.length < kNameSize - 1 ? member.length : kNameSize - 1;
        memcpy(member_name, member.text, n);
        member_name[n] = 0;
        // This default save restores nothing, so the restore below is harmless when no "." was
        // appended.
        WatchPathSaved dot = {0, context->path.length, context->path.needs_parentheses, context->path.lost};
        // Members of a merged pointee follow the "->" already in the path. Under an empty path,
        // such as the __locals list, members are named bare.
        if (!merged && !keep_path && context->path.length > 0) dot = ExprTextAppendArg(&context->path, ".");
        DrawWatchRow(context, member_name, 0, 0);
        WatchPathRestore(&context->path, &dot);
    }
    if (!merged) {
        context->depth -= 1;
        Indent(context, -1);
    }
}

// The elements of an expanded array, each named by its index and address.
void DrawElements(WatchDrawContext* context, u64 address, u64 count) {
    ValueRecordReadU64(context->reader);
    // Index digits for padding. For example, 10 to 99 elements give width 2; 1000 or more all get
    // 4.
    u32 width = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : 4;
    Indent(context, 1);
    context->depth += 1;
    for (u64 i = 0; i < count && !context->stop; i++) {
        // Set again on every pass because the element's DrawWatchRow clears element_index, and a
        // nested array overwrites the base.
        context->element_base = address;
        context->element_index = static_cast<i64>(i);
        context->element_width = width;
        DrawWatchRow(context, "", 0, 0);
    }
    // Cleared so that later siblings of the array are not named as elements.
    context->element_index = -1;
    context->depth -= 1;
    Indent(context, -1);
}

// An array element's name: its index and address, with the offset from the array's start.
void ElementName(const WatchDrawContext* context, u64 address, u32 int_flags, char* out, u64 size) {
    i64 element_index = context->element_index;
    // The element's offset from the array's start. For example, base 0x1000 and element 3 at
    // 0x100C in decimal give "[3] 0x100C <+12>"; in hex, the offset shows as "<+0xc>".
    long long offset = static_cast<long long>(address - context->element_base);
    int width = static_cast<int>(context->element_width);
    unsigned long long at = address;
    if (int_flags & kFormatHex)
        snprintf(out, size, "[%*llx] 0x%llX <+0x%llx>", width, static_cast<unsigned long long>(element_index), at,
                 static_cast<unsigned long long>(offset));
    else if (int_flags & kFormatHexUpper)
        snprintf(out, size, "[%*llX] 0x%llX <+0x%llX>", width, static_cast<unsigned long long>(element_index), at,
                 static_cast<unsigned long long>(offset));
    else
        snprintf(out, size, "[%*lld] 0x%llX <+%lld>", width, static_cast<long long>(element_index), at, offset);
}

}  // namespace

bool RowSelected(const WatchDrawContext* context, i32 table_row) {
    const RowSelection* s = context->selection;
    // Rows beyond the selection's count, and walks without a selection, count as not selected.
    return s && table_row >= 0 && table_row < s->count && s->data[table_row];
}

void WatchDrawContextInit(WatchDrawContext* context, AppState* app, WatchWindow* window, u8 tooltip) {
    // Every field starts at zero. Only the defaults that differ from zero are set below.
    memset(static_cast<void*>(context), 0, sizeof(*context));
    context->app = app;
    context->window = window;
    context->selection = &window->selection;
    // Starts at -1 so that the first WatchTableNextRow makes table row 0.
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
    // Nothing to act on until a selected row that can act is walked: the empty last row, and a window
    // without watches, offer neither action.
    context->send_allowed = 0;
    context->break_allowed = 0;
    context->action_rows_walked = 0;
    context->path = WatchPathBuilder{g_WatchPathBuffer, 0, kWatchPathSize, 0, 0};
    g_WatchPathBuffer[0] = 0;
    context->copy_text = TextBuilderOn(g_WatchCopyText, sizeof(g_WatchCopyText) - 1);
    // Starts with every format group allowed. Each selected root row with a result narrows it by
    // that result's capability.
    context->format_mask = kFormatAsAllGroups;
}

u32 WatchRowScopeId(u32 row, u32 watch_index) {
    u32 s = row + watch_index;
    // Cantor pairing. For example, row 2 of watch 1 gives s = 3, then 3*4/2 + 2 = 8.
    return s * (s + 1) / 2 + row;
}

void WatchTableNextRow(WatchDrawContext* context, u32 row, u32 expand_state) {
    context->row = row;
    context->expand_state = expand_state;
    context->hovered_part = kRowPartNone;
    // Edit and address info never carries over from the previous row.
    memset(&context->info, 0, sizeof(context->info));
    context->table_row_counter += 1;
    i32 table_row = context->table_row_counter;
    RowSelection* selection = context->selection;
    // Ensures data[table_row] exists and reads 0 for a new row. If growing fails, the count stays
    // short, and RowSelected treats the row as unselected.
    if (selection && selection->count <= table_row && GrowSelection(selection, table_row + 1)) {
        while (selection->count <= table_row) selection->data[selection->count++] = 0;
    }
    // Tooltip walks do not add to the selected count.
    if (!context->tooltip && RowSelected(context, table_row)) context->selected_rows += 1;
    if (table_row == context->cursor_table_row) {
        context->cursor_watch_index = context->watch_index;
        context->cursor_row = row;
        context->cursor_expand_state = expand_state;
    }
    // The empty last row has no entry.
    if (context->entry) context->entry->table_rows += 1;
}

void DrawWatchRootRows(WatchDrawContext* context, WatchEntry* entry, u32 watch_index) {
    context->entry = entry;
    context->watch_index = watch_index;
    // The next row the counter will hand out is this watch's first.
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
        // The lock is held for the whole walk, while the local reader walks the stream's data. The
        // reader is cleared before the lock is released.
        TicketLockGuard guard(&entry->result_stream.lock);
        if (entry->result_stream.size > 0) {
            ValueRecordReader reader = ValueRecordReaderOn(entry->result_stream.data, entry->result_stream.size);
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
    WatchPathSaved saved = ExprTextAppendArg(&context->path, entry->expression);
    row.info = &context->info;
    row.path = entry->expression;
    row.table_row = context->table_row_counter;
    row.selected = RowSelected(context, row.table_row) ? 1 : 0;
    // An empty expression is never offered for Add Watch.
    if (row.selected && context->add_watch && entry->expression[0]) AddWatchPath(context, entry->expression);
    // The row still counts as a selected row walked, one that allows neither action.
    if (row.selected) WatchRowActionsOffered(context, false, false);
    // The name field and an empty value field; WatchRowEnd adds the rest of the copy line.
    if (context->copy) CopyTextPrintf(context, row.selected, "%s;;", entry->expression);
    if (context->copy_value) CopyTextPrintf(context, row.selected, "\n");
    if (context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, &row);
    WatchRowEnd(context, &row);
    WatchPathRestore(&context->path, &saved);
}

void DrawWatchRow(WatchDrawContext* context, const char* name, u8 merged, u8 keep_path) {
    ValueRecordReader* reader = context->reader;
    u64 record_start = ValueRecordOffset(reader);
    ValueRecordHeader header;
    // A stream that ends inside a header stops the whole watch's walk, not just this row.
    if (!ValueRecordReadHeader(reader, &header)) {
        context->stop = 1;
        return;
    }
    u32 flags = header.flags;
    // Node 0 is the watch's own record; every other record is marked as a child row.
    if (header.node_id != 0) flags |= kRecordFlagChildRow;
    u32 int_flags = flags;
    if (context->hexadecimal && !(flags & kFormatExplicitIntegerMask)) int_flags |= kFormatHex;
    u16 kind = header.kind;
    // Only node 0, drawn as its own top-level table row, counts as the watch's own row.
    bool is_root = header.node_id == 0 && !context->rows_only && !merged && context->depth == 0;
    bool draws_row = !merged && !context->rows_only;
    u32 scope = WatchRowScopeId(header.node_id, context->watch_index);
    if (context->drawer && context->drawer->push_scope) context->drawer->push_scope(context, scope);

    char element_name[256];
    i64 element_index = context->element_index;
    // Inside an array, the index-and-address name replaces whatever name the caller passed.
    if (element_index >= 0) {
        ElementName(context, header.address, int_flags, element_name, sizeof(element_name));
        name = element_name;
    }

    u32 expand_state = kRowLeaf;
    // For example, flags 0x2 (readable) give collapsed, 0x3 gives expanded, and 0x7 gives a leaf,
    // since it matches neither test.
    if ((flags & 3) == 2 && !(flags & kVrecFlagUnreadable)) expand_state = kRowCollapsed;
    else if ((flags & 7) == 3) expand_state = kRowExpanded;
    if (draws_row) WatchTableNextRow(context, header.node_id, expand_state);
    else memset(&context->info, 0, sizeof(context->info));
    context->row = header.node_id;

    // The path of this row's value.
    WatchPathSaved saved = {0, context->path.length, context->path.needs_parentheses, context->path.lost};
    if (element_index >= 0) {
        char index[32];
        // The index is appended in decimal even when the name shows it in hex.
        snprintf(index, sizeof(index), "[%lld]", static_cast<long long>(element_index));
        saved = ExprTextAppendArg(&context->path, index);
    } else if (!keep_path) {
        // These two list names add nothing at the start of a path, so their children are named by
        // their own names.
        bool list_root = strcmp(name, "__params") == 0 || strcmp(name, "__locals") == 0;
        if (context->path.length > 0 || !list_root) saved = ExprTextAppendArg(&context->path, name);
    }
    // Cleared so that this row's children are not taken as array elements.
    context->element_index = -1;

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
    row.type = TextSpan{"", 0};
    // The freeze toggle shows only on a readable watch's own row outside tooltips, and never for
    // function pointers.
    row.show_freeze = is_root && !context->tooltip && kind != kVrecFunctionPointer && !(flags & kRecordFlagChildRow) &&
                      !(flags & kVrecFlagUnreadable);
    WatchRowInfo* info = &context->info;
    info->address = header.address;
    info->flags = flags;

    // Reading the value moves the reader past the payload, so any child block that follows starts
    // where the recursion below reads.
    WatchRowValue value = WatchRowReadValue(context, header, flags, int_flags, &row);
    EmitRow(context, &row, value.form, draws_row, header.size, value.has_value);
    if (!context->stop) {
        // Pointers, classes and unions expand when both low flag bits are set; arrays expand on
        // kVrecFlagChildren instead.
        if (kind == kVrecPointer && (flags & 3) == 3) DrawPointee(context, row.name, flags);
        else if ((kind == kVrecClass || kind == kVrecUnion) && (flags & 3) == 3) DrawMembers(context, merged, keep_path);
        else if (kind == kVrecArray && (flags & kVrecFlagChildren)) DrawElements(context, value.array_address, value.array_count);
    }

    // The path is restored before the scope pop, undoing the append made before the value was
    // read.
    WatchPathRestore(&context->path, &saved);
    if (context->drawer && context->drawer->pop_scope) context->drawer->pop_scope(context);
    // The record's end field says where the next record starts, whatever its payload held.
    u64 size = static_cast<u64>(reader->end - reader->begin);
    // header.end must lie past this record's header and inside the stream; otherwise the walk
    // stops. Seeking to it skips whatever the payload or children left unread.
    if (header.end >= record_start + kVrecHeaderSize && header.end <= size) ValueRecordSeek(reader, header.end);
    else context->stop = 1;
}
