#include "processor_breakpoint_probe.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

// The global the child writes; the same image is loaded in the child, so its RVA carries over.
extern "C" volatile int32_t g_probe_written = 0;

namespace {

int g_cached = -1; // -1 unknown, 0 no, 1 yes

uint64_t probe_rva() {
    return (uint64_t)(uintptr_t)&g_probe_written - (uint64_t)(uintptr_t)GetModuleHandleW(nullptr);
}

bool set_write_slot(HANDLE thread, uint64_t address) {
    CONTEXT context;
    memset(&context, 0, sizeof(context));
    context.ContextFlags = CONTEXT_DEBUG_REGISTERS;
    if (!GetThreadContext(thread, &context)) return false;
    context.Dr0 = address;
    context.Dr7 = 1 | (1ull << 16) | (3ull << 18); // slot 0 local, write, 4 bytes
    context.ContextFlags = CONTEXT_DEBUG_REGISTERS;
    return SetThreadContext(thread, &context) != 0;
}

enum ProbeOutcome { kProbeFired, kProbeSilent, kProbeInconclusive };

// Fired or silent when the child was armed and wrote; inconclusive when it could not be started, armed or
// brought to its end (Wine now and then loses a process start on a loaded machine).
ProbeOutcome run_probe_once() {
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return kProbeInconclusive;
    wchar_t command[MAX_PATH + 64];
    wsprintfW(command, L"\"%s\" --processor-breakpoint-probe-child", self);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        return kProbeInconclusive;
    uint64_t base = 0;
    HANDLE main_thread = process.hThread;
    bool armed = false, fired = false, done = false, exited = false;
    DWORD started = GetTickCount();
    while (!done && GetTickCount() - started < 30000) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 500)) continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            base = (uint64_t)(uintptr_t)event.u.CreateProcessInfo.lpBaseOfImage;
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT: {
            DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
            if (code == EXCEPTION_BREAKPOINT && !armed) {
                // The loader's breakpoint: the main thread has not reached the program yet.
                armed = set_write_slot(main_thread, base + probe_rva());
                if (!armed) done = true;
            } else if (code == EXCEPTION_SINGLE_STEP) {
                fired = true;
                done = true;
            } else if (code != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            exited = true;
            done = true;
            break;
        default: break;
        }
        if (!done || event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    if (!exited) TerminateProcess(process.hProcess, 0);
    DebugActiveProcessStop(process.dwProcessId);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (fired) return kProbeFired;
    return armed && exited ? kProbeSilent : kProbeInconclusive;
}

// True unless an armed child ran its write to the end without a trap. An inconclusive probe is tried
// again: taken for a machine without the feature, it would hide the tests; taken for one with it, it
// would fail them on a machine that cannot fire. A probe that never concludes lets the tests run and
// show why.
bool run_probe() {
    for (int attempt = 0; attempt < 5; attempt++) {
        ProbeOutcome outcome = run_probe_once();
        if (outcome != kProbeInconclusive) return outcome == kProbeFired;
        Sleep(200);
    }
    return true;
}

// The child: write the global and leave. Runs before any test framework starts.
struct ChildRole {
    ChildRole() {
        if (wcsstr(GetCommandLineW(), L"--processor-breakpoint-probe-child") == nullptr) return;
        for (int i = 0; i < 3; ++i) g_probe_written = g_probe_written + 1;
        ExitProcess(0);
    }
} g_child_role;

} // namespace

bool processor_breakpoints_fire() {
    if (g_cached < 0) g_cached = run_probe() ? 1 : 0;
    return g_cached == 1;
}
