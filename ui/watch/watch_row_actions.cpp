// What a watch row offers beyond its text: the one-frame actions of selected rows (Add Watch, Send to
// Memory Window, Break When Value Changes) and the start of an inline value edit.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ui/watch/watch_rows_internal.h"

namespace {

// Fills the action only when the caller supplied one; take_address sends "&(path)" instead of the
// path, and snprintf cuts either to the action's buffer. A later selected row overwrites what an
// earlier one set.
void SetAction(WatchRowAction* action, const char* path, bool take_address, u64 size) {
    if (!action) return;
    if (take_address) snprintf(action->path, sizeof(action->path), "&(%s)", path);
    else snprintf(action->path, sizeof(action->path), "%s", path);
    action->size = size;
    action->set = 1;
}

}  // namespace

// Nothing is added without a list, for empty text, or for text of kWatchEntryTextSize bytes or
// more, which would leave no room for the terminator. The array grows by 16 slots; when realloc
// fails the path is dropped and the old array stays.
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
    memcpy(added->paths[added->count], text, n + 1);
    added->count += 1;
}

// The one-frame actions of a selected row, and what the context menu may offer for it.
void RowActions(WatchDrawContext* context, const WatchRowOutput* row, u64 record_size, bool has_value) {
    if (!row->selected) return;
    const WatchPathBuilder& path = context->path;
    bool named = !path.lost && path.length > 0;
    if (context->add_watch && named) AddWatchPath(context, path.start);
    bool allowed = has_value && named && WatchRowActionAllowed(row->kind);
    bool stopped = context->app && DebugIsStopped(context->app);
    WatchRowActionsOffered(context, allowed, allowed && stopped);
    if (context->send_to_memory && allowed) SetAction(context->send_action, path.start, WatchRowSendTakesAddress(row->kind), 0);
    if (context->break_on_change && allowed && stopped) {
        // A size of 0 sets no break action.
        u64 size = WatchBreakSizeOf(record_size);
        if (size) SetAction(context->break_action, path.start, WatchRowBreakTakesAddress(row->kind), size);
    }
}

// The first row walked sets both flags to its own answers, and each later row can only clear them:
// rows offering (send, break) as (true, false) then (true, true) leave send at 1 and break at 0.
void WatchRowActionsOffered(WatchDrawContext* context, bool send, bool break_on_change) {
    bool first = context->action_rows_walked == 0;
    context->action_rows_walked += 1;
    context->send_allowed = (first || context->send_allowed) && send ? 1 : 0;
    context->break_allowed = (first || context->break_allowed) && break_on_change ? 1 : 0;
}

bool WatchRowActionAllowed(u16 kind) {
    switch (kind) {
    case kVrecNoType: case kVrecVoid: case kVrecErrorText: case kVrecSimd16: case kVrecSimd32: case kVrecSimd64:
    case kSpecialVector128: case kSpecialVector256: case kSpecialVector512:
        return false;
    default: return true;
    }
}

// The listed kinds and those in the four ranges send "&(path)" to the memory window; every other
// kind sends the path as it stands.
bool WatchRowSendTakesAddress(u16 kind) {
    switch (kind) {
    case kVrecEnum: case kVrecClass: case kVrecUnion: case kVrecBitfield: case 0x08: case 0x40: case 0x41: case 0x68:
    case 0x69:
        return true;
    default: break;
    }
    return (kind >= 0x10 && kind <= 0x14) || (kind >= 0x20 && kind <= 0x24) || (kind >= 0x30 && kind <= 0x33) ||
           (kind >= 0x70 && kind <= 0x7C);
}

bool WatchRowBreakTakesAddress(u16 kind) { return kind != kSpecialScalar && kind != kSpecialEnumerator; }

// Rounds a record size to a watchable width: 1, 2 and 4 stay, 3 becomes 4, anything above 4
// becomes 8 (6 gives 8), and 0 means no break.
u64 WatchBreakSizeOf(u64 value_size) {
    if (value_size == 0) return 0;
    if (value_size == 3) return 4;
    if (value_size > 4) return 8;
    return value_size;
}

// The outputs are cleared first, so a row kind with no inline edit returns false with empty text.
bool WatchValueEditStart(const WatchRowInfo* info, WatchEditStart* out) {
    out->text[0] = 0;
    out->is_bitfield = 0;
    out->basic_type = 0;
    switch (info->edit_kind) {
    case kRowEditBasic: {
        u32 n = 0;
        // One byte of the buffer is kept back for the terminator, which is written at the length
        // the formatter reports.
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
        // The type code depends only on the size: 1, 2 and 4 bytes each have their own, and any
        // other size takes the code pointers use.
        out->basic_type = info->size == 1 ? 0x69 : info->size == 2 ? 0x73 : info->size == 4 ? 0x75 : 0x77;
        out->is_bitfield = info->edit_kind == kRowEditBitfield;
        return true;
    }
    case kRowEditPointer:
        // Pointers are edited as hex: 4096 gives "0x1000".
        snprintf(out->text, sizeof(out->text), "0x%llX", static_cast<unsigned long long>(info->value_word));
        out->basic_type = 0x77;
        return true;
    default: return false;
    }
}
