// Sending each event to every event client: a queue per client, bounded in bytes, written a few messages at a
// time as earlier writes complete; debug output dropped (and counted) for a client too far behind; clients
// whose writes fail retired.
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
        driver->next_event_write = (driver->next_event_write + 1) % kPipeEventWriteSlots;
        if (!slot->busy) return slot;
    }
    return nullptr;
}

PipeEventMessage* NewMessage(const u8* bytes, u32 size) {
    PipeEventMessage* message = static_cast<PipeEventMessage*>(malloc(offsetof(PipeEventMessage, bytes) + size));
    if (!message) return nullptr;
    message->references = 1;
    message->size = size;
    memcpy(message->bytes, bytes, size);
    return message;
}

void ReleaseMessage(PipeEventMessage* message) {
    if (--message->references == 0) free(message);
}

// Frees the slot; its client (when it is still the one the write was for) has one write fewer in flight.
// Returns whether it was.
bool ReleaseWriteSlot(PipeDriver* driver, EventWriteSlot* slot) {
    EventClient* client = &driver->event_clients[slot->client_index];
    bool same_client = client->pipe != INVALID_HANDLE_VALUE && client->generation == slot->client_generation;
    if (same_client) client->writes_in_flight--;
    driver->event_writes_in_flight--;
    ReleaseMessage(slot->message);
    ZeroMemory(slot, sizeof(*slot));
    return same_client;
}

// Adds a message at the end of the client's queue (taking a reference); false when the queue cannot grow.
bool Enqueue(EventClient* client, PipeEventMessage* message) {
    if (client->queue_count == client->queue_capacity) {
        u32 capacity = client->queue_capacity ? client->queue_capacity * 2 : 64;
        if (capacity > kPipeEventQueueMostMessages) return false;
        PipeEventMessage** grown = static_cast<PipeEventMessage**>(malloc(capacity * sizeof(PipeEventMessage*)));
        if (!grown) return false;
        for (u32 i = 0; i < client->queue_count; i++)
            grown[i] = client->queue[(client->queue_first + i) % client->queue_capacity];
        free(client->queue);
        client->queue = grown;
        client->queue_first = 0;
        client->queue_capacity = capacity;
    }
    client->queue[(client->queue_first + client->queue_count) % client->queue_capacity] = message;
    client->queue_count++;
    client->queued_bytes += message->size;
    message->references++;
    return true;
}

PipeEventMessage* Dequeue(EventClient* client) {
    PipeEventMessage* message = client->queue[client->queue_first];
    client->queue_first = (client->queue_first + 1) % client->queue_capacity;
    client->queue_count--;
    client->queued_bytes -= message->size;
    return message;
}

// Queues event 900 with the count of output events the client missed; false when it could not be queued.
bool QueueMissedNotice(EventClient* client) {
    u8 bytes[6];
    WireCursor c = WireCursorOver(bytes, sizeof(bytes));
    WireWriteU16(&c, kProtoEventMissed);
    WireWriteU32(&c, client->missed);
    PipeEventMessage* notice = NewMessage(bytes, WireCursorUsed(&c));
    if (!notice) return false;
    bool queued = Enqueue(client, notice);
    ReleaseMessage(notice);
    if (queued) client->missed = 0;
    return queued;
}

// Starts writes of the client's waiting messages, oldest first, while it has writes to spare. A write that
// fails retires the client.
void StartWrites(PipeDriver* driver, u32 index) {
    EventClient* client = &driver->event_clients[index];
    while (client->pipe != INVALID_HANDLE_VALUE && client->queue_count > 0 &&
           client->writes_in_flight < kPipeEventWritesPerClient) {
        EventWriteSlot* slot = TakeWriteSlot(driver);
        if (!slot) return; // a completion frees one and starts this client's writes again
        PipeEventMessage* message = Dequeue(client);
        slot->driver = driver;
        slot->client_index = index;
        slot->client_generation = client->generation;
        slot->message = message; // the queue's reference passes to the write
        slot->busy = 1;
        client->writes_in_flight++;
        driver->event_writes_in_flight++;
        if (!WriteFileEx(client->pipe, message->bytes, message->size, &slot->overlapped, PipeEventWriteDone)) {
            DWORD error = GetLastError();
            ReleaseWriteSlot(driver, slot);
            PipeDropEventClient(driver, index, error);
            return;
        }
    }
    // Caught up after missing output: told at once, not only with its next event.
    if (client->pipe != INVALID_HANDLE_VALUE && client->missed && client->queue_count == 0 &&
        QueueMissedNotice(client)) {
        StartWrites(driver, index);
    }
}

// Debug output may be dropped for a client that is behind; every other event changes or ends something.
bool MayDrop(const PipeEventMessage* message) {
    u16 code = static_cast<u16>(message->bytes[0] | message->bytes[1] << 8);
    return code == kSessionEventDebugOutput;
}

// Queues the message for one client, or drops it (output) or the client (too far behind for anything else).
void Offer(PipeDriver* driver, u32 index, PipeEventMessage* message) {
    EventClient* client = &driver->event_clients[index];
    if (MayDrop(message) && (client->queued_bytes + message->size > kPipeEventOutputQueueBytes ||
                             client->queue_count >= kPipeEventQueueMostMessages / 2)) {
        client->missed++;
        return;
    }
    bool queued = client->queued_bytes + message->size <= kPipeEventQueueMostBytes &&
                  (!client->missed || QueueMissedNotice(client)) && Enqueue(client, message);
    if (!queued) {
        ProtoLog("[ERROR] An events client is %u events (%llu bytes) behind; it is disconnected.", client->queue_count,
                 static_cast<unsigned long long>(client->queued_bytes));
        PipeDropEventClient(driver, index, 0);
        return;
    }
    StartWrites(driver, index);
}

} // namespace

void PipeBroadcastEvent(PipeDriver* driver, WireCursor* event) {
    if (event->error || driver->event_client_count == 0) return;
    PipeEventMessage* message = NewMessage(event->base, WireCursorUsed(event));
    if (!message) return;
    // The broadcast's own reference keeps the message while a write fails at once.
    for (u32 i = 0; i < kPipeEventClientMax; i++) {
        if (driver->event_clients[i].pipe != INVALID_HANDLE_VALUE) Offer(driver, i, message);
    }
    ReleaseMessage(message);
}

void CALLBACK PipeEventWriteDone(DWORD error, DWORD, OVERLAPPED* overlapped) {
    EventWriteSlot* slot = reinterpret_cast<EventWriteSlot*>(overlapped);
    PipeDriver* driver = slot->driver;
    u32 index = slot->client_index;
    // The place may have been freed, and taken by a newer client, since this write started.
    bool same_client = ReleaseWriteSlot(driver, slot);
    if (same_client && error != 0) {
        PipeDropEventClient(driver, index, error);
        return;
    }
    if (same_client) StartWrites(driver, index);
    // A slot came free: clients that waited for one go on.
    for (u32 i = 0; i < kPipeEventClientMax; i++) {
        const EventClient* other = &driver->event_clients[i];
        if (other->pipe != INVALID_HANDLE_VALUE && other->queue_count && other->writes_in_flight == 0)
            StartWrites(driver, i);
    }
}

bool PipePlaceEventClient(PipeDriver* driver, HANDLE pipe) {
    for (u32 i = 0; i < kPipeEventClientMax; i++) {
        EventClient* client = &driver->event_clients[i];
        if (client->pipe != INVALID_HANDLE_VALUE) continue;
        u32 generation = client->generation + 1;
        ZeroMemory(client, sizeof(*client));
        client->pipe = pipe;
        client->generation = generation;
        driver->event_client_count++;
        return true;
    }
    return false;
}

void PipeDropEventClient(PipeDriver* driver, u32 client_index, u32 error) {
    if (error != 0 && error != ERROR_NO_DATA && error != ERROR_PIPE_NOT_CONNECTED) {
        ProtoLog("[ERROR] Writing event to client failed: %u", error);
    }
    EventClient* client = &driver->event_clients[client_index];
    if (client->pipe == INVALID_HANDLE_VALUE) return;
    if (DisconnectNamedPipe(client->pipe)) ProtoLog("Client successfully disconnected.");
    else ProtoLog("Failed disconnecting (%u).", static_cast<u32>(GetLastError()));
    CloseHandle(client->pipe);
    client->pipe = INVALID_HANDLE_VALUE;
    while (client->queue_count) ReleaseMessage(Dequeue(client));
    free(client->queue);
    client->queue = nullptr;
    client->queue_capacity = 0;
    client->queued_bytes = 0;
    client->writes_in_flight = 0; // their completions find the place changed
    client->missed = 0;
    driver->event_client_count--;
    PipeSlotInstanceClosed(driver, kPipeEventsSlot);
}

u32 PipeEventsWaiting(const PipeDriver* driver) {
    u32 waiting = 0;
    for (const EventClient& client : driver->event_clients) waiting += client.queue_count;
    return waiting;
}

void PipeRunCompletions() {
    for (u32 n = 0; n < kPipeCompletionsPerPoll; n++) {
        if (SleepEx(0, TRUE) != WAIT_IO_COMPLETION) return;
    }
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
