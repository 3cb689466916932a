/*
 * Keeps one watch window's watches in a growable array and ties them to the engine's watches.
 * Entries are appended zeroed with a fresh id, an initialised result stream and a row-tree lock.
 * They are released by freeing the stream and, under its lock, the row tree. Removal shifts later
 * entries down, so code that must find a watch again keeps its id rather than a pointer.
 * Registration hands each expression to the engine with the window as user value, while reset and
 * empty only null those handles. ParseNewSessionExprs turns newline-separated text into entries
 * that are stored but not registered.
 */
#include <stdlib.h>
#include <string.h>

#include "engine/interface/watch_interface.h"
#include "session/model/app_state.h"
#include "session/model/session_ids.h"
#include "session/views/watch_window.h"

void WatchWindowInit(WatchWindow* window, const char* title, u8 shown, u8 show_type) {
    // Zeroing first leaves every field not set below at 0, including cursor_row and anchor_row
    // (whose "none" is -1) and an empty entry list.
    memset(static_cast<void*>(window), 0, sizeof(*window));
    window->title = title;
    window->ShowWnd = shown;
    window->ShowType = show_type;
    RowSelectionInit(&window->selection);
}

// Leaves engine_watch and the entry's storage alone; the caller either frees the whole array or
// closes the gap over the entry.
static void ReleaseEntry(WatchEntry* entry) {
    entry->hover_state = 0;
    entry->last_result.kind = kWatchResultNone;
    snapshot_buffer_free(&entry->result_stream);
    // The tree is freed and zeroed under its lock, so the collapse, expand and is-expanded
    // operations that take it never see a freed nodes pointer with a nonzero count.
    TicketLockGuard guard(&entry->row_tree.lock);
    free(entry->row_tree.nodes);
    entry->row_tree.nodes = nullptr;
    entry->row_tree.count = 0;
    entry->row_tree.capacity = 0;
}

static void ReleaseList(WatchEntryList* list) {
    for (i32 i = 0; i < list->count; i++) ReleaseEntry(&list->data[i]);
    // After the free the list is reset to empty, so a later append reallocates from null with
    // capacity 0.
    free(list->data);
    *list = WatchEntryList{};
}

void WatchWindowDestroy(WatchWindow* window) {
    ReleaseList(&window->entries);
    RowSelectionFree(&window->selection);
}

WatchEntry* WatchListAppend(WatchEntryList* list) {
    // A full list of 128 entries grows to capacity 256. When realloc refuses, it leaves the old
    // block in place, so the list stays intact and only null is returned.
    if (list->count == list->capacity) {
        i32 capacity = list->capacity + kWatchEntryGrowStep;
        WatchEntry* grown =
            static_cast<WatchEntry*>(realloc(static_cast<void*>(list->data), sizeof(WatchEntry) * static_cast<u64>(capacity)));
        if (!grown) return nullptr;
        list->data = grown;
        list->capacity = capacity;
    }
    WatchEntry* entry = &list->data[list->count];
    // The zeroing must come before the stream and lock setup, which it would otherwise wipe; any
    // earlier entry pointer is stale if the block moved.
    memset(static_cast<void*>(entry), 0, sizeof(*entry));
    entry->id = SessionNewId();
    snapshot_buffer_init(&entry->result_stream, kWatchResultStreamGrowStep);
    ticket_lock_init(&entry->row_tree.lock);
    list->count += 1;
    return entry;
}

void WatchListRemove(WatchEntryList* list, i32 index) {
    // With count 5 and index 2, the entry is released, entries 3 and 4 move down one slot and
    // count becomes 4; removing the last entry moves 0 bytes.
    if (index < 0 || index >= list->count) return;
    ReleaseEntry(&list->data[index]);
    memmove(static_cast<void*>(&list->data[index]), &list->data[index + 1],
            sizeof(WatchEntry) * static_cast<u64>(list->count - index - 1));
    list->count -= 1;
}

void RegisterWatchList(WatchEntryList* list, EngineState* engine, WatchWindow* window) {
    for (i32 i = 0; i < list->count; i++) {
        WatchEntry* entry = &list->data[i];
        // A nonzero return is a refusal; the watch is then left unregistered instead of keeping an
        // old handle.
        if (engine_add_watch(engine, entry->expression, reinterpret_cast<u64>(window), &entry->engine_watch) != 0)
            entry->engine_watch = nullptr;
    }
}

void WatchListResetEval(WatchEntryList* list) {
    for (i32 i = 0; i < list->count; i++) {
        WatchEntry* entry = &list->data[i];
        entry->engine_watch = nullptr;
        entry->hover_state = 0;
        entry->result_state = kWatchStateNone;
        entry->columns_due = 0;
        // The stream is emptied under its lock, as in WatchEntryChangeExpression; its allocation
        // is kept for the next run's results.
        TicketLockGuard guard(&entry->result_stream.lock);
        entry->result_stream.size = 0;
    }
}

WatchEntry* WatchListFindById(const WatchEntryList* list, u32 id) {
    // Id 0 returns null without a scan.
    if (id == 0) return nullptr;
    for (i32 i = 0; i < list->count; i++) {
        if (list->data[i].id == id) return &list->data[i];
    }
    return nullptr;
}

void WatchWindowEmpty(WatchWindow* window) {
    RowSelection* selection = &window->selection;
    if (selection->data && selection->capacity > 0) {
        // Every byte up to the selection's capacity is cleared, one per table row, then row 0 is
        // marked; a selection without storage is left as it is.
        memset(selection->data, 0, static_cast<u64>(selection->capacity));
        selection->data[0] = 1;
    }
    window->cursor_row = 0;
    window->tree_request = WatchTreeRequest{};
    for (i32 i = 0; i < window->entries.count; i++) window->entries.data[i].engine_watch = nullptr;
    ReleaseList(&window->entries);
}

void WatchEntryStoreExpression(WatchEntry* entry, const char* text, u32 length) {
    // Precondition: length below kWatchEntryTextSize, since the NUL goes at expression[length];
    // the source text need not be NUL-terminated.
    memcpy(entry->expression, text, length);
    entry->expression[length] = 0;
}

void WatchEntryChangeExpression(EngineState* engine, WatchEntry* entry, const char* text, u32 length) {
    // The text is stored first, so the engine receives the entry's NUL-terminated copy rather than
    // the caller's text.
    WatchEntryStoreExpression(entry, text, length);
    engine_update_watch_expression(engine, entry->engine_watch, entry->expression);
    entry->hover_state = 0;
    entry->result_state = kWatchStateNone;
    TicketLockGuard guard(&entry->result_stream.lock);
    entry->result_stream.size = 0;
}

bool WatchEntryRegister(EngineState* engine, WatchEntry* entry, WatchWindow* window, const char* text, u32 length) {
    WatchEntryStoreExpression(entry, text, length);
    // With a null engine the expression is still stored, so RegisterWatchList can register it
    // later.
    if (engine && engine_add_watch(engine, entry->expression, reinterpret_cast<u64>(window), &entry->engine_watch) == 0) {
        return true;
    }
    entry->engine_watch = nullptr;
    return false;
}

void ParseNewSessionExprs(WatchWindow* window, const char* text, u64 length) {
    u64 start = 0;
    while (start < length) {
        const void* newline = memchr(text + start, '\n', length - start);
        u64 end = newline ? static_cast<u64>(static_cast<const char*>(newline) - text) : length;
        bool blank = true;
        // Only ' ' counts as blank: an empty line or a line of spaces adds nothing, while a tab or
        // '\r' makes the line a watch.
        for (u64 i = start; i < end && blank; i++) blank = text[i] == ' ';
        if (!blank) {
            // When the allocation is refused, the lines parsed so far stay in the list and the
            // rest are dropped.
            WatchEntry* entry = WatchListAppend(&window->entries);
            if (!entry) return;
            // Longer lines are cut to 511 bytes, which keeps WatchEntryStoreExpression's length
            // precondition.
            u64 n = end - start < kWatchEntryTextSize - 1 ? end - start : kWatchEntryTextSize - 1;
            WatchEntryStoreExpression(entry, text + start, static_cast<u32>(n));
        }
        // For "a\n  \nb" (length 6), "a" is appended, the spaces from 2 to 4 are skipped, "b" (5
        // to 6) is appended, and start becomes 7, which ends the loop; a trailing newline adds no
        // empty line.
        start = end + 1;
    }
}
