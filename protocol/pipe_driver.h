#pragma once
// The control pipes: a command pipe (one request, one reply, per client at a time) and an events pipe (one
// message per event to at most four clients), served on the UI thread. Every transfer is overlapped and
// completes in a routine that runs during the main loop's alertable waits.
//
// The main loop's part, once per pass: wait (MsgWaitForMultipleObjectsEx, MWMO_ALERTABLE) on the handles
// of PipeServerWaitHandles when it sleeps, noting which one woke it, then call PipeServerPoll.
#include <windows.h>

#include "protocol/dispatcher.h"
#include "protocol/owner_security.h"
#include "protocol/wire_cursor.h"

struct AppState;

constexpr u32 kPipeServerNameMax = 64;
constexpr u32 kPipeEventClientMax = 4;
// Event writes one client has in flight at most; its further events wait in its queue, in order.
constexpr u32 kPipeEventWritesPerClient = 16;
// Write slots: every client's writes, and the slots of writes to clients that left whose completions
// have not run yet.
constexpr u32 kPipeEventWriteSlots = 256;
// Bytes of events waiting for one client beyond which its debug output is dropped, and counted, until it
// catches up: a client that stops reading must not hold the program's memory.
constexpr u32 kPipeEventOutputQueueBytes = 4u << 20;
// Bytes or messages waiting for one client beyond which it is disconnected: the events that change or end a
// run are never dropped, so a client that reads none of them at all cannot be kept.
constexpr u32 kPipeEventQueueMostBytes = 16u << 20;
constexpr u32 kPipeEventQueueMostMessages = 1u << 18;
// Completion routines one poll runs at most (Wine runs one per alertable wait).
constexpr u32 kPipeCompletionsPerPoll = 16384;
// Requests answered in one pass of the main loop. A client's next request is read only at the next pass
// once this many were answered: otherwise clients that keep asking would hold the loop inside its wait,
// with no frame drawn and no new client let in.
constexpr u32 kPipeRequestsPerPass = 32;
// How long a request that needs the target's stop entered by the engine (a step, a continue) waits for it
// at most, with the window and the other clients served meanwhile; then it is answered 9.
constexpr u32 kPipeStopWaitMs = 5000;
// The first wait before listening again after a failed listen, and the longest.
constexpr u32 kPipeRetryFirstMs = 500;
constexpr u32 kPipeRetryMostMs = 4000;
// A slot's failure: the pipe's name is held by another process.
constexpr u32 kPipeNameHeld = 0xFFFFFFFF;
// What the user is told of a pipe's name: held by another process, or served after it was.
enum PipeReport : u8 { kPipeReportNone, kPipeReportHeld, kPipeReportServed };
constexpr u32 kPipeCommandSlot = 0;
constexpr u32 kPipeEventsSlot = 1;

struct PipeDriver;

// One listening pipe.
struct PipeSlot {
    OVERLAPPED overlapped; // its event: manual reset, created signalled; set when a client connected
    u32 connect_pending;   // 1 while an overlapped ConnectNamedPipe is outstanding
    HANDLE pipe;           // the listening instance; INVALID_HANDLE_VALUE after it was handed to a client
    char name[256];
    u32 instances;         // instances of this pipe open here; the first one is created exclusively
    u8 idle;               // not listening: all instances in use (until one closes), or listening failed
    u8 retry_pending;      // idle after a failed listen: PipeServerPoll listens again from retry_at on
    u32 retry_at;          // GetTickCount value
    u32 retry_delay_ms;    // the wait before the next retry; doubled after each failure, up to a limit
    u32 last_failure;      // the failure logged last (an error code, or kPipeNameHeld); 0 after a success
    u8 name_held;          // the name was found held by another process, and has not been served since
    u8 report_due;         // a PipeReport that PipeServerPoll gives the user
};

// One connected command client. The OVERLAPPED comes first: the record is the completion routines' pointer.
struct PipeConnection {
    OVERLAPPED overlapped;
    HANDLE pipe;
    u8 reply[kProtoMessageMax];
    u32 reply_length;
    u8 request[kProtoMessageMax + kProtoRequestSpare];
    AppState* app;
    u8 exit_requested;
    PipeDriver* driver;
    PipeConnection* next_waiting; // the next connection whose read waits for the next pass
    // A request whose handler waits for the engine to enter the target's stop: the request buffer holds it
    // until it is answered.
    ProtoWaitingRequest stop_request;
    u32 stop_wait_since;             // GetTickCount when it began waiting
    PipeConnection* next_stop_waiter; // the next connection whose request waits for the stop
};

// An event message shared by the writes that send it; freed by the last one to complete.
struct PipeEventMessage {
    u32 references;
    u32 size;
    u8 bytes[1];
};

// One event write in flight. The OVERLAPPED comes first.
struct EventWriteSlot {
    OVERLAPPED overlapped;
    PipeDriver* driver;
    u32 client_index;
    u32 client_generation;     // a late completion must not count against a newer client in the same place
    PipeEventMessage* message; // the write's own bytes: the event buffer is rebuilt by the next sender
    u8 busy;
};

// One events client: its writes in flight and the events waiting for them, oldest first.
struct EventClient {
    HANDLE pipe;              // INVALID_HANDLE_VALUE: the place is free
    u32 generation;           // counts the clients the place has held
    u32 writes_in_flight;
    PipeEventMessage** queue; // a ring of queue_capacity entries (grown on demand, freed with the client)
    u32 queue_first;
    u32 queue_count;
    u32 queue_capacity;
    u64 queued_bytes;         // of the waiting messages
    u32 missed;               // output events dropped for it since it was last told
};

struct PipeDriver {
    char base_name[256]; // "\\.\pipe\" and the server name; empty: no servers
    PipeSlot slots[2];   // command pipe, events pipe
    EventClient event_clients[kPipeEventClientMax];
    u32 event_client_count;
    EventWriteSlot event_writes[kPipeEventWriteSlots];
    u32 next_event_write; // kept below kPipeEventWriteSlots
    i32 event_writes_in_flight;
    const ProtoHandlerTable* handlers;
    u32 requests_this_pass;
    u64 requests_answered; // since start: the main loop draws after a request, which may change the window
    PipeConnection* waiting_first; // connections whose next read starts at the next pass, oldest first
    PipeConnection* waiting_last;
    PipeConnection* stop_waiters_first; // connections whose request waits for the stop, oldest first
    PipeConnection* stop_waiters_last;
    OwnerOnlySecurity security; // the current user alone may open or create the pipes
    u8 event_buffer[kProtoMessageMax]; // every event sender builds its message here
};

// Takes the base pipe name as the options give it ("\\.\pipe\" and the server name; the events pipe adds
// "-events") and the command handlers. Returns false, leaving no servers, for an empty or null name, one
// without that prefix, and a server name longer than kPipeServerNameMax.
bool PipeDriverInit(PipeDriver* driver, const char* base_name, const ProtoHandlerTable* handlers);
// Creates both pipes and starts listening; nothing without a name. Returns false when the servers could
// not start (each failure is logged).
bool PipeServerStart(PipeDriver* driver);
// Creates a new instance of the slot's pipe and starts an overlapped connect. A first instance whose name
// another process holds (Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE and makes it one more instance of the
// other's pipe) is closed at once and never served. Returns false when no instance could be listening; the
// slot then waits idle, and PipeServerPoll listens again after a while (sooner when an instance closes).
bool PipeServerListen(PipeDriver* driver, u32 slot_index);
// Hands a connected client of the slot to a command connection or an event-client place, and listens again.
void PipeServerOnConnected(PipeDriver* driver, AppState* app, u32 slot_index);
// Counts a closed instance of the slot's pipe; an idle slot listens again.
void PipeSlotInstanceClosed(PipeDriver* driver, u32 slot_index);
// Fills the main loop's wait list with the two slots' events; returns their number (0 without servers).
u32 PipeServerWaitHandles(const PipeDriver* driver, HANDLE* out);
// Runs the completion routines due; tests each slot's event that the loop's wait did not report
// (signalled[i] set when it did) without waiting, alertably, and services every signalled slot; listens again on a slot whose retry is due; tells
// the user (on the Output, when app is given) of a name found held by another process, and when it is served
// after all; serves the requests waiting for the stop; then starts the reads held back by the pass's limit of
// requests.
void PipeServerPoll(PipeDriver* driver, AppState* app, const u8 signalled[2]);

// Completion routine of a request read: dispatches it and starts the reply.
void CALLBACK ProtoOnCommandRead(DWORD error, DWORD bytes_read, OVERLAPPED* connection);
// Completion routine of a reply write: reads the next request (at the next pass once the pass answered
// kPipeRequestsPerPass requests), or ends the connection.
void CALLBACK ProtoOnReplyWritten(DWORD error, DWORD bytes_written, OVERLAPPED* connection);
// Starts reading the connection's next request; false when it ended the connection instead.
bool PipeConnectionRead(PipeConnection* connection);
// Starts the next read of every connection held back by the pass's limit and opens a new pass's count.
void PipeStartWaitingReads(PipeDriver* driver);
// Runs again, oldest first, every request that waits for the engine to enter the target's stop, answering
// each that no longer waits (answered 9 once it has waited kPipeStopWaitMs).
void PipeServeStopWaiters(PipeDriver* driver);
// How long the main loop may sleep before a waiting request's time is up: INFINITE when none waits.
DWORD PipeStopWaitLeftMs(const PipeDriver* driver);
// Ends a command connection; after the exit command's reply it also posts the quit message.
void PipeConnectionClose(PipeConnection* connection);

// Queues the bytes from the cursor's base to the cursor (nothing when the cursor's error is set) for every
// event client and starts its writes. Debug output (event 800) is dropped for a client with
// kPipeEventOutputQueueBytes waiting, and counted: the client gets event 900 with the count before its next
// event. Other events are never dropped; a client too far behind to take one is disconnected.
void PipeBroadcastEvent(PipeDriver* driver, WireCursor* event);
// Completion routine of an event write: starts the client's next writes.
void CALLBACK PipeEventWriteDone(DWORD error, DWORD bytes_written, OVERLAPPED* slot);
// Gives a connected events pipe instance a free place; false when there is none.
bool PipePlaceEventClient(PipeDriver* driver, HANDLE pipe);
// Closes the event client in that place and frees it and its waiting events.
void PipeDropEventClient(PipeDriver* driver, u32 client_index, u32 error);
// Messages waiting for event clients, not yet being written.
u32 PipeEventsWaiting(const PipeDriver* driver);
// Runs the completion routines due (at most kPipeCompletionsPerPoll): Wine runs one per alertable wait,
// and a client's next events are written only once its earlier writes completed.
void PipeRunCompletions();

// Frames one event (its code and payload, as the session's send_event hook gives them) in the driver's
// event buffer and broadcasts it; nothing when no event client is connected, or when the payload is too
// long for a message.
void PipeSendEvent(PipeDriver* driver, u16 code, const void* payload, u32 size);
