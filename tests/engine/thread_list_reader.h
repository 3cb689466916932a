#pragma once
// The rows of the engine's thread-list snapshot, read the way the Threads window reads them: each
// text found through its offset inside the snapshot.
#include <string>
#include <vector>

#include "engine_test_support.h"

struct ListedThread {
    u32 id;
    std::string name;
    std::string module;
    std::string procedure;
    u64 instruction_pointer;
    i32 priority;
    u8 current;
};

// The rows of a thread-list snapshot event (kind 2, argument kSnapshotThreadList).
std::vector<ListedThread> read_thread_list(const CollectedEvent& snapshot);
// The latest thread list the run has collected, or null.
const CollectedEvent* latest_thread_list(const DebugRun& run);
