/*
 * Edits a window's watch entries and mirrors each change on the engine's watches. While no target
 * exists (kTargetNone) only the entry's text changes; otherwise entries with an engine watch are
 * updated or removed through the engine, and new entries are registered with it. WatchCommitEdit
 * takes the text from g_WatchEditBuffer and dispatches on the edit kind to WatchSetExpression, to
 * a memory or bitfield write, or to the entry's comment field.
 */
#include "ui/watch/watch_list_ops.h"

#include <string.h>

#include "engine/interface/memory_interface.h"
#include "engine/interface/watch_interface.h"
#include "ui/watch/value_text.h"

char g_WatchEditBuffer[kWatchEditBufferSize];

namespace {

// Where a failed evaluation of an edit puts its message; nobody shows it.
char g_EditErrorText[4096];

// The caller must keep length below the field's size, since a NUL is written after the copied
// bytes.
void CopyText(char* field, const char* text, u32 length) {
    memcpy(field, text, length);
    field[length] = 0;
}

}  // namespace

u32 WatchSetExpression(AppState* app, WatchWindow* window, i32 index, const char* text, u32 length) {
    // Checked before anything changes; a length equal to the field size is refused because the NUL
    // needs one more byte.
    if (length >= kWatchEntryTextSize) return kResultExpressionTooLong;
    app->modified = 1;
    WatchEntryList* list = &window->entries;
    // An index outside the list gives no entry, which leads to appending.
    WatchEntry* entry = index >= 0 && index < list->count ? &list->data[index] : nullptr;
    // Without a target, only the stored text changes and no engine call is made.
    if (app->target_state == kTargetNone) {
        // A non-empty existing expression is removed for length 0 and replaced otherwise.
        if (entry && entry->expression[0]) {
            if (length == 0) WatchListRemove(list, index);
            else CopyText(entry->expression, text, length);
            return 0;
        }
        if (length == 0) return 0;
        if (!entry) entry = WatchListAppend(list);
        if (entry) CopyText(entry->expression, text, length);
        return 0;
    }
    if (entry && entry->engine_watch) {
        if (length == 0) {
            if (app->engine) engine_remove_watch(app->engine, entry->engine_watch);
            entry->engine_watch = nullptr;
            WatchListRemove(list, index);
            return 0;
        }
        // The engine gets a NUL-terminated copy, since text need not end in a NUL.
        char copy[kWatchEntryTextSize];
        CopyText(copy, text, length);
        if (app->engine) engine_update_watch_expression(app->engine, entry->engine_watch, copy);
        memcpy(entry->expression, copy, length + 1u);
        // The previous value is dropped so the new expression shows no stale result; the guard
        // holds the stream's lock until the return.
        entry->hover_state = 0;
        entry->result_state = kWatchStateNone;
        TicketLockGuard guard(&entry->result_stream.lock);
        entry->result_stream.size = 0;
        return 0;
    }
    // From here the entry has no engine watch: it gets the text and a new engine watch.
    if (length == 0) return 0;
    if (!entry) entry = WatchListAppend(list);
    if (!entry) return 0;
    CopyText(entry->expression, text, length);
    // The window pointer is passed as the watch's u64 value; if registration fails the entry keeps
    // only its text.
    if (app->engine && engine_add_watch(app->engine, entry->expression, reinterpret_cast<u64>(window), &entry->engine_watch) != 0)
        entry->engine_watch = nullptr;
    return 0;
}

void WatchRemove(AppState* app, WatchWindow* window, i32 index) {
    // The index is not checked here; it must lie inside the list.
    WatchEntry* entry = &window->entries.data[index];
    if (app->engine && entry->engine_watch) engine_remove_watch(app->engine, entry->engine_watch);
    entry->engine_watch = nullptr;
    WatchListRemove(&window->entries, index);
    app->modified = 1;
}

void WatchCommitEdit(AppState* app, WatchWindow* window, const WatchEdit* edit) {
    // Bounded to size - 1 so the copy below still has room for its NUL.
    u32 length = static_cast<u32>(strnlen(g_WatchEditBuffer, kWatchEditBufferSize - 1));
    switch (edit->kind) {
    case kWatchEditExpression:
        WatchSetExpression(app, window, edit->target.entry_index, g_WatchEditBuffer, length);
        return;
    case kWatchEditValue: {
        if (length == 0 || !app->engine) return;
        u8 bytes[16] = {};
        u32 size = 0;
        char text[kWatchEditBufferSize];
        CopyText(text, g_WatchEditBuffer, length);
        // Converts the text to the edit's basic type; on a non-zero result nothing is written and
        // the message goes to g_EditErrorText.
        if (engine_evaluate_as_type(app->engine, text, edit->basic_type, bytes, &size, g_EditErrorText,
                                    sizeof(g_EditErrorText)) != 0)
            return;
        u64 write_size = BasicTypeSize(edit->basic_type);
        // Only sizes 1 to 8 fit the u64 passed to the write calls.
        if (write_size == 0 || write_size > 8) return;
        u64 value = 0;
        memcpy(&value, bytes, write_size);
        u32 written = edit->is_bitfield
                          ? engine_write_bitfield(app->engine, edit->target.target_address, value, write_size, edit->bit_width,
                                                  edit->bit_offset)
                          : engine_write_memory(app->engine, edit->target.target_address, value, write_size);
        // A zero result from the write invalidates the engine's watches.
        if (written == 0) engine_invalidate_watches(app->engine);
        return;
    }
    case kWatchEditComment: {
        i32 index = edit->target.entry_index;
        // Unlike WatchRemove, the comment path checks its index.
        if (index < 0 || index >= window->entries.count) return;
        CopyText(window->entries.data[index].comment, g_WatchEditBuffer, length);
        app->modified = 1;
        return;
    }
    default: return;
    }
}
