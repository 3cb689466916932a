// A command client's life: read a request, dispatch it, write the reply, and again, until it leaves.
#include "protocol/pipe_driver.h"
#include "protocol/proto_log.h"

bool PipeConnectionRead(PipeConnection* connection) {
    ZeroMemory(&connection->overlapped, sizeof(connection->overlapped));
    if (ReadFileEx(connection->pipe, connection->request, kProtoMessageMax, &connection->overlapped,
                   ProtoOnCommandRead)) {
        return true;
    }
    DWORD error = GetLastError();
    // A message longer than the buffer fails the call yet still queues the completion (Wine), which then
    // ends the connection: freeing it here would leave the completion a dangling record.
    if (error == ERROR_MORE_DATA) return true;
    if (error != ERROR_BROKEN_PIPE) {
        ProtoLog("Error waiting for next command (%u). Disconnecting.", static_cast<u32>(error));
    }
    PipeConnectionClose(connection);
    return false;
}

void PipeConnectionClose(PipeConnection* connection) {
    PipeDriver* driver = connection->driver;
    u8 exit_requested = connection->exit_requested;
    // After the exit command the reply may still sit unread in the pipe: disconnecting would discard it,
    // while closing our end leaves it readable.
    if (!exit_requested) {
        if (DisconnectNamedPipe(connection->pipe)) ProtoLog("Client successfully disconnected.");
        else ProtoLog("Failed disconnecting (%u).", static_cast<u32>(GetLastError()));
    }
    CloseHandle(connection->pipe);
    GlobalFree(connection);
    PipeSlotInstanceClosed(driver, kPipeCommandSlot);
    if (exit_requested) PostQuitMessage(0);
}

void PipeStartWaitingReads(PipeDriver* driver) {
    driver->requests_this_pass = 0;
    // The list is taken whole: a read that fails closes its connection, and completions of the reads
    // started here run only at the next alertable wait.
    PipeConnection* connection = driver->waiting_first;
    driver->waiting_first = driver->waiting_last = nullptr;
    while (connection) {
        PipeConnection* next = connection->next_waiting;
        PipeConnectionRead(connection);
        connection = next;
    }
}

// Starts writing the connection's reply; a write that cannot start ends the connection.
static void StartReply(PipeConnection* connection, const ProtoCommandContext& context) {
    connection->exit_requested = context.exit_requested;
    ZeroMemory(&connection->overlapped, sizeof(connection->overlapped));
    if (!WriteFileEx(connection->pipe, connection->reply, connection->reply_length, &connection->overlapped,
                     ProtoOnReplyWritten)) {
        DWORD write_error = GetLastError();
        if (write_error != ERROR_BROKEN_PIPE) {
            ProtoLog("Error writing response to client (%u). Disconnecting.", static_cast<u32>(write_error));
        }
        PipeConnectionClose(connection);
    }
}

void CALLBACK ProtoOnCommandRead(DWORD error, DWORD bytes_read, OVERLAPPED* overlapped) {
    PipeConnection* connection = reinterpret_cast<PipeConnection*>(overlapped);
    // A message pipe delivers a zero-byte message as a read of no bytes without an error: it is a malformed
    // request (answered 4), not the end of the connection, which arrives as an error.
    if (error != 0) {
        // A request over the buffer arrives as ERROR_MORE_DATA: the client is disconnected.
        if (error != ERROR_BROKEN_PIPE) {
            ProtoLog("Error receiving response from client (err: %u; bytes_read: %u). Disconnecting.",
                     static_cast<u32>(error), static_cast<u32>(bytes_read));
        }
        PipeConnectionClose(connection);
        return;
    }
    PipeDriver* driver = connection->driver;
    driver->requests_this_pass++;
    driver->requests_answered++;
    ProtoCommandContext context = {connection->app, 0, nullptr, 1};
    connection->reply_length = ProtoDispatchOrWait(driver->handlers, &context, connection->request, bytes_read,
                                                   connection->reply, &connection->stop_request);
    if (connection->reply_length == 0) {
        // Held, not read past: the client's next request waits behind this one, as it always does.
        connection->stop_wait_since = GetTickCount();
        connection->next_stop_waiter = nullptr;
        if (driver->stop_waiters_last) driver->stop_waiters_last->next_stop_waiter = connection;
        else driver->stop_waiters_first = connection;
        driver->stop_waiters_last = connection;
        return;
    }
    StartReply(connection, context);
}

void PipeServeStopWaiters(PipeDriver* driver) {
    // The list is taken whole: a request served here may let the target run on, and the later ones then
    // find it running (9), as they would have found it had they come later.
    PipeConnection* connection = driver->stop_waiters_first;
    driver->stop_waiters_first = driver->stop_waiters_last = nullptr;
    DWORD now = GetTickCount();
    while (connection) {
        PipeConnection* next = connection->next_stop_waiter;
        ProtoCommandContext context = {connection->app, 0, nullptr, 0};
        context.may_wait = now - connection->stop_wait_since < kPipeStopWaitMs ? 1 : 0;
        connection->reply_length =
            ProtoDispatchWaiting(driver->handlers, &context, &connection->stop_request, connection->reply);
        if (connection->reply_length == 0) {
            connection->next_stop_waiter = nullptr;
            if (driver->stop_waiters_last) driver->stop_waiters_last->next_stop_waiter = connection;
            else driver->stop_waiters_first = connection;
            driver->stop_waiters_last = connection;
        } else {
            driver->requests_answered++;
            StartReply(connection, context);
        }
        connection = next;
    }
}

DWORD PipeStopWaitLeftMs(const PipeDriver* driver) {
    const PipeConnection* oldest = driver->stop_waiters_first;
    if (!oldest) return INFINITE;
    DWORD waited = GetTickCount() - oldest->stop_wait_since;
    return waited >= kPipeStopWaitMs ? 0 : kPipeStopWaitMs - waited;
}

void CALLBACK ProtoOnReplyWritten(DWORD error, DWORD bytes_written, OVERLAPPED* overlapped) {
    PipeConnection* connection = reinterpret_cast<PipeConnection*>(overlapped);
    if (error == 0 && bytes_written == connection->reply_length) {
        PipeDriver* driver = connection->driver;
        if (connection->exit_requested) {
            PipeConnectionClose(connection);
        } else if (driver->requests_this_pass < kPipeRequestsPerPass) {
            PipeConnectionRead(connection);
        } else {
            connection->next_waiting = nullptr;
            if (driver->waiting_last) driver->waiting_last->next_waiting = connection;
            else driver->waiting_first = connection;
            driver->waiting_last = connection;
        }
        return;
    }
    if (error == 0) {
        ProtoLog("Error sending reply to client (bytes written: %u; expected: %u). Disconnecting.",
                 static_cast<u32>(bytes_written), connection->reply_length);
    } else if (error != ERROR_BROKEN_PIPE) {
        ProtoLog("Error sending reply to client (%u). Disconnecting.", static_cast<u32>(error));
    }
    PipeConnectionClose(connection);
}
