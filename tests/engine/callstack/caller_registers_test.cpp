// Callers' parameters in optimised code, in the real program under Wine: stopped in probe, each
// caller's parameters in the call-stack snapshot and in an evaluation at that frame are what the
// program passed (caller_registers.c): held in a register that calls preserve, the value unwinding
// restored for that frame, not what the register holds in the innermost frame; held in a register
// that the call may change, not available at that frame; held on the stack, read there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "callstack_test_support.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/run/thread_record.h"
#include "expr/eval_value.h"

namespace {

std::string bits(u64 value) {
    char text[40];
    snprintf(text, sizeof text, "bits %llx", static_cast<unsigned long long>(value));
    return text;
}
std::string bits_of(double value) {
    u64 b = 0;
    memcpy(&b, &value, 8);
    return bits(b);
}
std::string error(const char* text) { return std::string("error ") + text; }

struct Stop {
    DebugRun run;
    ThreadRecord* thread = nullptr;
    u64 state = 0;   // main's structure, as the program reports it
    u64 other = 0;   // g_other

    // Runs the program to probe's first instruction.
    bool start() {
        BreakpointLocation* location = nullptr;
        if (run.launch(KESTRUNE_CALLSTACK_TARGETS_DIR "/caller_registers.exe") != 0) return false;
        if (engine_add_breakpoint_at_function(run.state, nullptr, "probe", 0, nullptr, &location) != 0) return false;
        if (engine_continue_execution(run.state) != 0 || run.wait_stopped() < 0) return false;
        for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
            unsigned long long s = 0, o = 0;
            if (sscanf(e->text.c_str(), "state %llx other %llx", &s, &o) == 2) {
                state = s;
                other = o;
            }
        }
        return engine_get_current_thread(run.state, &thread) == 0 && thread && state && other;
    }
    // Selects a frame and waits for the engine's answer.
    bool select(u32 index) {
        if (engine_set_current_frame(run.state, index) != 0) return false;
        for (;;) {
            int at = run.wait_for(kEventStopped);
            if (at < 0) return false;
            if (run.events[at].event.argument == kStopFrameSelected) return thread->selected_frame == index;
        }
    }
};

struct Expected {
    u32 frame;
    const char* function;
    const char* name;
    std::string value;
};

}  // namespace

TEST(CallerRegisters, CallersParametersAreTheirsOrNotAvailable) {
    Stop stop;
    ASSERT_TRUE(stop.start());
    ThreadRecord* thread = stop.thread;
    ASSERT_GE(thread->frame_count, 6u);
    // What makes the case: middle keeps its own parameters in the registers where call_keep keeps
    // its own, so the innermost frame's RSI and XMM6 hold middle's k (27) and w (6.0).
    RegisterAreas registers;
    ASSERT_TRUE(stop.run.current_registers(&thread, &registers));
    EXPECT_EQ(static_cast<u32>(registers.context->Rsi), 27u);
    double xmm6 = 0;
    memcpy(&xmm6, &registers.context->FltSave.XmmRegisters[6], 8);
    EXPECT_EQ(xmm6, 6.0);

    const std::string lost = error(kEvalNotAtFrameText);
    const std::string gone = error(kEvalOptimizedOutText);
    const Expected cases[] = {
        {0, "probe", "L", bits(stop.other)},
        {0, "probe", "n", bits(33)},
        // L is only in RCX at the call; nResults + 1 replaced nResults in EDX before it.
        {1, "precall", "L", lost},
        {1, "precall", "nResults", gone},
        // Named in RCX and XMM2 at the call, and copied to RDI and XMM6 to be used after it.
        {2, "middle", "L", bits(stop.other)},
        {2, "middle", "k", bits(27)},
        {2, "middle", "w", bits_of(6.0)},
        // In RDI, ESI and XMM6, which middle saved and reused: unwinding brings them back.
        {3, "call_keep", "L", bits(stop.state)},
        {3, "call_keep", "nResults", bits(7)},
        {3, "call_keep", "scale", bits_of(1.5)},
        {4, "many", "L", bits(stop.state)},
        {4, "many", "a", gone},
        {4, "many", "b", lost},
        {4, "many", "c", bits(5)},
        {4, "many", "fifth", bits(9)}, // on the stack
        {5, "main", "argc", gone},
        {5, "main", "argv", gone},
    };
    Snapshot snapshot;
    ASSERT_TRUE(latest_snapshot(stop.run, &snapshot));
    ASSERT_GE(snapshot.frames.size(), 6u);
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.name);
        const SnapshotFrame& frame = snapshot.frames[c.frame];
        ASSERT_EQ(frame.function, c.function);
        EXPECT_EQ(evaluated(stop.run, thread, c.frame, c.name), c.value);
        bool listed = false;
        for (const SnapshotParameter& p : frame.parameters) {
            if (p.name != c.name) continue;
            listed = true;
            EXPECT_EQ(recorded(p), c.value);
        }
        EXPECT_TRUE(listed);
    }
    // The lists and the names through them say the same; a stack-held local of main reads there.
    EXPECT_EQ(evaluated(stop.run, thread, 1, "__params.L"), lost);
    EXPECT_EQ(evaluated(stop.run, thread, 3, "__params.nResults"), bits(7));
    EXPECT_EQ(evaluated(stop.run, thread, 3, "L->base"), bits(40));
    EXPECT_EQ(evaluated(stop.run, thread, 2, "L->base"), bits(200));
    EXPECT_EQ(evaluated(stop.run, thread, 5, "state.base"), bits(40));
}

// With a caller's frame selected, as the windows evaluate watches and hovers, names mean that frame's.
TEST(CallerRegisters, SelectedCallerFrame) {
    Stop stop;
    ASSERT_TRUE(stop.start());
    ASSERT_TRUE(stop.select(3));
    EXPECT_EQ(evaluated(stop.run, stop.thread, 0, "nResults"), bits(7));
    EXPECT_EQ(evaluated(stop.run, stop.thread, 0, "scale"), bits_of(1.5));
    EXPECT_EQ(evaluated(stop.run, stop.thread, 0, "L->top"), bits(1));
    ASSERT_TRUE(stop.select(1));
    EXPECT_EQ(evaluated(stop.run, stop.thread, 0, "L"), error(kEvalNotAtFrameText));
    EXPECT_EQ(evaluated(stop.run, stop.thread, 1, "k"), bits(27));
}
