#pragma once
// One request in, one reply out: reads the command id and its fields, runs the command's handler, and
// shapes the reply (status, fields, and the fallbacks for failures and replies that do not fit).
#include "protocol/request_fields.h"

struct AppState;
struct ProtoShell;

// What a handler may touch besides its request and reply.
struct ProtoCommandContext {
    AppState* app;
    u8 exit_requested; // set by the exit command: the connection ends, and the program quits, after the reply
    const ProtoShell* shell; // the main window's operations; the dispatcher takes it from the handler table
    u8 may_wait;       // the handler may answer kProtoWaitForStop: its connection can hold the request
};

// Not a status on the wire: a handler's answer that it must run again once the engine has entered the
// target's stop (only when the context allows it to wait). The request is kept and nothing is answered
// meanwhile; the window, and every other client, go on being served.
constexpr u16 kProtoWaitForStop = 0;

// Runs one command whose fields were read and checked. Writes the reply fields (after the status, which
// the dispatcher writes) and returns the status. A status other than success sends the status alone, or
// with a u32 0 for the commands whose table entry says so.
typedef u16 (*ProtoHandler)(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply);

// The handler of every command, by table position; an empty entry answers "operation failed".
struct ProtoHandlerTable {
    ProtoHandler handlers[kProtoCommandCount];
    const ProtoShell* shell; // handed to every handler in its context (may be null)
};

// Sets the handler of one command; returns false for an id without a command.
bool ProtoSetHandler(ProtoHandlerTable* table, u16 id, ProtoHandler handler);

// A request whose handler waits for the target's stop: its command and its fields as read, which point into
// the request buffer (kept unchanged until the request is answered).
struct ProtoWaitingRequest {
    i32 index; // the command's position in the table
    ProtoRequest fields;
};

// Answers the request of size bytes (the buffer has kProtoRequestSpare bytes behind them) into reply
// (kProtoMessageMax bytes); returns the reply's length. No handler waits here.
u32 ProtoDispatch(const ProtoHandlerTable* table, ProtoCommandContext* context, u8* request, u32 size, u8* reply);
// The same, except that a handler may ask to wait for the stop (context->may_wait set): returns 0 then, with
// the request kept in waiting for ProtoDispatchWaiting.
u32 ProtoDispatchOrWait(const ProtoHandlerTable* table, ProtoCommandContext* context, u8* request, u32 size,
                        u8* reply, ProtoWaitingRequest* waiting);
// Runs a waiting request's handler again; returns the reply's length, or 0 when it still waits (only while
// context->may_wait is set).
u32 ProtoDispatchWaiting(const ProtoHandlerTable* table, ProtoCommandContext* context,
                         const ProtoWaitingRequest* waiting, u8* reply);
