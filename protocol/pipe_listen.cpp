// Creating the pipes, listening on them, and handing each connected client over.
#include <stdio.h>
#include <string.h>

#include "protocol/pipe_driver.h"
#include "protocol/proto_log.h"
#include "session/model/app_state.h"
#include "session/model/session_hooks.h"
#include "session/settings/settings.h"

namespace {

constexpr DWORD kPipeBufferSize = kProtoMessageMax;
constexpr DWORD kPipeDefaultTimeoutMs = 5000;
constexpr DWORD kCommandPipeInstances = PIPE_UNLIMITED_INSTANCES; // 255
// Attempts to get an instance listening before the slot waits to try again: a client that connects and
// leaves at once spoils one attempt.
constexpr u32 kListenAttempts = 4;
// Instances a storm of clients that connect and leave at once may spoil in one listen before the slot waits:
// such a client is no failure of the server, and waiting would leave the pipe with no instance at all, so
// that the next client finds no pipe (ERROR_FILE_NOT_FOUND) rather than a busy one.
constexpr u32 kListenSpoiledMost = 256;

void CloseSlotPipe(PipeSlot* slot) {
    CloseHandle(slot->pipe);
    slot->pipe = INVALID_HANDLE_VALUE;
    slot->instances--;
    slot->connect_pending = 0;
}

// Stops listening: the slot's event must not stay signalled, or the main loop would wake at every pass.
// After a failed listen the slot tries again after a while: nothing else would wake it when no instance of
// its pipe is open.
void SetSlotIdle(PipeSlot* slot, bool retry) {
    slot->idle = 1;
    slot->connect_pending = 0;
    ResetEvent(slot->overlapped.hEvent);
    slot->retry_pending = retry ? 1 : 0;
    if (!retry) return;
    if (slot->retry_delay_ms == 0) slot->retry_delay_ms = kPipeRetryFirstMs;
    slot->retry_at = GetTickCount() + slot->retry_delay_ms;
    slot->retry_delay_ms = slot->retry_delay_ms * 2 > kPipeRetryMostMs ? kPipeRetryMostMs : slot->retry_delay_ms * 2;
}

enum ListenResult { kListening, kListenFailed, kListenRetry, kListenSpoiled };

// Logs a failure unless it is the one logged last: a slot that keeps failing must not fill the log.
bool NewFailure(PipeSlot* slot, u32 failure) {
    if (slot->last_failure == failure) return false;
    slot->last_failure = failure;
    return true;
}

// Whether the name of a first instance just created belongs to another process: Wine ignores
// FILE_FLAG_FIRST_PIPE_INSTANCE and adds the instance to the other's pipe (its access list included), and
// Windows refuses the creation with one of these errors.
bool NameHeldElsewhere(HANDLE pipe, DWORD create_error) {
    if (pipe == INVALID_HANDLE_VALUE) return create_error == ERROR_ACCESS_DENIED || create_error == ERROR_PIPE_BUSY;
    DWORD current = 0;
    return GetNamedPipeHandleStateA(pipe, nullptr, &current, nullptr, nullptr, nullptr, 0) && current > 1;
}

void NameHeld(PipeSlot* slot) {
    slot->name_held = 1;
    if (!NewFailure(slot, kPipeNameHeld)) return;
    ProtoLog("Failed to create named pipe '%s' for listening: the name is held by another process; it is not "
             "served until that process lets it go.",
             slot->name);
    slot->report_due = kPipeReportHeld;
}

ListenResult ListenOnce(PipeDriver* driver, u32 slot_index) {
    PipeSlot* slot = &driver->slots[slot_index];
    slot->connect_pending = 0;
    DWORD open_mode = (slot_index == kPipeCommandSlot ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_OUTBOUND) |
                      FILE_FLAG_OVERLAPPED;
    // With no instance of ours left, another process could have taken the name: the first one must be new.
    bool first = slot->instances == 0;
    if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    DWORD max_instances = slot_index == kPipeCommandSlot ? kCommandPipeInstances : kPipeEventClientMax;
    HANDLE pipe = CreateNamedPipeA(slot->name, open_mode,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS,
                                   max_instances, kPipeBufferSize, kPipeBufferSize, kPipeDefaultTimeoutMs,
                                   &driver->security.attributes);
    DWORD create_error = pipe == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (first && NameHeldElsewhere(pipe, create_error)) {
        // Closed before it ever listens: no client reaches it.
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
        NameHeld(slot);
        return kListenFailed;
    }
    if (pipe == INVALID_HANDLE_VALUE) {
        if (NewFailure(slot, create_error))
            ProtoLog("Failed to create named pipe '%s' for listening (%d).", slot->name, static_cast<int>(create_error));
        return kListenFailed;
    }
    slot->pipe = pipe;
    slot->instances++;
    slot->idle = 0;
    if (ConnectNamedPipe(pipe, &slot->overlapped)) {
        // An overlapped connect always answers 0; treat anything else as connected.
        ProtoLog("Unexpected result (0) from ConnectNamedPipe.");
        SetEvent(slot->overlapped.hEvent);
        return kListening;
    }
    DWORD error = GetLastError();
    // A client that connected and left before the connect was asked for spoils the connect, not the
    // instance: it is disconnected and listens again, so that the pipe never goes without an instance
    // (a client would then find no pipe at all, ERROR_FILE_NOT_FOUND, rather than a busy one).
    for (u32 reconnects = 0; error == ERROR_NO_DATA && reconnects < kListenSpoiledMost; reconnects++) {
        DisconnectNamedPipe(pipe);
        error = ConnectNamedPipe(pipe, &slot->overlapped) ? ERROR_PIPE_CONNECTED : GetLastError();
    }
    if (error == ERROR_IO_PENDING) {
        slot->connect_pending = 1;
        return kListening;
    }
    if (error == ERROR_PIPE_CONNECTED) {
        // A client came between the create and the connect: it is served at the next poll.
        if (SetEvent(slot->overlapped.hEvent)) {
            ProtoLog("Client successfully connected to '%s'.", slot->name);
            return kListening;
        }
        error = GetLastError();
    }
    if (error == ERROR_NO_DATA) {
        // A client connected and left before the connect was asked for.
        CloseSlotPipe(slot);
        return kListenSpoiled;
    }
    if (NewFailure(slot, error)) ProtoLog("Failed to connect to client (%u).", static_cast<u32>(error));
    CloseSlotPipe(slot);
    return kListenRetry;
}

// Tells the user that a pipe's name is held by another process (once while it is), and that it is served
// once free. The Output window comes forward: nothing else shows that clients do not reach this debugger.
void ReportHeldNames(PipeDriver* driver, AppState* app) {
    if (!app) return;
    for (PipeSlot& slot : driver->slots) {
        if (slot.report_due == kPipeReportNone) continue;
        if (slot.report_due == kPipeReportHeld) {
            SessionOutputPrintf(app, 1, "The pipe %s is held by another process: its clients do not reach Kestrune "
                                        "until it is free.\n", slot.name);
            if (app->settings) {
                app->settings->output_window.ShowWnd = 1;
                app->settings->output_window.focus_request = 1;
            }
        } else {
            SessionOutputPrintf(app, 1, "The pipe %s is served now.\n", slot.name);
        }
        slot.report_due = kPipeReportNone;
    }
}

} // namespace

bool PipeDriverInit(PipeDriver* driver, const char* base_name, const ProtoHandlerTable* handlers) {
    memset(driver, 0, sizeof(*driver));
    driver->handlers = handlers;
    for (EventClient& client : driver->event_clients) client.pipe = INVALID_HANDLE_VALUE;
    for (PipeSlot& slot : driver->slots) slot.pipe = INVALID_HANDLE_VALUE;
    static const char kPrefix[] = "\\\\.\\pipe\\";
    const size_t prefix_length = sizeof(kPrefix) - 1;
    if (!base_name || strncmp(base_name, kPrefix, prefix_length) != 0) return false;
    size_t length = strlen(base_name + prefix_length);
    if (length == 0 || length > kPipeServerNameMax) return false;
    memcpy(driver->base_name, base_name, prefix_length + length + 1);
    return true;
}

bool PipeServerStart(PipeDriver* driver) {
    if (!driver->base_name[0]) return false;
    if (!OwnerOnlySecurityBuild(&driver->security)) {
        ProtoLog("Failed to create named pipe '%s' for listening (%d).", driver->base_name,
                 static_cast<int>(GetLastError()));
        return false;
    }
    for (EventClient& client : driver->event_clients) client.pipe = INVALID_HANDLE_VALUE;
    driver->event_client_count = 0;
    bool all = true;
    for (u32 i = 0; i < 2; i++) {
        PipeSlot* slot = &driver->slots[i];
        snprintf(slot->name, sizeof(slot->name), "%s%s", driver->base_name, i == kPipeEventsSlot ? "-events" : "");
        slot->overlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        slot->pipe = INVALID_HANDLE_VALUE;
        if (!slot->overlapped.hEvent || !PipeServerListen(driver, i)) all = false;
    }
    return all;
}

bool PipeServerListen(PipeDriver* driver, u32 slot_index) {
    PipeSlot* slot = &driver->slots[slot_index];
    slot->retry_pending = 0;
    u32 failed = 0, spoiled = 0;
    while (failed < kListenAttempts) {
        ListenResult result = ListenOnce(driver, slot_index);
        if (result == kListening) {
            if (slot->name_held) {
                ProtoLog("Listening on '%s': the name is free again.", slot->name);
                slot->report_due = kPipeReportServed;
                slot->name_held = 0;
            }
            slot->retry_delay_ms = 0;
            slot->last_failure = 0;
            return true;
        }
        if (result == kListenFailed) break;
        if (result == kListenSpoiled && ++spoiled < kListenSpoiledMost) continue;
        failed++;
    }
    SetSlotIdle(slot, true);
    return false;
}

void PipeServerOnConnected(PipeDriver* driver, AppState* app, u32 slot_index) {
    PipeSlot* slot = &driver->slots[slot_index];
    if (slot->pipe == INVALID_HANDLE_VALUE) {
        ResetEvent(slot->overlapped.hEvent);
        return;
    }
    if (slot->connect_pending) {
        DWORD ignored;
        if (!GetOverlappedResult(slot->pipe, &slot->overlapped, &ignored, FALSE)) {
            DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE) {
                // Woken without a connection: sleep again, unless the connect completed meanwhile.
                ResetEvent(slot->overlapped.hEvent);
                if (!GetOverlappedResult(slot->pipe, &slot->overlapped, &ignored, FALSE)) return;
            } else {
                ProtoLog("Failed getting overlapped result (%u).", static_cast<u32>(error));
                // The instance is spoiled, not the server: a new one listens before it is closed.
                HANDLE spoiled = slot->pipe;
                slot->pipe = INVALID_HANDLE_VALUE;
                slot->connect_pending = 0;
                PipeServerListen(driver, slot_index);
                DisconnectNamedPipe(spoiled);
                CloseHandle(spoiled);
                slot->instances--;
                return;
            }
        }
        ProtoLog("Client successfully connected to '%s'.", slot->name);
    }
    HANDLE client = slot->pipe;
    slot->pipe = INVALID_HANDLE_VALUE;
    slot->connect_pending = 0;

    if (slot_index == kPipeCommandSlot) {
        PipeConnection* connection = static_cast<PipeConnection*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT,
                                                                              sizeof(PipeConnection)));
        if (!connection) {
            ProtoLog("ERROR: failed creating debugger control pipe instance");
            PipeServerListen(driver, slot_index);
            DisconnectNamedPipe(client);
            CloseHandle(client);
            slot->instances--;
        } else {
            connection->pipe = client;
            connection->app = app;
            connection->driver = driver;
            // The next instance listens before the first read: a client that has left already is closed
            // by that read, and the pipe must not be without an instance meanwhile.
            PipeServerListen(driver, slot_index);
            PipeConnectionRead(connection);
        }
        return;
    }

    if (!PipePlaceEventClient(driver, client)) {
        // Cannot happen while the slot stops listening with every place taken; never leak the client.
        DisconnectNamedPipe(client);
        CloseHandle(client);
        slot->instances--;
    }
    // Every place taken means every instance the pipe allows is in use: wait until a client leaves.
    if (driver->event_client_count < kPipeEventClientMax) PipeServerListen(driver, slot_index);
    else SetSlotIdle(slot, false);
}

void PipeSlotInstanceClosed(PipeDriver* driver, u32 slot_index) {
    PipeSlot* slot = &driver->slots[slot_index];
    slot->instances--;
    if (slot->idle) PipeServerListen(driver, slot_index);
}

u32 PipeServerWaitHandles(const PipeDriver* driver, HANDLE* out) {
    if (!driver->slots[0].overlapped.hEvent) return 0;
    out[0] = driver->slots[0].overlapped.hEvent;
    out[1] = driver->slots[1].overlapped.hEvent;
    return out[1] ? 2 : 1;
}

void PipeServerPoll(PipeDriver* driver, AppState* app, const u8 signalled[2]) {
    PipeRunCompletions();
    u8 ready[2] = {0, 0};
    for (u32 i = 0; i < 2; i++) {
        HANDLE event = driver->slots[i].overlapped.hEvent;
        if (!event) continue;
        ready[i] = signalled && signalled[i] ? 1 : WaitForSingleObjectEx(event, 0, TRUE) == WAIT_OBJECT_0;
    }
    for (u32 i = 0; i < 2; i++) {
        if (ready[i]) PipeServerOnConnected(driver, app, i);
    }
    DWORD now = GetTickCount();
    for (u32 i = 0; i < 2; i++) {
        PipeSlot* slot = &driver->slots[i];
        if (slot->idle && slot->retry_pending && static_cast<i32>(now - slot->retry_at) >= 0) PipeServerListen(driver, i);
    }
    ReportHeldNames(driver, app);
    PipeServeStopWaiters(driver);
    PipeStartWaitingReads(driver);
}
