#pragma once
// A byte buffer with its own lock, into which the UI copies an engine snapshot.
#include "foundation/ticket_lock.h"

struct SnapshotBuffer {
    TicketLock lock;
    u8* data;
    u64 size;
    u64 capacity;
    u64 grow_step;
};

void snapshot_buffer_init(SnapshotBuffer* buffer, u64 grow_step);
// Replaces the contents with a copy of size bytes. False when the heap refused to grow the
// buffer; the buffer is then left empty.
bool snapshot_buffer_set(SnapshotBuffer* buffer, const void* data, u64 size);
void snapshot_buffer_free(SnapshotBuffer* buffer);
