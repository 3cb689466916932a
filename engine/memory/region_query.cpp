#include "engine/memory/region_query.h"

#include <atomic>
#include <stdlib.h>

namespace {

enum : u32 { kQueryPending = 0, kQueryAnswered = 1, kQueryRefused = 2 };

// Shared by the asker and the worker; whichever lets go last frees it.
struct RegionQuery {
    HANDLE process;
    u64 address;
    MEMORY_BASIC_INFORMATION info;
    std::atomic<u32> outcome;
    std::atomic<u32> holders;
    std::atomic<u32> abandoned;
};

// How long an unanswered question waits before the asker looks whether the process is still there.
constexpr DWORD kQuerySliceMs = 500;

void region_query_release(RegionQuery* query) {
    if (query->holders.fetch_sub(1) == 1) free(query);
}

DWORD WINAPI region_query_work(void* user) {
    RegionQuery* query = static_cast<RegionQuery*>(user);
    u32 outcome = kQueryRefused;
    // An asker that gave up may have closed the handle meanwhile.
    if (!query->abandoned.load() &&
        VirtualQueryEx(query->process, reinterpret_cast<LPCVOID>(query->address), &query->info, sizeof(query->info)))
        outcome = kQueryAnswered;
    query->outcome.store(outcome);
    WakeByAddressAll(&query->outcome);
    region_query_release(query);
    return 0;
}

bool process_has_ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

} // namespace

bool target_query_region(HANDLE process, u64 address, MEMORY_BASIC_INFORMATION* out) {
    if (!process || process_has_ended(process)) return false;
    RegionQuery* query = static_cast<RegionQuery*>(calloc(1, sizeof(RegionQuery)));
    if (!query) return false;
    query->process = process;
    query->address = address;
    query->holders.store(2);
    if (!QueueUserWorkItem(region_query_work, query, WT_EXECUTEDEFAULT)) {
        free(query);
        return false;
    }
    for (;;) {
        u32 pending = kQueryPending;
        WaitOnAddress(&query->outcome, &pending, sizeof(pending), kQuerySliceMs);
        u32 outcome = query->outcome.load();
        if (outcome != kQueryPending) {
            bool answered = outcome == kQueryAnswered;
            if (answered) *out = query->info;
            region_query_release(query);
            return answered;
        }
        // A live target answers, however slowly; an ended one may never.
        if (process_has_ended(process)) {
            query->abandoned.store(1);
            region_query_release(query);
            return false;
        }
    }
}
