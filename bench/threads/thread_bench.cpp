// Thread benchmark: a program that starts N threads, all alive at once, and then calls a function where
// the debugger breaks by name; from there it lets its threads end. Timed three ways, each from the
// launch to the stop at the function and from the continue at the stop to the program's exit: a bare
// loop of debugging calls (every event continued at once, an int3 at the function, whose address an
// independent reader gives), the engine interface as kdrive drives it (launch, breakpoint by name,
// continue to the stop, continue to the exit), and a running kestrune.exe over its pipes
// (START_DEBUGGING with a breakpoint at the function, to the breakpoint's event, CONTINUE_EXECUTION to
// the exit's event). At the stop each way takes its breakpoint away before it goes on, so that the way to
// the exit is the threads' ends alone (a continue from a breakpoint that stays holds every other thread
// while the stopped one steps over it).
//   thread_bench bare <exe> <threads> <rva of the function> <rounds>
//   thread_bench engine <exe> <threads> <function> <rounds>
//   thread_bench pipe <server name> <exe> <threads> <function> <rounds>
// Each round prints "<mode> <threads> stop <seconds> exit <seconds>" and what it saw; a failed round
// prints "<mode> <threads> failed <what>".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "bench_pipe_client.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/state/engine_state.h"
#include "engine_test_support.h"

namespace {

struct RoundTimes {
    double stop = -1; // from the launch to the stop at the function
    double exit = -1; // from the continue at the stop to the program's exit
    u32 exit_code = ~0u;
    u32 threads_made = 0, threads_ended = 0; // thread events seen (bare loop only)
    // Bare loop only: the time to the stop spent in WaitForDebugEvent and in ContinueDebugEvent.
    double waiting = 0, continuing = 0;
};

void print_round(const char* mode, u32 threads, const RoundTimes& times) {
    if (times.stop < 0 || times.exit < 0) {
        printf("%s %u failed (stop %.4f, exit %.4f, exit code %u)\n", mode, threads, times.stop, times.exit,
               times.exit_code);
    } else {
        printf("%s %u stop %.4f exit %.4f (exit code %u", mode, threads, times.stop, times.exit, times.exit_code);
        if (times.threads_made)
            printf(", %u thread starts and %u ends seen; to the stop %.3f s in WaitForDebugEvent, %.3f s in ContinueDebugEvent",
                   times.threads_made, times.threads_ended, times.waiting, times.continuing);
        printf(")\n");
    }
    fflush(stdout);
}

// The bare loop. The function's int3 is planted at the process's creation; at its hit the byte goes back,
// the thread back onto it, and every later event is continued until the process exits.
RoundTimes bare_round(const char* exe, u32 threads, u64 function_rva) {
    RoundTimes times;
    std::wstring command = L"\"" + bench_wide(exe) + L"\" " + std::to_wstring(threads);
    std::wstring path = bench_wide(exe);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    double begin = now_seconds();
    if (!CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE,
                        DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &info))
        return times;
    u64 function = 0;
    u8 saved = 0;
    HANDLE main_thread = nullptr;
    double continued = 0;
    DEBUG_EVENT event = {};
    for (;;) {
        double asked = now_seconds();
        if (!WaitForDebugEvent(&event, 120000)) break;
        if (times.stop < 0) times.waiting += now_seconds() - asked;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT: {
            function = reinterpret_cast<u64>(event.u.CreateProcessInfo.lpBaseOfImage) + function_rva;
            main_thread = event.u.CreateProcessInfo.hThread;
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            SIZE_T n = 0;
            u8 int3 = 0xCC;
            ReadProcessMemory(info.hProcess, reinterpret_cast<void*>(function), &saved, 1, &n);
            WriteProcessMemory(info.hProcess, reinterpret_cast<void*>(function), &int3, 1, &n);
            FlushInstructionCache(info.hProcess, reinterpret_cast<void*>(function), 1);
            break;
        }
        case CREATE_THREAD_DEBUG_EVENT: times.threads_made++; break;
        case EXIT_THREAD_DEBUG_EVENT: times.threads_ended++; break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && reinterpret_cast<u64>(record.ExceptionAddress) == function) {
                times.stop = now_seconds() - begin;
                SIZE_T n = 0;
                WriteProcessMemory(info.hProcess, reinterpret_cast<void*>(function), &saved, 1, &n);
                FlushInstructionCache(info.hProcess, reinterpret_cast<void*>(function), 1);
                CONTEXT context = {};
                context.ContextFlags = CONTEXT_CONTROL;
                GetThreadContext(main_thread, &context);
                context.Rip = function;
                SetThreadContext(main_thread, &context);
                continued = now_seconds();
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            if (times.stop >= 0) times.exit = now_seconds() - continued;
            times.exit_code = event.u.ExitProcess.dwExitCode;
            break;
        default: break;
        }
        bool before_stop = times.stop < 0;
        double continuing = now_seconds();
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (before_stop) times.continuing += now_seconds() - continuing;
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    if (times.exit < 0) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return times;
}

// The engine as kdrive drives it: launch, a breakpoint at the function by name, continue to its stop,
// continue to the exit, the events taken as they are announced.
RoundTimes engine_round(const char* exe, u32 threads, const char* function) {
    RoundTimes times;
    DebugRun run;
    std::string arguments = std::to_string(threads);
    double begin = now_seconds();
    if (run.launch(exe, arguments.c_str()) != 0) return times;
    BreakpointLocation* location = nullptr;
    u8 run_to = 0;
    if (engine_add_breakpoint_at_function(run.state, nullptr, function, 0, &run_to, &location) != 0) return times;
    if (engine_continue_execution(run.state) != 0) return times;
    if (run.wait_stopped(600000) < 0 || run.of_kind(kEventBreakpointHit).empty()) return times;
    times.stop = now_seconds() - begin;
    // The breakpoint goes, as the bare loop's does: the way to the exit is the threads' ends alone.
    double continued = now_seconds();
    if (engine_remove_breakpoint(run.state, location) != 0) return times;
    times.exit_code = run.run_to_exit(600000);
    if (run.ended) times.exit = now_seconds() - continued;
    return times;
}

// kestrune.exe over its pipes: the configuration and the breakpoint are made once, before the rounds.
int pipe_rounds(const char* server, const char* exe, u32 threads, const char* function, int rounds) {
    HANDLE control = INVALID_HANDLE_VALUE, events = INVALID_HANDLE_VALUE;
    if (!bench_open_pipes(server, &control, &events)) return 1;
    std::string clear;
    bench_put_u16(clear, kBenchDeleteAllBreakpoints);
    std::string arguments = std::to_string(threads);
    if (!bench_use_program(control, exe, arguments.c_str(), false)) {
        fprintf(stderr, "no configuration for %s\n", exe);
        return 1;
    }
    std::string add;
    bench_put_u16(add, kBenchAddBreakpointAtFunction);
    bench_put_string(add, function);
    bench_put_u32(add, 0);
    bench_put_string(add, "");
    for (int i = 0; i < rounds; i++) {
        bench_request(control, clear);
        if (bench_request(control, add) != 1) {
            fprintf(stderr, "no breakpoint at %s\n", function);
            return 1;
        }
        // The window draws what the requests changed before the round, as it would long before a user's F5.
        Sleep(300);
        RoundTimes times;
        std::string start;
        bench_put_u16(start, kBenchStartDebugging);
        start.push_back(0);
        double begin = now_seconds();
        u16 started = bench_request(control, start);
        if (started != 1) fprintf(stderr, "round %d: START_DEBUGGING status %u\n", i, started);
        if (started == 1 && bench_wait_event(events, kBenchEventBreakpointHit)) {
            times.stop = now_seconds() - begin;
            std::string go;
            bench_put_u16(go, kBenchContinueExecution);
            // The breakpoint goes, as the bare loop's does: the way to the exit is the threads' ends alone.
            double continued = now_seconds();
            bench_request(control, clear);
            std::string exited;
            u16 status = bench_request(control, go);
            if (status != 1) {
                fprintf(stderr, "round %d: CONTINUE_EXECUTION status %u\n", i, status);
            } else if (!bench_wait_event(events, kBenchEventTargetExited, &exited)) {
                fprintf(stderr, "round %d: the events pipe failed (error %lu) before the exit\n", i, GetLastError());
            } else {
                times.exit = now_seconds() - continued;
                if (exited.size() >= 4) memcpy(&times.exit_code, exited.data(), 4);
            }
        }
        print_round("pipe", threads, times);
        if (times.exit < 0) {
            bench_stop_debugging(control, events);
        }
        Sleep(200);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && strcmp(argv[1], "bare") == 0) {
        u32 threads = static_cast<u32>(atoi(argv[3]));
        u64 rva = strtoull(argv[4], nullptr, 0);
        for (int i = 0; i < atoi(argv[5]); i++) print_round("bare", threads, bare_round(argv[2], threads, rva));
        return 0;
    }
    if (argc >= 6 && strcmp(argv[1], "engine") == 0) {
        u32 threads = static_cast<u32>(atoi(argv[3]));
        for (int i = 0; i < atoi(argv[5]); i++) print_round("engine", threads, engine_round(argv[2], threads, argv[4]));
        return 0;
    }
    if (argc >= 7 && strcmp(argv[1], "pipe") == 0)
        return pipe_rounds(argv[2], argv[3], static_cast<u32>(atoi(argv[4])), argv[5], atoi(argv[6]));
    fprintf(stderr, "usage: thread_bench bare <exe> <threads> <rva> <rounds> | engine <exe> <threads> <function> <rounds> | "
                    "pipe <server> <exe> <threads> <function> <rounds>\n");
    return 1;
}
