// Attaching to a running program, breaking in, detaching and terminating.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "engine/breakpoints/hardware_breakpoints.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/attach_break_in.h"
#include "engine_test_support.h"
#include "held_process.h"
#include "symbols/global_symbols.h"

// Starts a sleeper without a debugger; it exits by itself with 42 after about run_ms, counted from the
// attach (so that an attach slowed down by a loaded machine still finds it running).
static PROCESS_INFORMATION start_sleeper(int run_ms, DWORD settle_ms = 300, const char* file = "engine_sleeper.exe") {
    std::string exe = debuggee_path(file);
    std::string command = "\"" + exe + "\" " + std::to_string(run_ms) + " debugger";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // Without a console: under Wine, a program given a console of its own while many processes start at once
    // (the first tests of a parallel run) was now and then ended with code 0 a moment after an attach that
    // caught it starting (5 of 48 runs of eight at once; none of 48 without a console).
    CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                   &info);
    if (settle_ms) Sleep(settle_ms); // let it reach its loop
    return info;
}

static DWORD wait_exit(const PROCESS_INFORMATION& info, DWORD timeout_ms) {
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(info.hProcess, timeout_ms) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    return code;
}

static void close_process(PROCESS_INFORMATION& info) {
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

// Attaches as soon as the system lets it: it refuses a process that is not far enough along, and on a
// loaded machine a new process may take seconds to get there. The result of the last attempt.
static u32 attach_when_ready(DebugRun& run, u32 pid, std::string* attempts_text) {
    u32 attached = ~0u;
    int attempts = 0;
    DWORD began = GetTickCount();
    for (; attached != 0 && GetTickCount() - began < 30000; attempts++) {
        attached = run.attach(pid);
        if (attached != 0) Sleep(1);
    }
    *attempts_text = std::to_string(attempts) + " attempts in " + std::to_string(GetTickCount() - began) + " ms";
    return attached;
}

// The stops of a run, for a failure message: each stop's index, reason and address.
static std::string stops_text(const DebugRun& run) {
    std::string text;
    for (size_t i = 0; i < run.events.size(); i++) {
        const EngineEvent& e = run.events[i].event;
        if (e.kind != kEventStopped) continue;
        char line[96];
        snprintf(line, sizeof(line), " [%zu] reason %llu at 0x%llx", i, static_cast<unsigned long long>(e.argument),
                 static_cast<unsigned long long>(e.address));
        text += line;
    }
    return text.empty() ? " none" : text;
}

static u64 remote_breakin_address() {
    return reinterpret_cast<u64>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "DbgUiRemoteBreakin"));
}

TEST(EngineAttach, BreakInDetachAndTheProgramRunsOn) {
    // The sleeper's time runs from the attach, through the stops: on a loaded machine the two stops and the
    // detach take seconds, and a program that ended meanwhile ends the run before the break-in.
    PROCESS_INFORMATION sleeper = start_sleeper(10000);
    ASSERT_NE(sleeper.hProcess, nullptr);
    {
        DebugRun run;
        std::string attempts;
        ASSERT_EQ(attach_when_ready(run, sleeper.dwProcessId, &attempts), 0u) << attempts;
        // The attach break-in stops the run.
        int at = run.wait_for(kEventStopped);
        ASSERT_GE(at, 0);
        EXPECT_EQ(run.events[at].event.argument, static_cast<u64>(kStopBreakIn)) << stops_text(run);
        ASSERT_GE(run.wait_stopped(), 0);
        // The break-in thread, started at DbgUiRemoteBreakin, is not recorded.
        ASSERT_NE(run.state->remote_breakin_address, 0u);
        EXPECT_EQ(run.state->remote_breakin_address, remote_breakin_address());
        int threads = 0;
        for (ThreadRecord* t = run.state->thread_head; t; t = t->next, threads++)
            EXPECT_NE(t->start_address, run.state->remote_breakin_address);
        EXPECT_GE(threads, 1);
        EXPECT_EQ(engine_continue_execution(run.state), 0u);
        for (int i = 0; i < 100 && run.is_stopped(); i++) Sleep(10);
        EXPECT_EQ(engine_continue_execution(run.state), 26u); // running now

        // A break-in while running.
        size_t before = run.events.size();
        ASSERT_EQ(engine_break_execution(run.state), 0u);
        at = run.wait_for(kEventStopped);
        ASSERT_GE(at, 0);
        EXPECT_GE(static_cast<size_t>(at), before);
        EXPECT_EQ(run.events[at].event.argument, static_cast<u64>(kStopBreakIn));
        ASSERT_GE(run.wait_stopped(), 0);
        EXPECT_EQ(engine_break_execution(run.state), 37u); // already stopped

        // A processor breakpoint on the counter the program writes: detach must take it away.
        ModuleRecord* main_module = module_containing(run.state, run.state->thread_head->start_address);
        ASSERT_NE(main_module, nullptr);
        GlobalDataEntry* ticks = nullptr;
        ASSERT_TRUE(sym_find_global_data(module_globals(main_module), "g_ticks", 7, &ticks));
        HardwareSlot* slot = &run.state->hardware_slots[0];
        slot->address = main_module->base + main_module->sections[ticks->section_index].VirtualAddress + ticks->offset;
        slot->size = 4;
        slot->access = 0;
        for (ThreadRecord* t = run.state->thread_head; t; t = t->next) hwbp_apply_to_thread(run.state, t, slot);

        ASSERT_EQ(engine_detach(run.state), 0u);
        int detached = run.wait_for(kEventRunDetached);
        ASSERT_GE(detached, 0);
        EXPECT_EQ(run.events[detached].event.argument, 0u); // detached cleanly
    }
    // No suspended thread, trap flag or debug register is left: the program ends by itself.
    EXPECT_EQ(wait_exit(sleeper, 20000), 42u);
    close_process(sleeper);
}

// An attach that catches the program while its loader still runs (as on a loaded machine, and always
// with the sleeper whose DLL starts slowly) meets the loader's breakpoint on the program's first thread
// as well as the break-in thread's: the run stops once, as the attach's break-in, and then runs on to
// the program's end. Set KESTRUNE_EVENT_LOG to a file to see the debug events of a failing round.
TEST(EngineAttach, AttachDuringStartUpStopsOnceAsABreakIn) {
    const char* sleepers[] = {"engine_slow_sleeper.exe", "engine_slow_sleeper.exe", "engine_sleeper.exe",
                              "engine_sleeper.exe"};
    for (const char* file : sleepers) {
        PROCESS_INFORMATION sleeper = start_sleeper(1500, 0, file);
        ASSERT_NE(sleeper.hProcess, nullptr) << file;
        {
            DebugRun run;
            // Asked again at once, so that the attach lands as early as it can.
            std::string attempts;
            ASSERT_EQ(attach_when_ready(run, sleeper.dwProcessId, &attempts), 0u) << file << ": " << attempts;
            int at = run.wait_for(kEventStopped);
            ASSERT_GE(at, 0) << file;
            EXPECT_EQ(run.events[at].event.argument, static_cast<u64>(kStopBreakIn)) << file << ":" << stops_text(run);
            ASSERT_GE(run.wait_stopped(), 0);
            size_t after_first = run.events.size();
            ASSERT_EQ(engine_continue_execution(run.state), 0u);
            int exited = run.wait_for(kEventProcessExited, 20000);
            EXPECT_GE(exited, 0) << file << ":" << stops_text(run);
            if (exited >= 0) EXPECT_EQ(run.events[exited].event.argument, 42u) << file;
            for (size_t i = after_first; i < run.events.size(); i++)
                EXPECT_NE(run.events[i].event.kind, static_cast<u32>(kEventStopped)) << file << ":" << stops_text(run);
        }
        close_process(sleeper);
    }
}

// Wine here always delivers the loader's breakpoint before the break-in thread's; other orders are
// checked on the attach's state alone. Each breakpoint gives 4 (the attach's stop, a break-in), 3 (the
// program's breakpoint) or - (runs on), as the debug thread acts on it without any break request.
TEST(EngineAttach, EveryOrderOfAnAttachsBreakpointsStopsOnceAsABreakIn) {
    struct Case {
        u8 attached;
        const char* sources; // B break-in thread, L the loader (DbgBreakPoint from ntdll), P the program
        const char* stops;
    } cases[] = {
        {1, "B", "4"},     {1, "LB", "4-"},     {1, "BL", "4-"},   {1, "L", "4"},
        {1, "BP", "43"},   {1, "LBP", "4-3"},   {1, "BLP", "4-3"}, {1, "PB", "3-"},
        {1, "PLB", "3--"}, {1, "BLL", "4-3"},   {1, "BB", "4-"},   {0, "B", "-"},
        {0, "P", "3"},     {0, "L", "3"},
    };
    for (const Case& c : cases) {
        AttachBreakIn attach = attach_break_in_start(c.attached);
        std::string stops;
        for (const char* at = c.sources; *at; at++) {
            AttachBreakpointSource source = *at == 'B' ? kBreakpointOfBreakInThread
                                            : *at == 'L' ? kBreakpointOfLoader
                                                         : kBreakpointOfProgram;
            AttachBreakpointAction action = attach_breakpoint_action(&attach, source);
            char shown = '-';
            if (action == kAttachBreakpointStop) shown = '4';
            else if (action == kAttachBreakpointNotTheAttach && source != kBreakpointOfBreakInThread) shown = '3';
            if (shown != '-') attach_note_stop(&attach);
            stops += shown;
        }
        EXPECT_EQ(stops, c.stops) << (c.attached ? "attach " : "launch ") << c.sources;
    }
}

TEST(EngineAttach, DetachWhileRunning) {
    PROCESS_INFORMATION sleeper = start_sleeper(3000);
    ASSERT_NE(sleeper.hProcess, nullptr);
    {
        DebugRun run;
        std::string attempts;
        ASSERT_EQ(attach_when_ready(run, sleeper.dwProcessId, &attempts), 0u) << attempts;
        ASSERT_GE(run.wait_for(kEventStopped), 0);
        ASSERT_GE(run.wait_stopped(), 0);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        // The debug thread waits for the running program's next event: the detach breaks in (one asked while
        // an event is handled is served on that event instead).
        for (DWORD idle_since = GetTickCount(), start = idle_since;
             GetTickCount() - idle_since < 300 && GetTickCount() - start < kEngineWaitMs; Sleep(10)) {
            if (run.state->handling_event.load() != kEventIdle || run.is_stopped()) idle_since = GetTickCount();
        }
        run.drain();
        size_t before = run.events.size();
        ASSERT_EQ(engine_detach(run.state), 0u);
        // A program being left is never ended, also before the detach's event is taken.
        EXPECT_EQ(engine_terminate_process(run.state, 5), 37u);
        int detached = run.wait_for(kEventRunDetached);
        ASSERT_GE(detached, 0);
        EXPECT_EQ(run.events[detached].event.argument, 0u);
        // The detach's own break-in is no stop of the program's: no event tells it.
        for (size_t i = before; i < static_cast<size_t>(detached); i++)
            EXPECT_NE(run.events[i].event.kind, static_cast<u32>(kEventStopped)) << stops_text(run);
    }
    EXPECT_EQ(wait_exit(sleeper, 15000), 42u);
    close_process(sleeper);
}

TEST(EngineAttach, TerminateEndsWithTheGivenCode) {
    struct Case {
        const char* name;
        bool stopped;
    } cases[] = {{"while running", false}, {"while stopped", true}};
    for (const Case& c : cases) {
        DebugRun run;
        std::string exe = debuggee_path("engine_sleeper.exe");
        ASSERT_EQ(run.launch(exe.c_str(), "10000"), 0u) << c.name;
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        Sleep(200);
        if (c.stopped) {
            ASSERT_EQ(engine_break_execution(run.state), 0u);
            ASSERT_GE(run.wait_stopped(), 0) << c.name;
        }
        ASSERT_EQ(engine_terminate_process(run.state, 77), 0u) << c.name;
        int exited = run.wait_for(kEventProcessExited);
        ASSERT_GE(exited, 0) << c.name;
        EXPECT_EQ(run.events[exited].event.argument, 77u) << c.name;
    }
}

// Ids that name no process answer that no such process exists; id 0 is no request to launch.
TEST(EngineAttach, AttachToMissingProcessFails) {
    for (u32 pid : {0xFFFFFFF0u, 0u}) {
        DebugRun run;
        u32 result = run.attach(pid);
        EXPECT_EQ(result, static_cast<u32>(kResultNoProcess)) << pid;
        EXPECT_STREQ(engine_start_result_text(result, true), "no such process exists") << pid;
        EXPECT_EQ(run.state, nullptr) << pid;
    }
    // A process that has ended, while a handle still holds it.
    std::string command = "\"" + debuggee_path("engine_sleeper.exe") + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION ended = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &ended));
    TerminateProcess(ended.hProcess, 5);
    ASSERT_EQ(WaitForSingleObject(ended.hProcess, 10000), WAIT_OBJECT_0);
    DebugRun run;
    EXPECT_EQ(run.attach(ended.dwProcessId), static_cast<u32>(kResultNoProcess));
    EXPECT_EQ(run.state, nullptr);
    CloseHandle(ended.hThread);
    CloseHandle(ended.hProcess);
}

// A process that another debugger holds is denied by the system: the attach says so (7, "access denied"),
// not an unknown reason.
TEST(EngineAttach, AttachToAProcessAnotherDebuggerHoldsIsDenied) {
    HeldProcess held;
    ASSERT_TRUE(held.Start("\"" + debuggee_path("engine_sleeper.exe") + "\""));
    DebugRun run;
    u32 result = run.attach(held.process_id);
    EXPECT_EQ(result, static_cast<u32>(kResultAccessDenied));
    EXPECT_STREQ(engine_start_result_text(result, true), "access denied");
    EXPECT_EQ(run.state, nullptr);
}

TEST(EngineAttach, DetachBeforeTheFirstContinueLetsTheProgramRun) {
    DebugRun run;
    std::string exe = debuggee_path("engine_sleeper.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "300"), 0u);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, run.process_id);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(engine_detach(run.state), 0u);
    int detached = run.wait_for(kEventRunDetached);
    ASSERT_GE(detached, 0);
    EXPECT_EQ(run.events[detached].event.argument, 0u);
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process, 15000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    else TerminateProcess(process, 1);
    CloseHandle(process);
    EXPECT_EQ(code, 42u);
}
