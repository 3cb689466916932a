#include "engine/run/parked_debug_thread.h"

#include <stdlib.h>

#include <atomic>

namespace {

struct ParkedThread {
    HANDLE thread;
    u32 thread_id;
    HANDLE go;                 // set once params is written
    ThreadStartParams* params; // the start it runs
};

// Made and taken by whoever starts runs (the UI thread in the program).
std::atomic<ParkedThread*> g_parked{nullptr};

DWORD WINAPI parked_thread_proc(void* parameter) {
    ParkedThread* parked = static_cast<ParkedThread*>(parameter);
    WaitForSingleObject(parked->go, INFINITE);
    ThreadStartParams* params = parked->params;
    params->made_ahead = 1;
    CloseHandle(parked->go);
    free(parked);
    return dbg_thread_proc(params);
}

} // namespace

bool parked_debug_thread_make(u32* out_thread_id) {
    if (ParkedThread* waiting = g_parked.load()) {
        if (out_thread_id) *out_thread_id = waiting->thread_id;
        return true;
    }
    ParkedThread* parked = static_cast<ParkedThread*>(calloc(1, sizeof(ParkedThread)));
    if (!parked) return false;
    parked->go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    parked->thread = parked->go ? CreateThread(nullptr, 0, parked_thread_proc, parked, 0, &id) : nullptr;
    if (!parked->thread) {
        if (parked->go) CloseHandle(parked->go);
        free(parked);
        return false;
    }
    parked->thread_id = id;
    g_parked.store(parked);
    if (out_thread_id) *out_thread_id = id;
    return true;
}

HANDLE parked_debug_thread_take(ThreadStartParams* params) {
    ParkedThread* parked = g_parked.exchange(nullptr);
    if (!parked) return nullptr;
    // Read before the thread is let go: it frees its record then.
    HANDLE thread = parked->thread;
    parked->params = params;
    SetEvent(parked->go);
    return thread;
}
