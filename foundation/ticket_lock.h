#pragma once
// First-come-first-served spin lock: the only lock in the system. Not re-entrant.
#include <atomic>

#include "foundation/types.h"

struct TicketLock {
    std::atomic<u64> next_ticket;
    std::atomic<u64> now_serving;
};
static_assert(sizeof(TicketLock) == 16, "a ticket lock is two 64-bit counters");

void ticket_lock_init(TicketLock* lock);
void ticket_lock_acquire(TicketLock* lock);
void ticket_lock_release(TicketLock* lock);

// Holds a ticket lock for the lifetime of a block.
struct TicketLockGuard {
    explicit TicketLockGuard(TicketLock* lock) : lock(lock) { ticket_lock_acquire(lock); }
    ~TicketLockGuard() { ticket_lock_release(lock); }
    TicketLockGuard(const TicketLockGuard&) = delete;
    TicketLockGuard& operator=(const TicketLockGuard&) = delete;
    TicketLock* lock;
};
