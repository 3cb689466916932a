// Launch benchmark: the time from a launch to the first stop at `main`, through a bare loop of
// debugging calls (the floor the system allows), through the engine interface (as kdrive runs it)
// and through a running kestrune.exe driven over its pipes (START_DEBUGGING to the stop's event).
//   launch_bench bare <exe> <rva of main> <rounds>
//   launch_bench engine <exe> <rounds>
//   launch_bench pipe <server name> <exe> <rounds>
//   launch_bench create <rounds>
//   launch_bench pipe-break <server name> <exe> <function | *hex address>
// Each prints one line per round: "<mode> <seconds>"; engine and create add what the run's record
// committed (private committed bytes, by VirtualQuery) and the anonymous bytes resident (Wine's
// page-file usage). pipe-break is one round of a launch to a breakpoint set by function name or by
// address (START_DEBUGGING to the breakpoint-hit event), left stopped there, so that the caller can
// look at the window's process at its stop.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <psapi.h>

#include <string>

#include "bench_pipe_client.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/state/engine_state.h"
#include "engine_test_support.h"

namespace {

// The bare loop: CreateProcess for debugging, an int3 at main planted at the process's creation,
// every other event continued, the time taken at main's breakpoint. -1 on failure.
double bare_round(const char* exe, u64 main_rva) {
    std::wstring path = bench_wide(exe);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    double begin = now_seconds();
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE,
                        DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &info))
        return -1;
    u64 main_address = 0;
    u8 saved = 0;
    double took = -1;
    DEBUG_EVENT event = {};
    while (WaitForDebugEvent(&event, 20000)) {
        DWORD status = DBG_CONTINUE;
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            main_address = reinterpret_cast<u64>(event.u.CreateProcessInfo.lpBaseOfImage) + main_rva;
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            SIZE_T n = 0;
            u8 int3 = 0xCC;
            ReadProcessMemory(info.hProcess, reinterpret_cast<void*>(main_address), &saved, 1, &n);
            WriteProcessMemory(info.hProcess, reinterpret_cast<void*>(main_address), &int3, 1, &n);
            FlushInstructionCache(info.hProcess, reinterpret_cast<void*>(main_address), 1);
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && reinterpret_cast<u64>(record.ExceptionAddress) == main_address) {
                took = now_seconds() - begin;
                break;
            }
            if (record.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    TerminateProcess(info.hProcess, 0);
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
    while (WaitForDebugEvent(&event, 10000)) {
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return took;
}

// The private bytes committed in this process: the commit charge as Windows counts it (Wine's process
// counters give resident bytes instead).
u64 committed_private_bytes() {
    u64 total = 0;
    u8* at = nullptr;
    MEMORY_BASIC_INFORMATION info;
    while (VirtualQuery(at, &info, sizeof(info)) == sizeof(info)) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        u8* next = static_cast<u8*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Anonymous bytes resident in this process (Wine fills the page-file usage with them).
u64 resident_anonymous_bytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PagefileUsage : 0;
}

double megabytes(u64 after, u64 before) { return (static_cast<double>(after) - static_cast<double>(before)) / 1048576.0; }

// What a round's record committed and touched, in MB, measured at its stop.
double g_committed_mb = 0, g_resident_mb = 0;

// The engine round's time to its launch's return (the process made, stopped before its first instruction).
double g_launched = 0;
// And to the return of the breakpoint's binding at main.
double g_bound = 0;

// The engine: a launch, a one-shot breakpoint at main, a continue, the stop.
double engine_round(const char* exe) {
    u64 committed = committed_private_bytes(), resident = resident_anonymous_bytes();
    DebugRun run;
    double begin = now_seconds();
    if (run.launch(exe) != 0) return -1;
    g_launched = now_seconds() - begin;
    BreakpointLocation* location = nullptr;
    u8 one_shot = 1;
    if (engine_add_breakpoint_at_function(run.state, nullptr, "main", 0, &one_shot, &location) != 0) return -1;
    g_bound = now_seconds() - begin;
    if (engine_continue_execution(run.state) != 0) return -1;
    if (run.wait_stopped(30000) < 0) return -1;
    double took = now_seconds() - begin;
    g_committed_mb = megabytes(committed_private_bytes(), committed);
    g_resident_mb = megabytes(resident_anonymous_bytes(), resident);
    run.finish();
    return took;
}

// Opens both pipes of the server and makes the program its active configuration (stopping at its nominal
// entry or not); false, with the reason on stderr, when that fails.
bool open_session(const char* server, const char* exe, bool stop_at_entry, HANDLE* control, HANDLE* events) {
    if (!bench_open_pipes(server, control, events)) return false;
    if (!bench_use_program(*control, exe, "", stop_at_entry)) {
        fprintf(stderr, "no configuration for %s\n", exe);
        return false;
    }
    // The new configuration retitles the window: its frames are drawn before the first round, as they would be
    // long before a user's F5.
    Sleep(300);
    return true;
}

// One launch to a breakpoint at a function ("name") or an address ("*hex"), set before the start as a user
// would; prints the seconds from START_DEBUGGING to the breakpoint-hit event and leaves the program stopped.
int pipe_break_round(const char* server, const char* exe, const char* where) {
    HANDLE control, events;
    if (!open_session(server, exe, false, &control, &events)) return 1;
    std::string add;
    if (where[0] == '*') {
        bench_put_u16(add, kBenchAddBreakpointAtAddress);
        u64 address = strtoull(where + 1, nullptr, 16);
        add.append(reinterpret_cast<const char*>(&address), 8);
    } else {
        bench_put_u16(add, kBenchAddBreakpointAtFunction);
        bench_put_string(add, where);
        u32 all_overloads = 0;
        add.append(reinterpret_cast<const char*>(&all_overloads), 4);
    }
    bench_put_string(add, ""); // no condition
    u16 status = bench_request(control, add);
    if (status != 1) {
        fprintf(stderr, "the breakpoint at %s was refused: status %u\n", where, status);
        return 1;
    }
    std::string start;
    bench_put_u16(start, kBenchStartDebugging);
    start.push_back(0);
    double begin = now_seconds();
    status = bench_request(control, start);
    double replied = now_seconds() - begin;
    if (status != 1 || !bench_wait_event(events, kBenchEventBreakpointHit)) {
        fprintf(stderr, "START_DEBUGGING status %u, or the events pipe broke before the breakpoint's hit\n", status);
        return 1;
    }
    printf("pipe-break %.4f (reply after %.4f)\n", now_seconds() - begin, replied);
    return 0;
}

int pipe_rounds(const char* server, const char* exe, int rounds) {
    HANDLE control, events;
    if (!open_session(server, exe, true, &control, &events)) return 1;
    for (int i = 0; i < rounds; i++) {
        // A request that does nothing: how long the window takes to answer at all.
        std::string ask;
        bench_put_u16(ask, kBenchGetTargetState);
        double asked = now_seconds();
        bench_request(control, ask);
        double answered = now_seconds() - asked;
        std::string start;
        bench_put_u16(start, kBenchStartDebugging);
        start.push_back(1);
        double begin = now_seconds();
        u16 status = bench_request(control, start);
        double replied = now_seconds() - begin;
        if (status != 1 || !bench_wait_event(events, kBenchEventSourceShown)) {
            fprintf(stderr, "round %d: START_DEBUGGING status %u\n", i, status);
            return 1;
        }
        printf("pipe %.4f (reply after %.4f; a state request answered after %.4f; tick %lu)\n", now_seconds() - begin,
               replied, answered, GetTickCount());
        fflush(stdout);
        bench_stop_debugging(control, events);
        Sleep(200);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "bare") == 0) {
        u64 rva = strtoull(argv[3], nullptr, 0);
        for (int i = 0; i < atoi(argv[4]); i++) {
            printf("bare %.4f\n", bare_round(argv[2], rva));
            fflush(stdout);
        }
        return 0;
    }
    if (argc >= 4 && strcmp(argv[1], "engine") == 0) {
        for (int i = 0; i < atoi(argv[3]); i++) {
            double took = engine_round(argv[2]);
            printf("engine %.4f (made after %.4f, main bound after %.4f; committed %.1f MB, resident %.1f MB at the stop)\n", took, g_launched,
                   g_bound, g_committed_mb, g_resident_mb);
            fflush(stdout);
        }
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "create") == 0) {
        // The run's record alone: made and released, as every start and end does.
        for (int i = 0; i < atoi(argv[2]); i++) {
            u64 committed = committed_private_bytes(), resident = resident_anonymous_bytes();
            double begin = now_seconds();
            EngineState* state = engine_create();
            double made = now_seconds() - begin;
            double committed_mb = megabytes(committed_private_bytes(), committed);
            double resident_mb = megabytes(resident_anonymous_bytes(), resident);
            if (state) engine_release_session_memory(state);
            printf("create %.4f release %.4f (committed %.1f MB, resident %.1f MB)\n", made, now_seconds() - begin - made,
                   committed_mb, resident_mb);
        }
        return 0;
    }
    if (argc >= 5 && strcmp(argv[1], "pipe") == 0) return pipe_rounds(argv[2], argv[3], atoi(argv[4]));
    if (argc >= 5 && strcmp(argv[1], "pipe-break") == 0) return pipe_break_round(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: launch_bench bare <exe> <rva of main> <rounds> | engine <exe> <rounds> | pipe <server> <exe> <rounds>"
                    " | pipe-break <server> <exe> <function | *address>\n");
    return 1;
}
