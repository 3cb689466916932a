/*
 * Builds the environment block for a launched program and starts that program under the calling
 * thread as its debugger. dbg_own_environment reads the debugger's own block once into
 * g_own_environment. dbg_build_environment combines the given pairs, optionally that block, and
 * _NO_DEBUG_HEAP=1 into one scratch block. dbg_launch_process turns the UTF-8 launch parameters
 * into scratch wide strings and first offers the start to the process maker. Only when the maker
 * is not used does it call CreateProcessW itself with debug flags; all scratch memory is released
 * when it returns.
 */
#include <string.h>

#include "engine/interface/run_interface.h"
#include "engine/run/debug_thread.h"
#include "engine/run/process_maker.h"
#include "foundation/scratch_arena.h"
#include "foundation/utf8.h"

// The debugger's own environment, read once per process.
struct OwnEnvironment {
    const wchar_t* strings;
    // units: each string with its NUL, without the final NUL.
    u64 units; // each string with its NUL, without the final NUL
    bool has_no_debug_heap;
    bool read;
};

static OwnEnvironment g_own_environment;
static const wchar_t kNoDebugHeap[] = L"_NO_DEBUG_HEAP=1";

static const OwnEnvironment* dbg_own_environment() {
    OwnEnvironment* own = &g_own_environment;
    if (own->read) return own;
    // Marked read before the block is fetched, so a null block is not fetched again on later
    // calls.
    own->read = true;
    const wchar_t* block = GetEnvironmentStringsW();
    own->strings = block;
    if (!block) return own;
    const wchar_t* p = block;
    while (*p) {
        u64 length = wcslen(p);
        if (wcsncmp(p, L"_NO_DEBUG_HEAP=", 15) == 0) own->has_no_debug_heap = true;
        p += length + 1;
    }
    own->units = static_cast<u64>(p - block);
    return own;
}

wchar_t* dbg_build_environment(const EnvironmentPair* pairs, u32 count, u8 inherit) {
    const OwnEnvironment* own = dbg_own_environment();
    // Null here makes CreateProcessW give the program the debugger's own environment, which
    // already holds the variable.
    if (count == 0 && own->has_no_debug_heap) return nullptr;
    bool include_own = (count == 0 || inherit) && own->strings;
    // Only true when pairs are given and inherit is set, since count 0 with the variable already
    // returned.
    bool has_variable = include_own && own->has_no_debug_heap;

    // Measure first: the pairs as NAME=VALUE, the own block, the variable, the final NUL.
    u64 units = 0;
    for (u32 i = 0; i < count; i++) {
        const char* name = pairs[i].name ? pairs[i].name : "";
        const char* value = pairs[i].value ? pairs[i].value : "";
        if (strcmp(name, "_NO_DEBUG_HEAP") == 0) has_variable = true;
        // The name's count covers the '=' and the value's count covers the string's NUL, as the
        // writing loop uses them. For example, pair {"A","1"} with no inherit gives 2 + 2, plus 17
        // for the variable, plus 1: 22 units.
        units += static_cast<u64>(wide_length_of_utf8(name)) + static_cast<u64>(wide_length_of_utf8(value));
    }
    if (include_own) units += own->units;
    if (!has_variable) units += sizeof(kNoDebugHeap) / sizeof(wchar_t);
    units += 1;

    wchar_t* block = static_cast<wchar_t*>(scratch_alloc(units * sizeof(wchar_t)));
    if (!block) return nullptr;
    wchar_t* at = block;
    for (u32 i = 0; i < count; i++) {
        const char* name = pairs[i].name ? pairs[i].name : "";
        const char* value = pairs[i].value ? pairs[i].value : "";
        i32 n = wide_from_utf8(name, at, static_cast<i32>(units - (at - block)));
        // The name's NUL is stepped back over and overwritten by '='; a failed name leaves just
        // "=VALUE".
        at += n > 0 ? n - 1 : 0;
        *at++ = L'=';
        n = wide_from_utf8(value, at, static_cast<i32>(units - (at - block)));
        at += n > 0 ? n : 1;
        // A failed value still takes one unit, set to NUL, so the string ends as "NAME=".
        if (n <= 0) at[-1] = 0;
    }
    if (include_own) {
        memcpy(at, own->strings, own->units * sizeof(wchar_t));
        at += own->units;
    }
    if (!has_variable) {
        memcpy(at, kNoDebugHeap, sizeof(kNoDebugHeap));
        at += sizeof(kNoDebugHeap) / sizeof(wchar_t);
    }
    *at = 0;
    return block;
}

// The result for the system's error of a refused CreateProcess.
static u32 dbg_creation_result(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME) return kResultExecutableNotFound;
    if (error == ERROR_ACCESS_DENIED) return kResultAccessDenied;
    if (error == ERROR_EXE_MACHINE_TYPE_MISMATCH) return kResultMachineTypeMismatch;
    return kResultProcessCreationFailed;
}

u32 dbg_launch_process(LaunchParams* params, u32* out_process_id, DWORD* out_error, bool* out_by_maker) {
    // Every scratch string and block below lives only until this function returns.
    ScratchScope scope;
    wchar_t* environment = dbg_build_environment(params->environment, params->environment_count,
                                                 params->inherit_environment);
    wchar_t* executable = scratch_wide_from_utf8(params->executable);
    wchar_t* directory = params->working_directory && params->working_directory[0]
                             ? scratch_wide_from_utf8(params->working_directory)
                             : nullptr;
    wchar_t* command_line = nullptr;
    if (params->arguments && params->arguments[0] && executable) {
        wchar_t* arguments = scratch_wide_from_utf8(params->arguments);
        if (arguments) {
            // The 4 extra units are two quotes, the space and the NUL. Without arguments the
            // command line stays null and only the executable is run.
            u64 length = wcslen(executable) + wcslen(arguments) + 4;
            command_line = static_cast<wchar_t*>(scratch_alloc(length * sizeof(wchar_t)));
            if (command_line) {
                wchar_t* at = command_line;
                *at++ = L'"';
                wcscpy(at, executable);
                at += wcslen(executable);
                *at++ = L'"';
                *at++ = L' ';
                wcscpy(at, arguments);
            }
        }
    }
    // Null also when the UTF-8 executable could not be converted.
    if (!executable) return kResultExecutableNotFound;
    *out_by_maker = process_maker_make(executable, command_line, environment, directory, out_process_id, out_error);
    // The maker took the start, so its error (0 on success) decides the result and this thread
    // must not make a second process.
    if (*out_by_maker) return *out_error ? dbg_creation_result(*out_error) : kResultOk;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // DEBUG_ONLY_THIS_PROCESS keeps the program's own children undebugged.
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is wide.
    DWORD flags = DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(executable, command_line, nullptr, nullptr, FALSE, flags, environment, directory, &startup,
                        &info)) {
        *out_error = GetLastError();
        return dbg_creation_result(*out_error);
    }
    *out_process_id = info.dwProcessId;
    // The handles are not kept: the run is followed through this thread's debug events.
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return kResultOk;
}
