// Opening the pipes and moving whole messages, with time-outs.
#include <stdio.h>

#include "kpipe.h"

// Opens \\.\pipe\<server>, or <server>-events, for overlapped I/O and switches the handle to
// message reads. While the pipe is busy it waits and retries until timeout_ms has passed, unless
// no_wait is set. On failure it prints the error, stores it in out_error and returns
// INVALID_HANDLE_VALUE.
HANDLE KpipeOpen(const char* server, bool events, const KpipeOptions* options, DWORD* out_error) {
    char name[512];
    snprintf(name, sizeof(name), "\\\\.\\pipe\\%s%s", server, events ? "-events" : "");
    // The events pipe is outbound: reading, plus the right to switch the handle to message mode.
    DWORD access = events ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_READ | GENERIC_WRITE;
    ULONGLONG deadline = GetTickCount64() + options->timeout_ms;
    for (;;) {
        // Opened overlapped so that KpipeFinish can wait on each read and write with a time-out.
        HANDLE pipe = CreateFileA(name, access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        DWORD error = GetLastError();
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            // In message mode each read returns one whole message.
            if (SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
                *out_error = 0;
                return pipe;
            }
            // A handle that cannot be switched is closed, and its error is treated like a failed
            // open; only ERROR_PIPE_BUSY leads to a retry.
            error = GetLastError();
            CloseHandle(pipe);
        }
        *out_error = error;
        ULONGLONG now = GetTickCount64();
        if (error != ERROR_PIPE_BUSY || options->no_wait || now >= deadline) {
            printf("error open %lu%s\n", error, error == ERROR_PIPE_BUSY ? " busy" : "");
            return INVALID_HANDLE_VALUE;
        }
        // The result is ignored; the loop retries the open and checks the deadline itself.
        WaitNamedPipeA(name, static_cast<DWORD>(deadline - now));
    }
}

// Waits for an overlapped transfer; false (with the error set) on failure or time-out.
static bool KpipeFinish(HANDLE pipe, OVERLAPPED* overlapped, BOOL started, u32 timeout_ms, DWORD* out_bytes) {
    // A FALSE start with ERROR_IO_PENDING means the transfer is still running; any other error
    // leaves that error as the last error and fails at once.
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(overlapped->hEvent, timeout_ms) != WAIT_OBJECT_0) {
        // Cancels the transfer, then waits for it to finish before the OVERLAPPED and buffer on
        // the caller's stack go away. The error is then set to WAIT_TIMEOUT so callers can tell a
        // time-out from a failure.
        CancelIo(pipe);
        GetOverlappedResult(pipe, overlapped, out_bytes, TRUE);
        SetLastError(WAIT_TIMEOUT);
        return false;
    }
    return GetOverlappedResult(pipe, overlapped, out_bytes, FALSE) != 0;
}

int KpipeReadMessage(HANDLE pipe, u8* buffer, u32 cap, u32 timeout_ms) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD bytes = 0;
    // The byte count comes from GetOverlappedResult, not from ReadFile. In message mode, a message
    // longer than cap makes the result fail, so it is reported as a read error.
    BOOL started = ReadFile(pipe, buffer, cap, nullptr, &overlapped);
    bool ok = KpipeFinish(pipe, &overlapped, started, timeout_ms, &bytes);
    // Taken before CloseHandle, which could change the last error.
    DWORD error = GetLastError();
    CloseHandle(overlapped.hEvent);
    if (ok) return static_cast<int>(bytes);
    if (error == WAIT_TIMEOUT) {
        printf("timeout\n");
        return kKpipeReadTimedOut;
    }
    printf("error read %lu\n", error);
    return kKpipeReadFailed;
}

bool KpipeWriteMessage(HANDLE pipe, const u8* bytes, u32 size) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    BOOL started = WriteFile(pipe, bytes, size, nullptr, &overlapped);
    // Writes use a fixed 5000 ms limit rather than the options, and a short write counts as a
    // failure.
    bool ok = KpipeFinish(pipe, &overlapped, started, 5000, &written) && written == size;
    DWORD error = GetLastError();
    CloseHandle(overlapped.hEvent);
    if (!ok) printf("error write %lu\n", error);
    return ok;
}
