/*
 * Runs the process maker's side of the request pipe. process_maker_main reads three inherited
 * handle values from its command line, stops them being inherited further and hands them to
 * process_maker_serve. That loop reads a fixed header, checks it, reads the rest of the request
 * into one heap buffer, and checks the whole request into a view. It passes the view to
 * make_program, then writes one reply of error and process id per request. make_program makes the
 * request's debug object the calling thread's own, through ntdll's DbgUiSetThreadDebugObject, just
 * for the CreateProcessW call.
 */
#include "engine/run/process_maker_service.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "engine/run/process_maker_request.h"

using DbgUiSetThreadDebugObjectFn = void(WINAPI*)(HANDLE);

static bool write_reply(HANDLE pipe, u32 error, u32 process_id) {
    ProcessMakerReply reply = {error, process_id};
    return process_maker_write(pipe, &reply, sizeof(reply));
}

// Makes the program as the debugger would: its own console, no handles inherited, on the debugger's debug
// object (the thread's object is what CreateProcess hands the system), the debugger its parent.
static u32 make_program(const ProcessMakerRequestView* request, HANDLE parent, DbgUiSetThreadDebugObjectFn set_object,
                        u32* out_process_id) {
    alignas(8) u8 list_bytes[256];
    SIZE_T list_size = 0;
    // The first call only asks how large a one-attribute list must be; a size beyond the 256-byte
    // stack buffer refuses the request instead of allocating.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    if (list_size > sizeof(list_bytes)) return ERROR_INSUFFICIENT_BUFFER;
    // Reset to the buffer's whole length so that the real initialisation sees the room it has.
    list_size = sizeof(list_bytes);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) return GetLastError();
    // The parent attribute makes `parent`, the debugger's process handle, the program's parent
    // rather than the maker.
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof(parent), nullptr,
                                   nullptr)) {
        DWORD error = GetLastError();
        DeleteProcThreadAttributeList(list);
        return error;
    }
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = list;
    PROCESS_INFORMATION info = {};
    DWORD flags = DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT |
                  EXTENDED_STARTUPINFO_PRESENT;
    HANDLE object = reinterpret_cast<HANDLE>(request->debug_object);
    // With DEBUG_PROCESS, CreateProcessW attaches the new program to the calling thread's debug
    // object, so setting it here puts the program on the debug thread's object.
    set_object(object);
    // CreateProcess may write into the command line.
    wchar_t* command_line = nullptr;
    if (request->command_line) command_line = _wcsdup(request->command_line);
    u32 error = 0;
    if (request->command_line && !command_line) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (!CreateProcessW(request->executable, command_line, nullptr, nullptr, FALSE, flags,
                               const_cast<wchar_t*>(request->environment), request->directory, &startup.StartupInfo,
                               &info)) {
        error = GetLastError();
    } else {
        *out_process_id = info.dwProcessId;
        // Only the id goes back to the debugger; the maker keeps no handle to the program.
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    free(command_line);
    // Cleared before the handle is closed, so the thread is never left holding a closed handle as
    // its debug object.
    set_object(nullptr);
    CloseHandle(object);
    DeleteProcThreadAttributeList(list);
    return error;
}

u32 process_maker_serve(HANDLE requests, HANDLE replies, HANDLE parent) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto set_object = reinterpret_cast<DbgUiSetThreadDebugObjectFn>(
        reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "DbgUiSetThreadDebugObject") : nullptr));
    for (;;) {
        ProcessMakerRequestHeader header;
        if (!process_maker_read(requests, &header, sizeof(header))) return 0;
        if (process_maker_check_header(&header) != 0) {
            // Whatever follows cannot be told apart from a next request.
            write_reply(replies, ERROR_INVALID_PARAMETER, 0);
            return 1;
        }
        // The header check bounds header.size by kProcessMakerMaxRequestBytes and requires it to
        // hold the header, so the subtraction below cannot wrap.
        void* request = malloc(header.size);
        if (!request) {
            write_reply(replies, ERROR_NOT_ENOUGH_MEMORY, 0);
            return 1;
        }
        // The header is copied in front so the whole request is contiguous for
        // process_maker_check_request.
        memcpy(request, &header, sizeof(header));
        if (!process_maker_read(requests, static_cast<u8*>(request) + sizeof(header), header.size - sizeof(header))) {
            free(request);
            // The pipe ended partway through a request: handled like the debugger having gone,
            // with no reply.
            return 0;
        }
        ProcessMakerRequestView view = {};
        u32 error = 0, process_id = 0;
        if (process_maker_check_request(request, header.size, &view) != 0) {
            error = ERROR_INVALID_PARAMETER;
            // The object was handed over with the request: it is the maker's to close.
            if (header.debug_object) CloseHandle(reinterpret_cast<HANDLE>(header.debug_object));
        } else if (!set_object) {
            // Without the ntdll export no program can be put on a debug object, so each request is
            // refused and its object closed.
            error = ERROR_PROC_NOT_FOUND;
            CloseHandle(reinterpret_cast<HANDLE>(view.debug_object));
        } else {
            error = make_program(&view, parent, set_object, &process_id);
        }
        free(request);
        if (!write_reply(replies, error, process_id)) return 2;
    }
}

// One handle value written in decimal; advances past it and the spaces after.
static bool parse_handle(const wchar_t** at, HANDLE* out) {
    while (**at == L' ') (*at)++;
    if (**at < L'0' || **at > L'9') return false;
    u64 value = 0;
    while (**at >= L'0' && **at <= L'9') {
        // Overflow guard: any value above (2^64-1-9)/10 could pass the u64 range once multiplied
        // by 10 and given a digit.
        if (value > (~0ull - 9) / 10) return false;
        value = value * 10 + static_cast<u64>(**at - L'0');
        (*at)++;
    }
    *out = reinterpret_cast<HANDLE>(value);
    // A zero handle value fails like a missing number.
    return value != 0;
}

int process_maker_main(const wchar_t* command_line) {
    HANDLE requests = nullptr, replies = nullptr, parent = nullptr;
    // A null command line parses as empty text, which fails at the first handle and gives exit
    // code 3.
    const wchar_t* at = command_line ? command_line : L"";
    if (!parse_handle(&at, &requests) || !parse_handle(&at, &replies) || !parse_handle(&at, &parent)) return 3;
    // None of them goes on to a program made later.
    SetHandleInformation(requests, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(replies, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(parent, HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(process_maker_serve(requests, replies, parent));
}
