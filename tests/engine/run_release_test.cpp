// The release of a run whose debug thread does not end in time: nothing of the run is freed, closed
// or cleared under the living thread, and a new run meanwhile works on a record of its own.
#include <gtest/gtest.h>

#include "engine/interface/run_interface.h"
#include "engine_test_support.h"

namespace {

// Holds the debug thread after the run's last event, where it still owns its record.
struct EndGate {
    HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    u8* ring_seen_after = nullptr; // the event ring the thread finds in its record once let go

    ~EndGate() {
        SetEvent(go);
        if (thread) WaitForSingleObject(thread, kEngineWaitMs);
        CloseHandle(reached);
        CloseHandle(go);
    }
    static void hold(EngineState* state, u32 point, u32, void* user) {
        if (point != kPauseThreadEnd) return;
        EndGate* gate = static_cast<EndGate*>(user);
        SetEvent(gate->reached);
        WaitForSingleObject(gate->go, kEngineWaitMs);
        gate->ring_seen_after = state->event_ring.start;
    }
};

bool committed(const void* address) {
    MEMORY_BASIC_INFORMATION info = {};
    return VirtualQuery(address, &info, sizeof(info)) == sizeof(info) && info.State == MEM_COMMIT;
}

TEST(EngineRunRelease, DebugThreadThatOutlivesTheWaitKeepsItsRun) {
    std::string exe = debuggee_path("engine_output.exe");
    EndGate gate;
    DebugRun run;
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    EngineState* held = run.state;
    held->pause_user = &gate;
    held->pause_hook = EndGate::hold;
    held->thread_end_wait_ms = 200;
    EXPECT_EQ(run.run_to_exit(), 7u);
    ASSERT_EQ(WaitForSingleObject(gate.reached, kEngineWaitMs), WAIT_OBJECT_0);
    u8* ring = held->event_ring.start;
    gate.thread = held->debug_thread;
    ASSERT_NE(ring, nullptr);

    EXPECT_EQ(engine_release_session_memory(held), static_cast<u32>(kResultDebugThreadStillRunning));
    run.state = nullptr; // left to its thread for good
    EXPECT_TRUE(committed(ring)) << "the run's rings were freed under its living debug thread";
    EXPECT_EQ(held->debug_thread, gate.thread) << "the thread's handle was closed";

    {
        DebugRun next;
        ASSERT_EQ(next.launch(exe.c_str()), 0u);
        EXPECT_NE(next.state, held) << "the new run rebuilt the record the held thread works on";
        EXPECT_EQ(next.run_to_exit(), 7u);
    }
    EXPECT_TRUE(committed(ring));

    SetEvent(gate.go);
    ASSERT_EQ(WaitForSingleObject(gate.thread, kEngineWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(gate.ring_seen_after, ring) << "the held thread's record was cleared under it";
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(gate.thread, &code));
    EXPECT_EQ(code, 0u);
}

} // namespace
