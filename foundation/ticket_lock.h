#pragma once
// First-come-first-served spin lock: the only lock in the system. Not re-entrant.
#include <atomic>

#include "foundation/types.h"

// Clang's thread-safety analysis: a TicketLock is a capability, TicketLockGuard holds one for a scope,
// and fields say which lock guards them. Other compilers see nothing.
#if defined(__clang__)
#define CAPABILITY(name) __attribute__((capability(name)))
#define SCOPED_CAPABILITY __attribute__((scoped_lockable))
#define GUARDED_BY(lock) __attribute__((guarded_by(lock)))
#define ACQUIRE(...) __attribute__((acquire_capability(__VA_ARGS__)))
#define RELEASE(...) __attribute__((release_capability(__VA_ARGS__)))
#define REQUIRES(...) __attribute__((requires_capability(__VA_ARGS__)))
#define NO_THREAD_SAFETY_ANALYSIS __attribute__((no_thread_safety_analysis))
#else
#define CAPABILITY(name)
#define SCOPED_CAPABILITY
#define GUARDED_BY(lock)
#define ACQUIRE(...)
#define RELEASE(...)
#define REQUIRES(...)
#define NO_THREAD_SAFETY_ANALYSIS
#endif

struct CAPABILITY("ticket lock") TicketLock {
    std::atomic<u64> next_ticket;
    std::atomic<u64> now_serving;
};
static_assert(sizeof(TicketLock) == 16, "a ticket lock is two 64-bit counters");

void ticket_lock_init(TicketLock* lock);
void ticket_lock_acquire(TicketLock* lock) ACQUIRE(lock);
void ticket_lock_release(TicketLock* lock) RELEASE(lock);

// Holds a ticket lock for the lifetime of a block.
struct SCOPED_CAPABILITY TicketLockGuard {
    explicit TicketLockGuard(TicketLock* lock) ACQUIRE(lock) : lock(lock) { ticket_lock_acquire(lock); }
    ~TicketLockGuard() RELEASE() { ticket_lock_release(lock); }
    TicketLockGuard(const TicketLockGuard&) = delete;
    TicketLockGuard& operator=(const TicketLockGuard&) = delete;
    TicketLock* lock;
};
