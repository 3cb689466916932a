// Stepping benchmark: the time of an instruction step, a line step and a breakpoint
// hit-and-continue cycle through the engine interface, and of the same counts done by a bare
// loop of debugging calls (the floor that the system allows), on the same debuggee. Each also
// counts its calls into the debuggee and the system's server per operation, a figure that the
// machine's load does not change.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/stepping.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "call_counter.h"
#include "engine_test_support.h"
#include "symbols/module_record.h"

namespace {

// The next stop event, then the stopped state: a request before the debug thread waits again
// would be refused. Waits on the notification, so no polling interval adds to the time.
bool wait_next_stop(DebugRun& run) {
    DWORD begin = GetTickCount();
    for (;;) {
        run.drain();
        bool seen = false;
        for (; run.cursor < run.events.size(); run.cursor++) {
            u32 kind = run.events[run.cursor].event.kind;
            if (kind == kEventStopped || kind == kEventBreakpointHit || kind == kEventException) seen = true;
        }
        if (seen) break;
        if (run.ended || GetTickCount() - begin > 10000) return false;
        WaitForSingleObject(run.notified, 50);
    }
    while (!run.is_stopped()) {
        if (GetTickCount() - begin > 10000) return false;
        SwitchToThread();
    }
    return true;
}

// Calls counted over a stretch of the benchmark.
struct CallSpan {
    u64 begin[kCountedKindsWithHandOffs] = {};
    u64 calls[kCountedKindsWithHandOffs] = {};
    void start() { call_counter_read(begin); }
    void stop() {
        u64 end[kCountedKindsWithHandOffs];
        call_counter_read(end);
        for (u32 i = 0; i < kCountedKindsWithHandOffs; i++) calls[i] = end[i] - begin[i];
    }
    double per(u32 count) const {
        u64 total = 0;
        for (u32 i = 0; i < kCountedCallKinds; i++) total += calls[i];
        return static_cast<double>(total) / count;
    }
};

struct EngineFigures {
    double instruction = 0, line = 0, cycle = 0; // seconds for the whole count
    CallSpan instruction_calls, line_calls, cycle_calls;
    u64 tick_offset = 0;                         // step_tick's address in the image
};

// line_run_after: the single steps a line step makes before it runs through its line (~0u: the engine's own).
bool engine_measure(const std::string& exe, u32 count, u32 line_run_after, EngineFigures* out) {
    DebugRun run;
    u8 no_run_to = 0;
    if (run.launch(exe.c_str()) != 0 || !run.is_stopped()) return false;
    if (line_run_after != ~0u) run.state->line_run_after = line_run_after;
    BreakpointLocation* location = nullptr;
    if (engine_add_breakpoint_at_function(run.state, nullptr, "step_tick", 0, &no_run_to, &location) != 0) return false;
    ModuleRecord* module = location->module;
    out->tick_offset = location->address - module->base;
    if (engine_continue_execution(run.state) != 0 || !wait_next_stop(run)) return false;
    if (engine_remove_breakpoint(run.state, location) != 0) return false;

    out->instruction_calls.start();
    double start = now_seconds();
    for (u32 i = 0; i < count; i++) {
        if (engine_step_into_by_instruction(run.state) != 0 || !wait_next_stop(run)) return false;
    }
    out->instruction = now_seconds() - start;
    out->instruction_calls.stop();

    out->line_calls.start();
    start = now_seconds();
    for (u32 i = 0; i < count; i++) {
        if (engine_step_into_by_line(run.state) != 0 || !wait_next_stop(run)) return false;
    }
    out->line = now_seconds() - start;
    out->line_calls.stop();

    location = nullptr;
    if (engine_add_breakpoint_at_function(run.state, nullptr, "step_tick", 0, &no_run_to, &location) != 0) return false;
    out->cycle_calls.start();
    start = now_seconds();
    for (u32 i = 0; i < count; i++) {
        if (engine_continue_execution(run.state) != 0 || !wait_next_stop(run)) return false;
    }
    out->cycle = now_seconds() - start;
    out->cycle_calls.stop();
    run.finish();
    return true;
}

// The bare loop: one debuggee under WaitForDebugEvent/ContinueDebugEvent, the trap flag for
// steps, an int3 planted, restored, stepped over and planted again for each breakpoint cycle.
struct RawRun {
    PROCESS_INFORMATION info = {};
    HANDLE thread = nullptr; // the main thread
    u64 base = 0;
    DEBUG_EVENT event = {};
};

bool raw_next(RawRun& raw, DWORD status) {
    if (raw.event.dwProcessId && !ContinueDebugEvent(raw.event.dwProcessId, raw.event.dwThreadId, status)) return false;
    return WaitForDebugEvent(&raw.event, 10000) != 0;
}

// Continues until an exception of the code arrives; other events (loads, threads) pass.
bool raw_until(RawRun& raw, DWORD code) {
    DWORD status = DBG_CONTINUE;
    for (;;) {
        if (!raw_next(raw, status)) return false;
        status = DBG_CONTINUE;
        if (raw.event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return false;
        if (raw.event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && raw.event.u.LoadDll.hFile)
            CloseHandle(raw.event.u.LoadDll.hFile);
        if (raw.event.dwDebugEventCode != EXCEPTION_DEBUG_EVENT) continue;
        if (raw.event.u.Exception.ExceptionRecord.ExceptionCode == code) return true;
        if (raw.event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
    }
}

bool raw_write(RawRun& raw, u64 address, u8 byte) {
    SIZE_T written = 0;
    if (!WriteProcessMemory(raw.info.hProcess, reinterpret_cast<void*>(address), &byte, 1, &written)) return false;
    FlushInstructionCache(raw.info.hProcess, reinterpret_cast<void*>(address), 1);
    return true;
}

// Adjusts the main thread's context: the trap flag set, the instruction pointer moved back. The
// whole context is fetched, as a debugger must to show the registers at a stop.
bool raw_context(RawRun& raw, bool back_one) {
    alignas(16) CONTEXT context = {};
    context.ContextFlags = CONTEXT_ALL;
    if (!GetThreadContext(raw.thread, &context)) return false;
    if (back_one) context.Rip--;
    context.EFlags |= 0x100;
    return SetThreadContext(raw.thread, &context) != 0;
}

bool raw_measure(const std::string& exe, u32 count, u64 tick_offset, double* instruction, double* cycle,
                 CallSpan* instruction_calls, CallSpan* cycle_calls) {
    RawRun raw;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    std::string command = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &raw.info))
        return false;
    if (!WaitForDebugEvent(&raw.event, 10000) || raw.event.dwDebugEventCode != CREATE_PROCESS_DEBUG_EVENT) return false;
    raw.base = reinterpret_cast<u64>(raw.event.u.CreateProcessInfo.lpBaseOfImage);
    raw.thread = raw.event.u.CreateProcessInfo.hThread;
    if (raw.event.u.CreateProcessInfo.hFile) CloseHandle(raw.event.u.CreateProcessInfo.hFile);
    u64 tick = raw.base + tick_offset;
    u8 saved = 0;
    SIZE_T got = 0;
    bool ok = raw_until(raw, EXCEPTION_BREAKPOINT) && // the loader's breakpoint
              ReadProcessMemory(raw.info.hProcess, reinterpret_cast<void*>(tick), &saved, 1, &got) &&
              raw_write(raw, tick, 0xCC) && raw_until(raw, EXCEPTION_BREAKPOINT) && raw_write(raw, tick, saved);
    if (ok) {
        // The first step also moves back onto the breakpoint instruction: it is left out of the span.
        ok = raw_context(raw, true) && raw_until(raw, EXCEPTION_SINGLE_STEP);
        instruction_calls->start();
        double start = now_seconds();
        for (u32 i = 0; ok && i < count; i++) ok = raw_context(raw, false) && raw_until(raw, EXCEPTION_SINGLE_STEP);
        *instruction = now_seconds() - start;
        instruction_calls->stop();
    }
    if (ok) {
        // One step to leave the current instruction, then the int3 goes in.
        ok = raw_context(raw, false) && raw_until(raw, EXCEPTION_SINGLE_STEP) && raw_write(raw, tick, 0xCC);
        cycle_calls->start();
        double start = now_seconds();
        for (u32 i = 0; ok && i < count; i++) {
            ok = raw_until(raw, EXCEPTION_BREAKPOINT) && raw_write(raw, tick, saved) && raw_context(raw, true) &&
                 raw_until(raw, EXCEPTION_SINGLE_STEP) && raw_write(raw, tick, 0xCC);
        }
        *cycle = now_seconds() - start;
        cycle_calls->stop();
    }
    TerminateProcess(raw.info.hProcess, 0);
    while (raw_next(raw, DBG_CONTINUE) && raw.event.dwDebugEventCode != EXIT_PROCESS_DEBUG_EVENT) {
    }
    ContinueDebugEvent(raw.event.dwProcessId, raw.event.dwThreadId, DBG_CONTINUE);
    CloseHandle(raw.info.hThread);
    CloseHandle(raw.info.hProcess);
    return ok;
}

// The calls of a span per operation, by kind, on one line.
void print_calls(const char* what, const CallSpan& span, u32 count) {
    printf("    %s calls per operation: %.2f (", what, span.per(count));
    bool first = true;
    for (u32 i = 0; i < kCountedCallKinds; i++) {
        if (!span.calls[i]) continue;
        printf("%s%s %.2f", first ? "" : ", ", call_counter_name(i), static_cast<double>(span.calls[i]) / count);
        first = false;
    }
    printf(")\n");
    if (span.calls[kCallHandOff] || span.calls[kCallHandOffCaller])
        printf("      and %.2f hand-offs on the engine's own threads, %.2f on the caller's (server requests too)\n",
               static_cast<double>(span.calls[kCallHandOff]) / count,
               static_cast<double>(span.calls[kCallHandOffCaller]) / count);
}

} // namespace

int main(int argc, char** argv) {
    u32 count = argc > 1 ? static_cast<u32>(atoi(argv[1])) : 1000;
    if (count == 0) count = 1000;
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    if (rounds <= 0) rounds = 3;
    // A third argument sets how many single steps a line step makes before it runs through its line.
    u32 line_run_after = argc > 3 ? static_cast<u32>(atoi(argv[3])) : ~0u;
    if (!call_counter_install()) {
        printf("the call counter could not be installed\n");
        return 1;
    }
    std::string exe = std::string(KESTRUNE_BENCH_DIR) + "/step_loop.exe";
    for (int round = 0; round < rounds; round++) {
        EngineFigures engine;
        double raw_instruction = 0, raw_cycle = 0;
        CallSpan raw_instruction_calls, raw_cycle_calls;
        if (!engine_measure(exe, count, line_run_after, &engine)) {
            printf("the engine run failed\n");
            return 1;
        }
        if (!raw_measure(exe, count, engine.tick_offset, &raw_instruction, &raw_cycle, &raw_instruction_calls,
                         &raw_cycle_calls)) {
            printf("the bare loop failed\n");
            return 1;
        }
        printf("round %d, %u of each\n", round + 1, count);
        printf("  instruction step: engine %7.0f/s (%6.1f us)  bare loop %7.0f/s  ratio %.2f\n", count / engine.instruction,
               engine.instruction * 1e6 / count, count / raw_instruction, raw_instruction / engine.instruction);
        print_calls("engine   ", engine.instruction_calls, count);
        print_calls("bare loop", raw_instruction_calls, count);
        printf("  line step:        engine %7.0f/s (%6.1f us)\n", count / engine.line, engine.line * 1e6 / count);
        print_calls("engine   ", engine.line_calls, count);
        printf("  breakpoint cycle: engine %7.0f/s (%6.1f us)  bare loop %7.0f/s  ratio %.2f\n", count / engine.cycle,
               engine.cycle * 1e6 / count, count / raw_cycle, raw_cycle / engine.cycle);
        print_calls("engine   ", engine.cycle_calls, count);
        print_calls("bare loop", raw_cycle_calls, count);
    }
    return 0;
}
