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
    connection->driver->requests_this_pass++;
    connection->driver->requests_answered++;
    ProtoCommandContext context = {connection->app, 0, nullptr};
    connection->reply_length = ProtoDispatch(connection->driver->handlers, &context, connection->request,
                                             bytes_read, connection->reply);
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
