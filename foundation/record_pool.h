#pragma once
// A pool of fixed-size records with an intrusive free list. Nothing is touched before it is used:
// records are handed out in block order the first time and through the free list once given back,
// and a pool that reserves its own block commits it in chunks as records are first taken.
// Each record's first word is the free-list link while the record is free.
#include "foundation/types.h"

// Bytes committed at a time from a pool's own reservation.
constexpr u64 kRecordPoolCommitChunk = 256 * 1024;

struct RecordPool {
    u8* base;         // the block: reserved by the pool, or the caller's
    u64 record_size;
    u32 capacity;
    u32 handed;       // records handed out in block order so far
    u32 free_count;   // records that a take can still return
    void* free_list;  // records given back, newest first
    u64 committed;    // bytes committed from base (the whole block when the caller owns it)
    u8 owns_block;    // reserved here: committed in chunks, released by record_pool_release
};

// Reserves address space for `capacity` records and commits none; false when the system refuses.
bool record_pool_reserve(RecordPool* pool, u64 record_size, u32 capacity);
// Sets the pool over a caller-owned, committed block of `capacity` records (nothing written to it).
void record_pool_init_block(RecordPool* pool, void* block, u64 record_size, u32 capacity);
// A record, its bytes as left by its last user (zero the first time); null when the pool is used up
// or the system refuses to commit its page.
void* record_pool_take(RecordPool* pool);
// Puts a record back on the free list; only its first word is written.
void record_pool_give(RecordPool* pool, void* record);
// Records that takes can still return, counted by walking the free list (for checks and tests).
u32 record_pool_walk_free(const RecordPool* pool);
// The record's index in the block.
// Releases a reservation of the pool's own and clears the pool (a caller's block stays the caller's).
void record_pool_release(RecordPool* pool);

template <typename T>
T* record_pool_take_as(RecordPool* pool) {
    return static_cast<T*>(record_pool_take(pool));
}
