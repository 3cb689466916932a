// Conditional breakpoints on a real debuggee: a loop of a thousand calls stops exactly on the
// iterations whose condition holds, an erroneous condition stops with its message, a condition on a
// parameter works at the function's entry, and a false condition leaves a step or run-to going.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bp_test_support.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/breakpoints/stepping.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"
#include "expr/named_values.h"

namespace {

// A thousand conditional hits take a few seconds alone and several times that on a loaded machine;
// the wait only bounds a hang.
constexpr DWORD kLoopWaitMs = 150000;

u8 g_no_run_to = 0;
constexpr u32 kInt4 = 0x74; // CodeView T_INT4
constexpr const char* kSource = "conditions/cond_loop.c";

std::string source_path() { return std::string(KESTRUNE_BP_SOURCE_DIR) + "/" + kSource; }

// The value of an int expression at the current stop, through the engine's evaluation request.
bool int_at_stop(DebugRun& run, const char* text, int* out) {
    u32 size = 0;
    char error[256] = {};
    *out = 0;
    return engine_evaluate_as_type(run.state, text, kInt4, out, &size, error, sizeof(error)) == 0 && size == 4;
}

BreakpointLocation* break_at_marker(DebugRun& run, const char* marker) {
    u32 line = marker_line(kSource, marker);
    EXPECT_NE(line, 0u) << marker;
    BreakpointLocation* location = nullptr;
    EXPECT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, source_path().c_str(), line, &g_no_run_to,
                                                 &location),
              0u)
        << marker;
    return location;
}

// Launches the debuggee with one conditional breakpoint on a marked line, and lets it run.
BreakpointLocation* run_with_condition(DebugRun& run, const char* marker, const char* condition) {
    if (run.launch(bp_debuggee("cond_loop.exe").c_str()) != 0) return nullptr;
    BreakpointLocation* location = break_at_marker(run, marker);
    if (!location || engine_set_breakpoint_condition(run.state, location, condition) != 0) return nullptr;
    return engine_continue_execution(run.state) == 0 ? location : nullptr;
}

// Every iteration i in [0, 1000) for which the predicate holds, computed here, not by the engine.
template <typename Predicate> std::vector<int> iterations_where(Predicate holds) {
    std::vector<int> out;
    for (int i = 0; i < 1000; i++)
        if (holds(i)) out.push_back(i);
    return out;
}

struct LoopCase {
    const char* condition;
    std::vector<int> expected;
};

TEST(Conditions, ALoopOfAThousandStopsExactlyWhereTheConditionHolds) {
    const LoopCase cases[] = {
        {"i % 97 == 3", iterations_where([](int i) { return i % 97 == 3; })},
        {"i == 999", {999}},
        {"g_iteration > 990 && (i & 1)", iterations_where([](int i) { return i > 990 && (i & 1); })},
        {"i < 0", {}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.condition);
        DebugRun run;
        BreakpointLocation* location = run_with_condition(run, "loop_call", c.condition);
        ASSERT_NE(location, nullptr);
        std::vector<int> seen;
        EngineEvent stop;
        while (seen.size() <= c.expected.size() && next_stop(run, &stop, kLoopWaitMs)) {
            ASSERT_EQ(stop.kind, kEventBreakpointHit);
            EXPECT_EQ(reinterpret_cast<BreakpointLocation*>(stop.argument), location);
            EXPECT_EQ(stop.second_argument, 0u) << reinterpret_cast<const char*>(stop.second_argument);
            int i = -1, iteration = -2;
            EXPECT_TRUE(int_at_stop(run, "i", &i));
            // The program's own record of the iteration, read as a global.
            EXPECT_TRUE(int_at_stop(run, "g_iteration", &iteration));
            EXPECT_EQ(i, iteration);
            seen.push_back(i);
            EXPECT_EQ(engine_continue_execution(run.state), 0u);
        }
        EXPECT_EQ(seen, c.expected);
        // Each pass over the line evaluated the condition once.
        EXPECT_EQ(location->hit_count, 1000u);
        std::vector<const CollectedEvent*> exited = run.of_kind(kEventProcessExited);
        ASSERT_EQ(exited.size(), 1u);
        EXPECT_EQ(exited[0]->event.argument, 0u); // the program's own check of its loop
    }
}

struct ErrorCase {
    const char* condition;
    const char* message;
};

TEST(Conditions, AConditionThatCannotBeEvaluatedStopsWithItsMessage) {
    const ErrorCase cases[] = {
        {"no_such_name > 3", "Identifier \"no_such_name\" not found"},
        // The read fails: that is no answer, and never a silent false.
        {"*(int*)0 == 1", "Error reading memory"},
        {"i + 1 == *(int*)16", "Error reading memory"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.condition);
        DebugRun run;
        BreakpointLocation* location = run_with_condition(run, "loop_call", c.condition);
        ASSERT_NE(location, nullptr);
        // The first two passes both stop, each with the message.
        for (int expected_i = 0; expected_i < 2; expected_i++) {
            EngineEvent stop;
            ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
            ASSERT_EQ(stop.kind, kEventBreakpointHit);
            ASSERT_NE(stop.second_argument, 0u);
            EXPECT_STREQ(reinterpret_cast<const char*>(stop.second_argument), c.message);
            int i = -1;
            EXPECT_TRUE(int_at_stop(run, "i", &i));
            EXPECT_EQ(i, expected_i);
            EXPECT_EQ(engine_continue_execution(run.state), 0u);
        }
        EXPECT_EQ(engine_remove_breakpoint(run.state, location), 0u);
        EXPECT_EQ(run.run_to_exit(kLoopWaitMs), 0u);
    }
}

// Waits about the given number of microseconds without giving the processor up.
void spin_microseconds(u32 microseconds) {
    LARGE_INTEGER frequency, began, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&began);
    do QueryPerformanceCounter(&now);
    while ((now.QuadPart - began.QuadPart) * 1000000 / frequency.QuadPart < microseconds);
}

// A breakpoint removed right after a continue from it, while the engine steps the thread over the
// put-back byte and then writes the 0xCC again, leaves the program's code as it was: the removal
// and the write back never interleave. The delay sweeps the removal across the step. Each next
// breakpoint is set while the program runs and is hit at once (also while the engine still puts the
// last byte back for the step): it is reported as the breakpoint it is, never as the program's own
// breakpoint instruction, and it keeps the program's byte, never an 0xCC of the engine's.
TEST(Conditions, ABreakpointRemovedWhileItsThreadStepsOverItLeavesTheCode) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_races.exe").c_str(), "ticks"), 0u);
    constexpr u32 kRounds = 300;
    u8 program_byte = 0; // the program's own, read before it ran: every later breakpoint must keep it
    for (u32 round = 0; round < kRounds; round++) {
        SCOPED_TRACE(round);
        BreakpointLocation* location = nullptr;
        ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "tick", 0, &g_no_run_to, &location), 0u);
        u64 address = location->address;
        if (round == 0) program_byte = location->saved_byte;
        ASSERT_EQ(location->saved_byte, program_byte);
        if (round == 0) ASSERT_EQ(engine_continue_execution(run.state), 0u);
        EngineEvent stop;
        ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
        ASSERT_EQ(stop.kind, kEventBreakpointHit) << "reason " << stop.argument << " at " << std::hex << stop.address
                                                  << " breakpoint at " << address;
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        spin_microseconds((round % 60) * 8);
        ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);
        // Whatever the step was doing, the byte the program runs is its own once it is done.
        Sleep(2);
        u8 now = 0;
        SIZE_T got = 0;
        ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<LPCVOID>(address), &now, 1, &got));
        ASSERT_EQ(now, program_byte);
    }
    u64 quit = 0;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText))
        if (e->text.rfind("quit ", 0) == 0) quit = strtoull(e->text.c_str() + 5, nullptr, 16);
    ASSERT_NE(quit, 0u);
    const LONG one = 1;
    SIZE_T written = 0;
    ASSERT_TRUE(WriteProcessMemory(run.state->process, reinterpret_cast<LPVOID>(quit), &one, sizeof(one), &written));
    EXPECT_EQ(run.run_to_exit(kLoopWaitMs), 0u); // every call counted, none ran off its code
}

struct EntryCase {
    const char* function;
    const char* condition;
    const char* check; // an int expression that tells the calls apart at the stop
    std::vector<int> expected;
    u32 calls;
};

TEST(Conditions, ParametersInEveryKindOfPlaceHoldAtTheFunctionsEntry) {
    // main calls visit(i) for i < 1000, then make_triple(k, 10k) and weigh(k / 2.0, k, {10k, 11k, 12k},
    // -k, 3k) for k < 5.
    const EntryCase cases[] = {
        {"visit", "n == 500 || n == 731", "g_iteration", {500, 731}, 1000},
        {"weigh", "scale == 1.5 && k == 3 && t.c == 36 && t.a == 30 && a4 == -3 && fifth == 9", "fifth / 3", {3}, 5},
        {"make_triple", "k == 2 && base == 20", "base / 10", {2}, 5},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.condition);
        DebugRun run;
        ASSERT_EQ(run.launch(bp_debuggee("cond_loop.exe").c_str()), 0u);
        BreakpointLocation* location = nullptr;
        ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, c.function, 0, &g_no_run_to, &location), 0u);
        ASSERT_EQ(engine_set_breakpoint_condition(run.state, location, c.condition), 0u);
        EXPECT_EQ(engine_continue_execution(run.state), 0u);
        std::vector<int> seen;
        EngineEvent stop;
        while (seen.size() <= c.expected.size() && next_stop(run, &stop, kLoopWaitMs)) {
            ASSERT_EQ(stop.kind, kEventBreakpointHit);
            EXPECT_EQ(stop.address, location->address);
            EXPECT_EQ(stop.second_argument, 0u) << reinterpret_cast<const char*>(stop.second_argument);
            int k = -1;
            EXPECT_TRUE(int_at_stop(run, c.check, &k));
            seen.push_back(k);
            EXPECT_EQ(engine_continue_execution(run.state), 0u);
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(location->hit_count, c.calls);
        std::vector<const CollectedEvent*> exited = run.of_kind(kEventProcessExited);
        ASSERT_EQ(exited.size(), 1u);
        EXPECT_EQ(exited[0]->event.argument, 0u);
    }
}

TEST(Conditions, AProcessorBreakpointStopsOnTheWriteWhoseConditionHolds) {
    SKIP_UNLESS_PROCESSOR_BREAKPOINTS_FIRE();
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("cond_loop.exe").c_str()), 0u);
    BreakpointLocation* first = break_at_marker(run, "loop_call");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop;
    ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
    ASSERT_EQ(engine_remove_breakpoint(run.state, first), 0u);
    u64 sum_address = 0;
    char error[256] = {};
    ASSERT_EQ(engine_evaluate_address(run.state, "&g_sum", &sum_address, error, sizeof(error)), 0u) << error;
    HardwareSlot* slot = nullptr;
    ASSERT_EQ(engine_add_processor_breakpoint(run.state, sum_address, 8, 0, &slot), 0u);
    // visit(n) leaves g_sum at 0 + 1 + ... + n: 125250 after visit(500) alone.
    ASSERT_EQ(engine_set_processor_breakpoint_condition(run.state, slot, "g_sum == 125250"), 0u);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    std::vector<int> seen;
    while (seen.size() < 2 && next_stop(run, &stop, kLoopWaitMs)) {
        ASSERT_EQ(stop.kind, kEventProcessorBreakpointHit);
        EXPECT_EQ(stop.second_argument, 0u) << reinterpret_cast<const char*>(stop.second_argument);
        int n = -1;
        EXPECT_TRUE(int_at_stop(run, "n", &n));
        seen.push_back(n);
        EXPECT_EQ(engine_continue_execution(run.state), 0u);
    }
    EXPECT_EQ(seen, (std::vector<int>{500}));
    EXPECT_EQ(slot->hit_count, 1000u);
}

TEST(Conditions, AFalseConditionLeavesAStepAndARunToGoing) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("cond_loop.exe").c_str()), 0u);
    BreakpointLocation* never = break_at_marker(run, "visit_body");
    ASSERT_NE(never, nullptr);
    ASSERT_EQ(engine_set_breakpoint_condition(run.state, never, "n < 0"), 0u);
    BreakpointLocation* call = break_at_marker(run, "loop_call");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop;
    ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
    ASSERT_EQ(stop.kind, kEventBreakpointHit);
    EXPECT_EQ(reinterpret_cast<BreakpointLocation*>(stop.argument), call);
    EXPECT_EQ(engine_remove_breakpoint(run.state, call), 0u);
    // Stepping over the call passes the conditional breakpoint inside it: the step still ends on the
    // loop's next line.
    ASSERT_EQ(engine_step_over_by_line(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
    EXPECT_EQ(stop.kind, kEventStopped);
    EXPECT_EQ(stop.argument, static_cast<u64>(kStopStepOver));
    EXPECT_EQ(never->hit_count, 1u);
    u32 loop_line = marker_line(kSource, "loop_call");
    EXPECT_LT(stop.location.line, loop_line);
    // Running to the line after the loop passes it 999 more times.
    u8 run_to = 1;
    BreakpointLocation* none = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, source_path().c_str(),
                                                 marker_line(kSource, "after_loop"), &run_to, &none),
              0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
    EXPECT_EQ(stop.kind, kEventStopped);
    EXPECT_EQ(stop.argument, static_cast<u64>(kStopRunToReached));
    EXPECT_EQ(stop.location.line, marker_line(kSource, "after_loop"));
    EXPECT_EQ(never->hit_count, 1000u);
    int iteration = -1;
    EXPECT_TRUE(int_at_stop(run, "g_iteration", &iteration));
    EXPECT_EQ(iteration, 999);
    EXPECT_EQ(run.run_to_exit(kLoopWaitMs), 0u);
}

// The next stop is a breakpoint hit without a condition error, with the loop variable at i.
void expect_clean_stop_at(DebugRun& run, int expected_i) {
    EngineEvent stop;
    ASSERT_TRUE(next_stop(run, &stop, kLoopWaitMs));
    ASSERT_EQ(stop.kind, kEventBreakpointHit);
    EXPECT_EQ(stop.second_argument, 0u) << reinterpret_cast<const char*>(stop.second_argument);
    int i = -1;
    EXPECT_TRUE(int_at_stop(run, "i", &i));
    EXPECT_EQ(i, expected_i);
}

TEST(Conditions, AThousandConditionsWithNamedValuesGiveEveryEntryBack) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("cond_loop.exe").c_str()), 0u);
    u32 free_before = named_value_free_count(&run.state->named_values);
    ASSERT_GT(free_before, 0u);
    BreakpointLocation* location = break_at_marker(run, "loop_call");
    ASSERT_NE(location, nullptr);
    ASSERT_EQ(engine_set_breakpoint_condition(run.state, location, "__locals.i == 999"), 0u);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    expect_clean_stop_at(run, 999);
    EXPECT_EQ(location->hit_count, 1000u);
    EXPECT_EQ(named_value_free_count(&run.state->named_values), free_before);
    EXPECT_EQ(run.run_to_exit(kLoopWaitMs), 0u);
}

TEST(Conditions, AConditionReplacedWhileTheLoopRunsIsNeverEvaluatedHalfReplaced) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("cond_loop.exe").c_str()), 0u);
    u32 nodes_free = record_pool_walk_free(&run.state->expr_nodes);
    BreakpointLocation* location = break_at_marker(run, "loop_call");
    ASSERT_NE(location, nullptr);
    // Two texts that hold on the same iteration only; the trees change under the running loop.
    static const char* const kTexts[2] = {"i == 999", "g_iteration * 2 == 1998 && (i & 0xFFFF) == 999"};
    ASSERT_EQ(engine_set_breakpoint_condition(run.state, location, kTexts[0]), 0u);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    u32 replaced = 0;
    while (run.of_kind(kEventBreakpointHit).empty() && !run.ended && replaced < 200000) {
        ASSERT_EQ(engine_set_breakpoint_condition(run.state, location, kTexts[replaced & 1]), 0u);
        replaced++;
        run.drain();
    }
    EXPECT_GT(replaced, 10u);
    expect_clean_stop_at(run, 999);
    EXPECT_EQ(engine_remove_breakpoint(run.state, location), 0u);
    EXPECT_EQ(record_pool_walk_free(&run.state->expr_nodes), nodes_free);
    EXPECT_EQ(run.run_to_exit(kLoopWaitMs), 0u);
}

} // namespace
