/*
 * Decodes the engine's thread-list snapshot into rows. The buffer starts with a 4-byte count,
 * followed by fixed 51-byte rows whose text fields are 8-byte offsets into the same buffer, each
 * resolved through text_at. latest_thread_list picks a snapshot event from those the run has
 * collected, and read_thread_list turns it into rows.
 */
#include "thread_list_reader.h"

#include <string.h>

// A row's text: its offset from the snapshot's start names it inside the snapshot (0: none).
static std::string text_at(const u8* buffer, u64 length, const u8* field) {
    u64 offset = 0;
    memcpy(&offset, field, 8);
    if (offset == 0) return "";
    // An offset at or past the end, or text with no zero byte before the end, gives a marker
    // string instead of a read beyond the buffer.
    if (offset >= length || !memchr(buffer + offset, 0, length - offset)) return "<outside the snapshot>";
    return reinterpret_cast<const char*>(buffer + offset);
}

std::vector<ListedThread> read_thread_list(const CollectedEvent& snapshot) {
    std::vector<ListedThread> rows;
    const u8* buffer = reinterpret_cast<const u8*>(snapshot.event.address);
    u64 length = 0;
    // The event's address holds the buffer pointer, and the first 8 bytes of its location field
    // hold the buffer length.
    memcpy(&length, &snapshot.event.location, 8);
    u32 count = 0;
    if (!buffer || length < 4) return rows;
    memcpy(&count, buffer, 4);
    // The length check stops at the last whole row even if the count claims more. With length 106,
    // rows need 55 and 106 bytes, so two are read; a third would need 157.
    for (u32 i = 0; i < count && 4 + 51ull * (i + 1) <= length; i++) {
        const u8* row = buffer + 4 + 51 * i;
        ListedThread r;
        memcpy(&r.id, row, 4);
        r.name = text_at(buffer, length, row + 4);
        r.module = text_at(buffer, length, row + 12);
        r.procedure = text_at(buffer, length, row + 20);
        memcpy(&r.instruction_pointer, row + 36, 8);
        memcpy(&r.priority, row + 44, 4);
        r.current = row[48];
        rows.push_back(r);
    }
    return rows;
}

const CollectedEvent* latest_thread_list(const DebugRun& run) {
    const CollectedEvent* latest = nullptr;
    for (const CollectedEvent* e : run.of_kind(kEventSnapshotReady)) {
        // Each match overwrites the last, so the last event of_kind returns wins; null when there
        // is none.
        if (e->event.argument == kSnapshotThreadList) latest = e;
    }
    return latest;
}
