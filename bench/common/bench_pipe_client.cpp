/*
 * Client helpers for a server's named pipes. bench_open_pipe connects by retrying and switches the
 * handle to message-read mode, and bench_open_pipes opens the control pipe plus the pipe named
 * with "-events" after it. Requests are built with the put helpers, which append values in the
 * machine's byte order. bench_request writes one message and reads one reply whose first two bytes
 * are the status. bench_wait_event drops events until one with the wanted code arrives, and the
 * last two functions chain these calls.
 */
#include "bench_pipe_client.h"

#include <stdio.h>
#include <string.h>

std::wstring bench_wide(const char* text) {
    // Passing -1 as the length makes n count the terminating null, so "ab" gives n = 3; on a
    // conversion failure n is 0 and the result is an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    // Drops the terminator counted in n, so "ab" ends with size 2.
    out.resize(wcslen(out.c_str()));
    return out;
}

HANDLE bench_open_pipe(const std::string& name, DWORD access) {
    std::wstring path = bench_wide(("\\\\.\\pipe\\" + name).c_str());
    // At most 100 open attempts, each failed one followed by a wait of up to 100 ms for a free
    // instance.
    for (int i = 0; i < 100; i++) {
        HANDLE pipe = CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            // In message-read mode each ReadFile returns one whole message, which bench_request
            // and bench_wait_event rely on.
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
            return pipe;
        }
        WaitNamedPipeW(path.c_str(), 100);
    }
    return INVALID_HANDLE_VALUE;
}

bool bench_open_pipes(const char* server, HANDLE* control, HANDLE* events) {
    *control = bench_open_pipe(server, GENERIC_READ | GENERIC_WRITE);
    *events = bench_open_pipe(std::string(server) + "-events", GENERIC_READ | FILE_WRITE_ATTRIBUTES);
    if (*control != INVALID_HANDLE_VALUE && *events != INVALID_HANDLE_VALUE) return true;
    fprintf(stderr, "cannot open the pipes of %s\n", server);
    return false;
}

void bench_put_u16(std::string& message, u16 value) { message.append(reinterpret_cast<const char*>(&value), 2); }

void bench_put_u32(std::string& message, u32 value) { message.append(reinterpret_cast<const char*>(&value), 4); }

void bench_put_string(std::string& message, const char* text) {
    bench_put_u16(message, static_cast<u16>(strlen(text)));
    // append(text) copies the bytes without the terminator, matching the byte count written before
    // it.
    message.append(text);
}

u16 bench_request(HANDLE pipe, const std::string& message, std::string* fields) {
    DWORD n = 0;
    if (!WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &n, nullptr)) return 0;
    char reply[8192];
    // A reply shorter than the 2-byte status counts as a failure: 0 is returned and *fields is
    // left unchanged.
    if (!ReadFile(pipe, reply, sizeof(reply), &n, nullptr) || n < 2) return 0;
    u16 status = 0;
    memcpy(&status, reply, 2);
    if (fields) fields->assign(reply + 2, n - 2);
    return status;
}

bool bench_wait_event(HANDLE events, u16 code, std::string* payload) {
    char message[8192];
    DWORD n = 0;
    while (ReadFile(events, message, sizeof(message), &n, nullptr)) {
        u16 got = 0;
        if (n >= 2) memcpy(&got, message, 2);
        // Events with other codes are consumed and lost, including any that arrived before this
        // wait began.
        if (got != code) continue;
        if (payload) payload->assign(message + 2, n - 2);
        return true;
    }
    return false;
}

bool bench_use_program(HANDLE control, const char* exe, const char* arguments, bool break_at_entry) {
    std::string add;
    bench_put_u16(add, kBenchAddSessionConfig);
    bench_put_string(add, exe);
    bench_put_string(add, arguments);
    bench_put_string(add, "");
    bench_put_string(add, "");
    add.push_back(1); // inherit the environment
    add.push_back(break_at_entry ? 1 : 0);
    std::string id;
    // The reply's fields must start with a 4-byte id; only those four bytes are echoed into the
    // set-active request.
    if (bench_request(control, add, &id) != 1 || id.size() < 4) return false;
    std::string active;
    bench_put_u16(active, kBenchSetActiveConfig);
    active.append(id, 0, 4);
    return bench_request(control, active) == 1;
}

void bench_stop_debugging(HANDLE control, HANDLE events) {
    std::string stop;
    bench_put_u16(stop, kBenchStopDebugging);
    // The stop request's status is ignored, and the wait for the exit event blocks until that
    // event arrives or the pipe breaks.
    bench_request(control, stop);
    bench_wait_event(events, kBenchEventTargetExited);
}
