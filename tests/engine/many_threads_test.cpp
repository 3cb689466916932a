// Programs with many threads alive at once, and threads that come and go round after round (the
// system reusing their ids): at a stop every thread is listed with its id and its name and is found
// by its id; once the threads have ended, their exits have removed them and reported their codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"
#include "thread_list_reader.h"

namespace {

// Bounds a hang only: thousands of threads under Wine take minutes to start on a loaded machine (each
// debug event stops and resumes every thread of the program).
constexpr DWORD kManyThreadsWaitMs = 1500000;

struct ThreadRounds {
    const char* name;
    u32 threads; // alive at once in each round
    u32 rounds;
};

class EngineManyThreads : public ::testing::TestWithParam<ThreadRounds> {};

// Continues to the next stop, which must be the breakpoint at `location`.
void continue_to(DebugRun& run, BreakpointLocation* location) {
    run.cursor = run.events.size();
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int hit = run.wait_for(kEventBreakpointHit, kManyThreadsWaitMs);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(run.events[hit].event.argument, reinterpret_cast<u64>(location));
    ASSERT_GE(run.wait_stopped(kManyThreadsWaitMs), 0);
}

// Threads whose frame storage is taken: a thread's start takes none, its first stack walk takes it, its
// exit gives it back.
u32 threads_holding_frames(DebugRun& run) {
    return kThreadPoolSize - record_pool_walk_free(&run.state->frame_buffers);
}

// The thread list published once the names were read (as the Threads window asks for them).
std::vector<ListedThread> named_thread_list(DebugRun& run) {
    run.drain();
    run.cursor = run.events.size();
    EXPECT_EQ(engine_request_thread_names(run.state), 1u);
    for (int at; (at = run.wait_for(kEventSnapshotReady, kManyThreadsWaitMs)) >= 0;) {
        if (run.events[at].event.argument == kSnapshotThreadList) return read_thread_list(run.events[at]);
    }
    ADD_FAILURE() << "no thread list after the names were asked for";
    return {};
}

TEST_P(EngineManyThreads, EveryThreadIsListedByIdAndNameAndItsExitRemovesIt) {
    const ThreadRounds& c = GetParam();
    DebugRun run;
    std::string arguments = std::to_string(c.threads) + " " + std::to_string(c.rounds);
    ASSERT_EQ(run.launch(debuggee_path("engine_many_threads.exe").c_str(), arguments.c_str()), 0u);
    BreakpointLocation* alive = nullptr;
    BreakpointLocation* ended = nullptr;
    u8 run_to = 0;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "all_threads_alive", 0, &run_to, &alive), 0u);
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "all_threads_ended", 0, &run_to, &ended), 0u);

    for (u32 round = 0; round < c.rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        size_t round_start = run.events.size();
        continue_to(run, alive);
        if (HasFatalFailure()) return;
        // The stop walked its own thread's stack (and main's, at an earlier stop), no other.
        EXPECT_LE(threads_holding_frames(run), 2u);
        // Nor did it read the other threads' registers for its list, or suspend them at the hit for the
        // step over the breakpoint, which waits until the stop is left.
        const CollectedEvent* at_stop = latest_thread_list(run);
        ASSERT_NE(at_stop, nullptr);
        std::vector<ListedThread> stop_rows = read_thread_list(*at_stop);
        ASSERT_EQ(stop_rows.size(), c.threads + 1u);
        for (const ListedThread& row : stop_rows) {
            if (row.current) EXPECT_NE(row.instruction_pointer, 0u) << "id " << row.id;
            else EXPECT_EQ(row.instruction_pointer, 0u) << "id " << row.id;
        }
        u32 held = 0;
        for (ThreadRecord* t = run.state->thread_head; t; t = t->next) held += t->held_for_rearm;
        EXPECT_EQ(held, 0u);
        std::vector<ListedThread> rows = named_thread_list(run);
        // The names came with every thread's caller: every stack was walked.
        EXPECT_EQ(threads_holding_frames(run), c.threads + 1u);
        ASSERT_EQ(rows.size(), c.threads + 1u);
        std::set<std::string> names, expected;
        std::set<u32> ids;
        for (u32 n = 1; n <= c.threads; n++) expected.insert("worker-" + std::to_string(round * c.threads + n));
        u32 mains = 0;
        for (const ListedThread& row : rows) {
            ASSERT_NE(row.id, 0u);
            EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id << " listed twice";
            ThreadRecord* record = thread_find_by_id(run.state, row.id);
            ASSERT_NE(record, nullptr) << "id " << row.id;
            EXPECT_EQ(record->id, row.id);
            EXPECT_EQ(row.name, record->name);
            // The details asked for bring every thread's place.
            EXPECT_NE(row.instruction_pointer, 0u) << "id " << row.id;
            if (row.name == "Main Thread") mains++;
            else names.insert(row.name);
        }
        EXPECT_EQ(mains, 1u);
        EXPECT_EQ(names, expected);

        // The threads end, each with its number as its exit code, and main stops once they have.
        continue_to(run, ended);
        if (HasFatalFailure()) return;
        std::set<u64> codes, expected_codes;
        for (u32 n = 1; n <= c.threads; n++) expected_codes.insert(round * c.threads + n);
        for (size_t i = round_start; i < run.events.size(); i++) {
            if (run.events[i].event.kind == kEventThreadExited) codes.insert(run.events[i].event.address);
        }
        for (u64 code : expected_codes) EXPECT_EQ(codes.count(code), 1u) << "no exit reported with code " << code;
        const CollectedEvent* list = latest_thread_list(run);
        ASSERT_NE(list, nullptr);
        std::vector<ListedThread> left = read_thread_list(*list);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].name, "Main Thread");
        EXPECT_EQ(threads_holding_frames(run), 1u);
        for (u32 id : ids) {
            if (id != left[0].id) EXPECT_EQ(thread_find_by_id(run.state, id), nullptr) << "id " << id;
        }
        u32 lost[kEngineEventKindCount];
        EXPECT_EQ(engine_take_lost_events(run.state, lost), 0u);
    }
    EXPECT_EQ(run.run_to_exit(kManyThreadsWaitMs), c.threads * c.rounds);
}

// More threads than the engine's first thread-list buffer holds rows for (2,048), and the same number
// of records a thread pool of that size had; and rounds of a few threads whose ids come back.
INSTANTIATE_TEST_SUITE_P(Counts, EngineManyThreads,
                         ::testing::Values(ThreadRounds{"ThousandsAtOnce", 2100, 1}, ThreadRounds{"ReusedIds", 40, 4}),
                         [](const ::testing::TestParamInfo<ThreadRounds>& info) { return std::string(info.param.name); });

}  // namespace
