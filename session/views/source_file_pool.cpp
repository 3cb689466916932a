/*
 * Runs the fixed pool of source-file records. Init chains every record onto a singly linked free
 * list; closing unlinks a record from the doubly linked open list and pushes it back on the free
 * list. Records never move, so pointers and pool indices stay valid, and current and focused are
 * cleared when their record closes. Lookups walk the open list while the caller holds the pool
 * lock.
 */
#include <windows.h>

#include <string.h>

#include "foundation/fnv1a.h"
#include "session/model/app_state.h"
#include "session/views/source_file.h"

// The memset leaves change_handle 0, so it is set to INVALID_HANDLE_VALUE, which this code treats
// as no notification.
static void SourceFileInit(SourceFile* file) {
    memset(static_cast<void*>(file), 0, sizeof(*file));
    file->change_handle = INVALID_HANDLE_VALUE;
    file->pending_line = -1;
    TextViewInit(&file->view);
}

void SourceFilePoolInit(SourceFilePool* pool) {
    for (u32 i = 0; i < kSourceFilePoolSize; i++) {
        SourceFileInit(&pool->records[i]);
        // Records chain in index order, so the first opens take records 0, 1, 2 and so on.
        pool->records[i].next = i + 1 < kSourceFilePoolSize ? &pool->records[i + 1] : nullptr;
    }
    pool->free_list = &pool->records[0];
    pool->open_list = nullptr;
    pool->current = nullptr;
    pool->focused = nullptr;
    pool->focus_next_request = 0;
    ticket_lock_init(&pool->lock);
}

static void CloseChangeNotification(SourceFile* file) {
    // Both INVALID_HANDLE_VALUE and null count as no notification; marking the handle none
    // afterwards makes a second close do nothing.
    if (file->change_handle != INVALID_HANDLE_VALUE && file->change_handle != nullptr) {
        FindCloseChangeNotification(file->change_handle);
    }
    file->change_handle = INVALID_HANDLE_VALUE;
}

void SourceFilePoolDestroy(SourceFilePool* pool) {
    // Walks every record, open or free, because init constructed each one's text view.
    for (u32 i = 0; i < kSourceFilePoolSize; i++) {
        CloseChangeNotification(&pool->records[i]);
        TextViewDestroy(&pool->records[i].view);
    }
    pool->free_list = nullptr;
    pool->open_list = nullptr;
    pool->current = nullptr;
    pool->focused = nullptr;
}

SourceFile* FindOpenSourceFile(AppState* app, const char* path) {
    if (!path) return nullptr;
    // Files match by hash alone; the open list is newest first, so the newest file with that hash
    // is returned.
    u32 hash = fnv1a_path(path, nullptr);
    for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
        if (file->path_hash == hash) return file;
    }
    return nullptr;
}

void CloseSourceFile(AppState* app, SourceFile* file) {
    SourceFilePool* pool = &app->source_files;
    // A record with no previous is the head, so the head moves to its next.
    if (file->previous) file->previous->next = file->next;
    else pool->open_list = file->next;
    if (file->next) file->next->previous = file->previous;
    TextViewReset(&file->view);
    CloseChangeNotification(file);
    file->previous = nullptr;
    // Pushed at the free list's head, so the next open reuses it first.
    file->next = pool->free_list;
    pool->free_list = file;
    if (pool->current == file) pool->current = nullptr;
    // A record on the free list is no longer anybody's focus.
    if (pool->focused == file) pool->focused = nullptr;
    app->modified = 1;
    // When the disassembly was focused last, focus stays there instead of moving to a source file.
    if (pool->open_list && !app->disassembly.last_focused) pool->focus_next_request = 1;
}

u32 SourceFilePoolIndex(const SourceFilePool* pool, const SourceFile* file) {
    // Pointer difference into records, so file must be one of this pool's records.
    return static_cast<u32>(file - pool->records);
}
