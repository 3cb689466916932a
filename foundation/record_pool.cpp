/*
 * Hands out fixed-size records from one block: fresh ones in block order while handed is below
 * capacity, returned ones from a last-in-first-out free list linked through each free record's
 * first word. A reserved pool commits its own address space in chunks only as takes reach it. A
 * pool set over a caller's block never commits or frees it.
 */
#include "foundation/record_pool.h"

#include <string.h>
#include <windows.h>

bool record_pool_reserve(RecordPool* pool, u64 record_size, u32 capacity) {
    *pool = RecordPool{};
    // The free-list link lives in a record's first word, so smaller records are refused. On any
    // failure the pool stays zeroed, and every take then returns null because capacity is 0.
    if (record_size < sizeof(void*) || capacity == 0) return false;
    void* block = VirtualAlloc(nullptr, record_size * capacity, MEM_RESERVE, PAGE_READWRITE);
    if (!block) return false;
    pool->base = static_cast<u8*>(block);
    pool->record_size = record_size;
    pool->capacity = capacity;
    pool->free_count = capacity;
    pool->owns_block = 1;
    return true;
}

void record_pool_init_block(RecordPool* pool, void* block, u64 record_size, u32 capacity) {
    *pool = RecordPool{};
    if (!block || record_size < sizeof(void*)) return;
    pool->base = static_cast<u8*>(block);
    pool->record_size = record_size;
    pool->capacity = capacity;
    pool->free_count = capacity;
    // committed covers the whole block, so record_pool_commit_to never calls the system for a
    // caller's block.
    pool->committed = record_size * capacity;
}

// Commits the reservation up to `end` bytes, a chunk at a time; false when the system refuses.
static bool record_pool_commit_to(RecordPool* pool, u64 end) {
    if (end <= pool->committed) return true;
    u64 whole = pool->record_size * pool->capacity;
    // Rounds up to a whole chunk and caps at the block. With 64-byte records and capacity 1000,
    // end 64 gives 262144, which is capped to 64000.
    u64 target = (end + kRecordPoolCommitChunk - 1) / kRecordPoolCommitChunk * kRecordPoolCommitChunk;
    if (target > whole) target = whole;
    if (!VirtualAlloc(pool->base + pool->committed, target - pool->committed, MEM_COMMIT, PAGE_READWRITE))
        return false;
    pool->committed = target;
    return true;
}

void* record_pool_take(RecordPool* pool) {
    if (pool->free_list) {
        void* record = pool->free_list;
        // memcpy reads the link stored in the record's first word without assuming it is aligned.
        memcpy(&pool->free_list, record, sizeof(void*));
        pool->free_count--;
        return record;
    }
    if (pool->handed >= pool->capacity) return nullptr;
    u64 offset = pool->record_size * pool->handed;
    if (!record_pool_commit_to(pool, offset + pool->record_size)) return nullptr;
    pool->handed++;
    pool->free_count--;
    return pool->base + offset;
}

void record_pool_give(RecordPool* pool, void* record) {
    if (!record) return;
    memcpy(record, &pool->free_list, sizeof(void*));
    pool->free_list = record;
    pool->free_count++;
}

u32 record_pool_walk_free(const RecordPool* pool) {
    u32 count = pool->capacity - pool->handed;
    u32 listed = 0;
    // The walk stops once it has counted more links than capacity, so it takes at most capacity +
    // 1 steps.
    for (void* r = pool->free_list; r && listed <= pool->capacity; listed++) memcpy(&r, r, sizeof(void*));
    return count + listed;
}

void record_pool_release(RecordPool* pool) {
    // Size 0 with MEM_RELEASE frees the whole reservation, committed part included.
    if (pool->owns_block && pool->base) VirtualFree(pool->base, 0, MEM_RELEASE);
    *pool = RecordPool{};
}
