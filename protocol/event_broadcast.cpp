// Sending each event to every event client, and retiring clients whose writes fail.
#include <stdlib.h>
#include <string.h>

#include "protocol/pipe_driver.h"
#include "protocol/proto_log.h"
#include "protocol/protocol_event.h"

namespace {

// A free write slot, searched from the next ring index; null when every slot is in flight.
EventWriteSlot* TakeWriteSlot(PipeDriver* driver) {
    if (driver->event_writes_in_flight >= static_cast<i32>(kPipeEventWriteSlots)) return nullptr;
    for (u32 n = 0; n < kPipeEventWriteSlots; n++) {
        EventWriteSlot* slot = &driver->event_writes[driver->next_event_write];
        driver->next_event_write = (driver->next_event_write + 1) & (kPipeEventWriteSlots - 1);
        if (!slot->busy) return slot;
    }
    return nullptr;
}

// A client always gets its share of the write slots; beyond it, only slots no other client's share needs.
bool ClientMayTakeSlot(const PipeDriver* driver, u32 index) {
    if (driver->client_writes_in_flight[index] < kPipeEventWritesPerClient) return true;
    u32 reserved = 0;
    for (u32 i = 0; i < kPipeEventClientMax; i++) {
        if (i == index || driver->event_clients[i] == INVALID_HANDLE_VALUE) continue;
        if (driver->client_writes_in_flight[i] < kPipeEventWritesPerClient) {
            reserved += kPipeEventWritesPerClient - driver->client_writes_in_flight[i];
        }
    }
    u32 free_slots = kPipeEventWriteSlots - static_cast<u32>(driver->event_writes_in_flight);
    return free_slots > reserved;
}

void ReleaseMessage(PipeEventMessage* message) {
    if (--message->references == 0) free(message);
}

void ReleaseWriteSlot(PipeDriver* driver, EventWriteSlot* slot) {
    driver->client_writes_in_flight[slot->client_index]--;
    driver->event_writes_in_flight--;
    ReleaseMessage(slot->message);
    ZeroMemory(slot, sizeof(*slot));
}

} // namespace

void PipeBroadcastEvent(PipeDriver* driver, WireCursor* event) {
    if (event->error || driver->event_client_count == 0) return;
    u32 size = WireCursorUsed(event);
    PipeEventMessage* message = static_cast<PipeEventMessage*>(malloc(offsetof(PipeEventMessage, bytes) + size));
    if (!message) return;
    message->references = 1; // the broadcast's own, so that a write failing at once cannot free it early
    message->size = size;
    memcpy(message->bytes, event->base, size);
    for (u32 i = 0; i < kPipeEventClientMax; i++) {
        HANDLE client = driver->event_clients[i];
        if (client == INVALID_HANDLE_VALUE) continue;
        if (!ClientMayTakeSlot(driver, i)) continue; // it misses this one
        EventWriteSlot* slot = TakeWriteSlot(driver);
        if (!slot) break;
        slot->driver = driver;
        slot->client_index = i;
        slot->client_generation = driver->client_generation[i];
        slot->message = message;
        slot->busy = 1;
        message->references++;
        driver->client_writes_in_flight[i]++;
        driver->event_writes_in_flight++;
        if (!WriteFileEx(client, message->bytes, size, &slot->overlapped, PipeEventWriteDone)) {
            DWORD error = GetLastError();
            ReleaseWriteSlot(driver, slot);
            PipeDropEventClient(driver, i, error);
        }
    }
    ReleaseMessage(message);
}

void CALLBACK PipeEventWriteDone(DWORD error, DWORD bytes_written, OVERLAPPED* overlapped) {
    EventWriteSlot* slot = reinterpret_cast<EventWriteSlot*>(overlapped);
    PipeDriver* driver = slot->driver;
    u32 index = slot->client_index;
    // The place may have been freed, and taken by a newer client, since this write started.
    bool same_client = driver->event_clients[index] != INVALID_HANDLE_VALUE &&
                       driver->client_generation[index] == slot->client_generation;
    ReleaseWriteSlot(driver, slot);
    if (error != 0 && same_client) PipeDropEventClient(driver, index, error);
}

void PipeDropEventClient(PipeDriver* driver, u32 client_index, u32 error) {
    if (error != ERROR_NO_DATA && error != ERROR_PIPE_NOT_CONNECTED) {
        ProtoLog("[ERROR] Writing event to client failed: %u", error);
    }
    HANDLE client = driver->event_clients[client_index];
    if (client == INVALID_HANDLE_VALUE) return;
    if (DisconnectNamedPipe(client)) ProtoLog("Client successfully disconnected.");
    else ProtoLog("Failed disconnecting (%u).", static_cast<u32>(GetLastError()));
    CloseHandle(client);
    driver->event_clients[client_index] = INVALID_HANDLE_VALUE;
    driver->event_client_count--;
    PipeSlotInstanceClosed(driver, kPipeEventsSlot);
}

void PipeSendEvent(PipeDriver* driver, u16 code, const void* payload, u32 size) {
    if (driver->event_client_count == 0) return;
    WireCursor event = ProtoEventBuild(driver->event_buffer, code, payload, size);
    if (event.error) {
        ProtoLog("[ERROR] Event %u of %u bytes does not fit a message; not sent.", code, size);
        return;
    }
    PipeBroadcastEvent(driver, &event);
}
