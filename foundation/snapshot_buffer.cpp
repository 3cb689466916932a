/*
 * Keeps one replaceable copy of a byte snapshot under the buffer's lock. The allocation only grows
 * and is reused while sizes fit.
 */
#include "foundation/snapshot_buffer.h"

#include <stdlib.h>
#include <string.h>

void snapshot_buffer_init(SnapshotBuffer* buffer, u64 grow_step) {
    ticket_lock_init(&buffer->lock);
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->capacity = 0;
    buffer->grow_step = grow_step;
}

bool snapshot_buffer_set(SnapshotBuffer* buffer, const void* data, u64 size) {
    TicketLockGuard guard(&buffer->lock);
    if (size > buffer->capacity) {
        // Grows by at least grow_step: capacity 1000, step 4096 and size 2000 give 5096. A larger
        // size is taken as is.
        u64 capacity = buffer->capacity + buffer->grow_step;
        if (capacity < size) capacity = size;
        // The old contents are replaced anyway, so there is nothing to carry over.
        free(buffer->data);
        buffer->data = static_cast<u8*>(malloc(capacity));
        if (!buffer->data) {
            buffer->capacity = 0;
            buffer->size = 0;
            return false;
        }
        buffer->capacity = capacity;
    }
    // A size of 0 copies nothing, so data may be null then.
    if (size) memcpy(buffer->data, data, size);
    buffer->size = size;
    return true;
}

void snapshot_buffer_free(SnapshotBuffer* buffer) {
    TicketLockGuard guard(&buffer->lock);
    free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->capacity = 0;
}
