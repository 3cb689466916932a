#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/ticket_lock.h"

namespace {

TEST(TicketLock, SerialisesANonAtomicCounterUnderContention) {
    TicketLock lock;
    ticket_lock_init(&lock);
    // A plain read-modify-write with a window between read and write loses updates without the lock.
    volatile u64 counter = 0;
    // A spin lock hands over in ticket order, so a waiter that has no processor stalls everyone
    // behind it: no more threads than processors, or the test measures the scheduler.
    unsigned processors = std::thread::hardware_concurrency();
    const int threads = static_cast<int>(processors < 2 ? 2 : processors > 4 ? 4 : processors);
    const int rounds = 20000;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&] {
            while (!go.load()) {}
            for (int i = 0; i < rounds; i++) {
                ticket_lock_acquire(&lock);
                u64 v = counter;
                for (volatile int spin = 0; spin < 10; spin++) {}
                counter = v + 1;
                ticket_lock_release(&lock);
            }
        });
    }
    go.store(true);
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, static_cast<u64>(threads) * rounds);
    EXPECT_EQ(lock.next_ticket.load(), static_cast<u64>(threads) * rounds);
    EXPECT_EQ(lock.now_serving.load(), lock.next_ticket.load());
}

TEST(TicketLock, ServesWaitersInTicketOrder) {
    TicketLock lock;
    ticket_lock_init(&lock);
    ticket_lock_acquire(&lock);
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; i++) {
        // Start each waiter only after the previous one has taken its ticket.
        waiters.emplace_back([&, i] {
            ticket_lock_acquire(&lock);
            order.push_back(i);
            ticket_lock_release(&lock);
        });
        while (lock.next_ticket.load() != static_cast<u64>(i) + 2) std::this_thread::yield();
    }
    ticket_lock_release(&lock);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
