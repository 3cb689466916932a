#include "engine/run/process_maker.h"

#include <string.h>
#include <wchar.h>

#include "engine/interface/run_interface.h"
#include "engine/run/process_maker_request.h"
#include "foundation/scratch_arena.h"

using DbgUiConnectToDbgFn = LONG(WINAPI*)();
using DbgUiGetThreadDebugObjectFn = HANDLE(WINAPI*)();

namespace {

struct ProcessMaker {
    HANDLE process;  // null: no maker, launches make their programs themselves
    HANDLE job;      // the maker's job, which ends it when this process ends (its handle is this process's alone)
    HANDLE requests; // the write end of the maker's requests
    HANDLE replies;  // the read end of its replies
    u32 process_id;
    DbgUiConnectToDbgFn connect;
    DbgUiGetThreadDebugObjectFn thread_object;
};

// One request at a time: a run's debug thread asks while the next run's may be starting.
SRWLOCK g_maker_lock = SRWLOCK_INIT;
ProcessMaker g_maker;

void maker_drop(ProcessMaker* maker) {
    CloseHandle(maker->requests);
    CloseHandle(maker->replies);
    CloseHandle(maker->process);
    CloseHandle(maker->job);
    *maker = ProcessMaker{};
}

// The start's handles that the maker inherits: only these three, whatever else the debugger holds.
struct InheritedHandles {
    HANDLE requests_read;
    HANDLE replies_write;
    HANDLE parent; // the debugger, for the maker to make programs as its children
};

void close_inherited(InheritedHandles* handles) {
    if (handles->requests_read) CloseHandle(handles->requests_read);
    if (handles->replies_write) CloseHandle(handles->replies_write);
    if (handles->parent) CloseHandle(handles->parent);
}

// A job that ends its processes when its last handle closes, which is when the debugger's process ends, however it
// ends: a process made in it can never outlive the debugger, not even one whose first thread the system had not yet
// started when the debugger was killed (Wine's CreateProcess resumes that thread only after making the process, and
// a maker left suspended there waited for good). Programs the maker makes do not join it: a detached program runs
// on after the debugger.
HANDLE make_kill_on_close_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

u32 start_maker(const wchar_t* maker_path, ProcessMaker* maker) {
    DWORD attributes = GetFileAttributesW(maker_path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return kResultExecutableNotFound;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    maker->connect = reinterpret_cast<DbgUiConnectToDbgFn>(
        reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "DbgUiConnectToDbg") : nullptr));
    maker->thread_object = reinterpret_cast<DbgUiGetThreadDebugObjectFn>(
        reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "DbgUiGetThreadDebugObject") : nullptr));
    if (!maker->connect || !maker->thread_object) return kResultDebugInterfaceFailure;

    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    InheritedHandles given = {};
    HANDLE requests_write = nullptr, replies_read = nullptr;
    bool made = CreatePipe(&given.requests_read, &requests_write, &inheritable, 0) &&
                CreatePipe(&replies_read, &given.replies_write, &inheritable, 0) &&
                DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &given.parent,
                                PROCESS_CREATE_PROCESS, TRUE, 0);
    // The debugger's own ends stay with it.
    if (made) made = SetHandleInformation(requests_write, HANDLE_FLAG_INHERIT, 0) &&
                     SetHandleInformation(replies_read, HANDLE_FLAG_INHERIT, 0);
    // The maker is in its job from its making on: the system puts it there as it makes the process.
    HANDLE job = made ? make_kill_on_close_job() : nullptr;
    made = made && job;
    alignas(8) u8 list_bytes[256];
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 2, 0, &list_size);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes);
    bool list_made = false;
    if (made && list_size <= sizeof(list_bytes)) {
        list_size = sizeof(list_bytes);
        list_made = InitializeProcThreadAttributeList(list, 2, 0, &list_size);
        made = list_made &&
               UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &given, sizeof(given), nullptr,
                                         nullptr) &&
               UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof(job), nullptr, nullptr);
    } else {
        made = false;
    }
    PROCESS_INFORMATION info = {};
    if (made) {
        ScratchScope scope;
        u64 path_units = wcslen(maker_path);
        u64 line_units = path_units + 3 * 24 + 8;
        wchar_t* line = static_cast<wchar_t*>(scratch_alloc(line_units * sizeof(wchar_t)));
        // The maker holds its own folder as its current one, never a folder of the user's.
        wchar_t* folder = static_cast<wchar_t*>(scratch_alloc((path_units + 1) * sizeof(wchar_t)));
        if (line && folder) {
            _snwprintf(line, line_units, L"\"%ls\" %llu %llu %llu", maker_path,
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(given.requests_read)),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(given.replies_write)),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(given.parent)));
            line[line_units - 1] = 0;
            memcpy(folder, maker_path, (path_units + 1) * sizeof(wchar_t));
            wchar_t* slash = wcsrchr(folder, L'\\');
            if (wcsrchr(folder, L'/') > slash) slash = wcsrchr(folder, L'/');
            // "C:\" stays a root: "C:" alone would name the drive's current folder.
            if (slash && slash > folder) slash[slash[-1] == L':' ? 1 : 0] = 0;
            else folder = nullptr;
            STARTUPINFOEXW startup = {};
            startup.StartupInfo.cb = sizeof(startup);
            startup.lpAttributeList = list;
            made = CreateProcessW(maker_path, line, nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr, folder,
                                  &startup.StartupInfo, &info);
        } else {
            made = false;
        }
    }
    if (list_made) DeleteProcThreadAttributeList(list);
    close_inherited(&given);
    if (!made) {
        if (requests_write) CloseHandle(requests_write);
        if (replies_read) CloseHandle(replies_read);
        if (job) CloseHandle(job);
        return kResultProcessCreationFailed;
    }
    CloseHandle(info.hThread);
    maker->process = info.hProcess;
    maker->job = job;
    maker->process_id = info.dwProcessId;
    maker->requests = requests_write;
    maker->replies = replies_read;
    return kResultOk;
}

} // namespace

u32 engine_start_process_maker(const wchar_t* maker_path) {
    if (!maker_path || !maker_path[0]) return kResultBadArgument;
    AcquireSRWLockExclusive(&g_maker_lock);
    u32 result = kResultOk;
    if (!g_maker.process) {
        ProcessMaker maker = {};
        result = start_maker(maker_path, &maker);
        if (result == kResultOk) g_maker = maker;
    }
    ReleaseSRWLockExclusive(&g_maker_lock);
    return result;
}

u32 engine_process_maker_id() {
    AcquireSRWLockShared(&g_maker_lock);
    u32 id = g_maker.process && WaitForSingleObject(g_maker.process, 0) != WAIT_OBJECT_0 ? g_maker.process_id : 0;
    ReleaseSRWLockShared(&g_maker_lock);
    return id;
}

bool process_maker_make(const wchar_t* executable, const wchar_t* command_line, const wchar_t* environment,
                        const wchar_t* directory, u32* out_process_id, DWORD* out_error) {
    AcquireSRWLockExclusive(&g_maker_lock);
    ProcessMaker* maker = &g_maker;
    if (!maker->process || WaitForSingleObject(maker->process, 0) == WAIT_OBJECT_0) {
        if (maker->process) maker_drop(maker);
        ReleaseSRWLockExclusive(&g_maker_lock);
        return false;
    }
    HANDLE object = nullptr;
    if (maker->connect() >= 0) object = maker->thread_object();
    ScratchScope scope;
    // What the debugger's own CreateProcess would have taken for a missing block or folder.
    wchar_t* own_environment = nullptr;
    if (!environment) environment = own_environment = GetEnvironmentStringsW();
    if (!directory) {
        DWORD units = GetCurrentDirectoryW(0, nullptr);
        wchar_t* current = units ? static_cast<wchar_t*>(scratch_alloc(static_cast<u64>(units) * sizeof(wchar_t)))
                                 : nullptr;
        if (current && GetCurrentDirectoryW(units, current) < units) directory = current;
    }
    u64 size = environment ? process_maker_request_size(executable, command_line, environment, directory) : 0;
    void* request = size ? scratch_alloc(size) : nullptr;
    HANDLE theirs = nullptr;
    if (!object || !request ||
        !DuplicateHandle(GetCurrentProcess(), object, maker->process, &theirs, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (own_environment) FreeEnvironmentStringsW(own_environment);
        ReleaseSRWLockExclusive(&g_maker_lock);
        return false;
    }
    process_maker_write_request(request, reinterpret_cast<uintptr_t>(theirs), executable, command_line, environment,
                                directory);
    if (own_environment) FreeEnvironmentStringsW(own_environment);
    if (!process_maker_write(maker->requests, request, size)) {
        // Gone before it could take the request: nothing was made, the debugger makes the program.
        maker_drop(maker);
        ReleaseSRWLockExclusive(&g_maker_lock);
        return false;
    }
    ProcessMakerReply reply = {};
    if (!process_maker_read(maker->replies, &reply, sizeof(reply))) {
        // Gone while making it: a program it made is on this thread's debug object and ends with the
        // failed start; making a second one would leave two.
        maker_drop(maker);
        ReleaseSRWLockExclusive(&g_maker_lock);
        *out_error = ERROR_BROKEN_PIPE;
        return true;
    }
    ReleaseSRWLockExclusive(&g_maker_lock);
    *out_error = reply.error;
    if (reply.error == 0) *out_process_id = reply.process_id;
    return true;
}
