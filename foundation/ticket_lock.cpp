/*
 * Each acquirer takes the next ticket and spins until now_serving reaches it, so holders enter in
 * arrival order.
 */
#include "foundation/ticket_lock.h"

#include <immintrin.h>

void ticket_lock_init(TicketLock* lock) {
    lock->next_ticket.store(0, std::memory_order_relaxed);
    lock->now_serving.store(0, std::memory_order_release);
}

// The lock's own counters are what the analysis cannot follow.
NO_THREAD_SAFETY_ANALYSIS void ticket_lock_acquire(TicketLock* lock) {
    u64 ticket = lock->next_ticket.fetch_add(1, std::memory_order_relaxed);
    while (lock->now_serving.load(std::memory_order_acquire) != ticket) _mm_pause();
}

NO_THREAD_SAFETY_ANALYSIS void ticket_lock_release(TicketLock* lock) {
    lock->now_serving.fetch_add(1, std::memory_order_release);
}
