// What a run leaves behind and how stops are told apart: detach with every kind of engine trace
// in the target, a breakpoint of the program while a break-in is pending, a context that cannot
// be fetched, and the freeze and solo rules.
#include <gtest/gtest.h>

#include <string.h>

#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/break_in_gate.h"
#include "engine/run/debug_loop.h"
#include "engine/run/stop_hooks.h"
#include "engine_test_support.h"
#include "symbols/line_queries.h"

static u64 procedure_address(EngineState* state, const char* name) {
    ModuleRecord* m = module_containing(state, state->thread_head->start_address);
    if (!m) return 0;
    ProcedureEntry* p = sym_find_procedure(module_symbols(m), name);
    if (!p || !p->record) return 0;
    u32 offset = 0;
    u16 section = 0;
    memcpy(&offset, p->record + 32, 4);
    memcpy(&section, p->record + 36, 2);
    if (section == 0 || section > static_cast<u32>(m->section_count)) return 0;
    return m->base + m->sections[section - 1].VirtualAddress + offset;
}

static void plant_location(EngineState* state, u64 address) {
    BreakpointLocation* l = record_pool_take_as<BreakpointLocation>(&state->breakpoint_records);
    ASSERT_NE(l, nullptr);
    memset(static_cast<void*>(l), 0, sizeof(*l));
    ASSERT_EQ(engine_read_memory(state, address, &l->saved_byte, 1, nullptr), 0u);
    l->address = address;
    l->next = state->breakpoints;
    if (state->breakpoints) state->breakpoints->previous = l;
    state->breakpoints = l;
    ASSERT_TRUE(bp_write_code_byte(state, address, 0xCC));
}

static ThreadRecord* thread_other_than(EngineState* state, ThreadRecord* thread) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t != thread) return t;
    }
    return nullptr;
}

// Waits for the stop that applying thread marks posts.
static bool wait_thread_state_applied(DebugRun& run) {
    int at = run.wait_for(kEventStopped);
    return at >= 0 && run.events[at].event.argument == kStopThreadStateApplied && run.wait_stopped() >= 0;
}

// Launches the two-thread sleeper, waits until its worker runs and breaks in.
static void start_sleeper_and_break(DebugRun& run) {
    std::string exe = debuggee_path("engine_sleeper.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "2500"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    // The worker's text comes after its thread's creation, so the engine knows both threads.
    int running = run.wait_for(kEventOutputText);
    ASSERT_GE(running, 0);
    ASSERT_EQ(run.events[running].text, "worker running\n");
    // Once the output's event is over, the break-in thread makes the stop and the main thread is current (a
    // break asked for while the event is held stops the worker in its output call).
    Sleep(kBreakInSettleMs + 100);
    ASSERT_EQ(engine_break_execution(run.state), 0u);
    ASSERT_GE(run.wait_for(kEventStopped), 0);
    ASSERT_GE(run.wait_stopped(), 0);
}

TEST(EngineDetach, LeavesNoBreakpointTrapFlagOrSuspendedThread) {
    DebugRun run;
    ASSERT_NO_FATAL_FAILURE(start_sleeper_and_break(run));
    ThreadRecord* main_thread = run.state->thread_head;
    ThreadRecord* worker = thread_other_than(run.state, main_thread);
    ASSERT_NE(worker, nullptr);

    // Freeze the worker: the engine suspends it.
    ASSERT_EQ(engine_toggle_thread_frozen(run.state, worker->id), 0u);
    ASSERT_TRUE(wait_thread_state_applied(run));
    EXPECT_EQ(worker->suspended_by_engine, 1);

    // A user location, the one-shot breakpoint and the trap flag of a step in progress.
    u64 tick = procedure_address(run.state, "tick");
    u64 worker_tick = procedure_address(run.state, "worker_tick");
    ASSERT_NE(tick, 0u);
    ASSERT_NE(worker_tick, 0u);
    plant_location(run.state, tick);
    ASSERT_EQ(engine_read_memory(run.state, worker_tick, &run.state->one_shot_saved_byte, 1, nullptr), 0u);
    ASSERT_TRUE(bp_write_code_byte(run.state, worker_tick, 0xCC));
    run.state->one_shot_address = worker_tick;
    for (ThreadRecord* t = run.state->thread_head; t; t = t->next) {
        ContextSlot* slot = thread_get_context(t);
        ASSERT_NE(slot->context, nullptr);
        slot->context->EFlags |= kEflagsTrap;
        ASSERT_TRUE(thread_commit_context(t));
    }

    ASSERT_EQ(engine_detach(run.state), 0u);
    int detached = run.wait_for(kEventRunDetached);
    ASSERT_GE(detached, 0);
    EXPECT_EQ(run.events[detached].event.argument, 0u);
    // The program runs on without a debugger: a byte, flag or suspension left behind would make
    // it crash or hang instead of ending with 42.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, run.process_id);
    ASSERT_NE(process, nullptr);
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process, 15000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    else TerminateProcess(process, 1);
    CloseHandle(process);
    EXPECT_EQ(code, 42u);
}

TEST(EngineStops, ProgramBreakpointDuringPendingBreakInIsABreakpoint) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "int3-loop"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int first = run.wait_for(kEventStopped);
    ASSERT_GE(first, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    u64 address = run.events[first].event.address;
    // A break request whose break-in has not arrived yet when the program's own breakpoint does.
    run.state->user_break = 1;
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int second = run.wait_for(kEventStopped);
    ASSERT_GE(second, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    EXPECT_EQ(run.events[second].event.argument, static_cast<u64>(kStopProgramBreakpoint));
    EXPECT_EQ(run.events[second].event.address, address);
    EXPECT_EQ(run.state->user_break, 0); // the stop answered the request
    // The instruction was stepped over each time: all three breakpoints were passed.
    EXPECT_EQ(run.run_to_exit(), 3u);
    for (const CollectedEvent* e : run.of_kind(kEventStopped)) EXPECT_NE(e->event.argument, static_cast<u64>(kStopBreakIn));
}

TEST(EngineStops, FailedContextFetchCommitsNothing) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "int3-loop"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_for(kEventStopped), 0);
    ASSERT_GE(run.wait_stopped(), 0);
    ThreadRecord* thread = nullptr;
    RegisterAreas r = {};
    ASSERT_TRUE(run.current_registers(&thread, &r));
    // As at the next debug event: the slot is unfetched, and this time the system refuses.
    HANDLE real = thread->handle;
    thread->slots[thread->current_slot].context = nullptr;
    thread->handle = nullptr;
    EXPECT_EQ(thread_get_context(thread)->context, nullptr);
    EXPECT_EQ(engine_get_registers(run.state, thread, &r), 35u);
    EXPECT_EQ(dbg_prepare_resume(run.state, thread), 0u);
    thread->handle = real;
    ASSERT_TRUE(run.current_registers(&thread, &r));
    EXPECT_EQ(run.run_to_exit(), 3u);
}

TEST(EngineStops, FreezeAndSoloRules) {
    DebugRun run;
    ASSERT_NO_FATAL_FAILURE(start_sleeper_and_break(run));
    ThreadRecord* current = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &current), 0u);
    ThreadRecord* other = thread_other_than(run.state, current);
    ASSERT_NE(other, nullptr);
    // A thread the program did not name is named after the procedure it starts in.
    EXPECT_STREQ(other->name, "engine_sleeper.exe!worker");

    // Freezing the current thread moves the current thread to the other one.
    ASSERT_EQ(engine_toggle_thread_frozen(run.state, current->id), 0u);
    ASSERT_TRUE(wait_thread_state_applied(run));
    EXPECT_EQ(run.state->current_thread, other);
    // Freezing the only unfrozen thread while it is current leaves it unfrozen and current.
    ASSERT_EQ(engine_toggle_thread_frozen(run.state, other->id), 0u);
    ASSERT_TRUE(wait_thread_state_applied(run));
    EXPECT_EQ(other->frozen, 0);
    EXPECT_EQ(run.state->current_thread, other);
    // While a thread is solo, freezing does nothing and sends no request.
    ASSERT_EQ(engine_toggle_thread_solo(run.state, other->id), 0u);
    ASSERT_TRUE(wait_thread_state_applied(run));
    size_t before = run.events.size();
    ASSERT_EQ(engine_toggle_thread_frozen(run.state, other->id), 0u);
    Sleep(200);
    run.drain();
    EXPECT_EQ(run.events.size(), before);
    EXPECT_EQ(other->frozen, 0);
    // The solo thread runs, every other one is held.
    EXPECT_EQ(other->suspended_by_engine, 0);
    EXPECT_EQ(current->suspended_by_engine, 1);
    ASSERT_EQ(engine_toggle_thread_solo(run.state, other->id), 0u);
    ASSERT_TRUE(wait_thread_state_applied(run));
    ASSERT_EQ(engine_toggle_thread_frozen(run.state, current->id), 0u);
    ASSERT_TRUE(wait_thread_state_applied(run));
    EXPECT_EQ(current->suspended_by_engine, 0);
    EXPECT_EQ(run.run_to_exit(), 42u);
}
