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
};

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

// Answers the request of size bytes (the buffer has kProtoRequestSpare bytes behind them) into reply
// (kProtoMessageMax bytes); returns the reply's length.
u32 ProtoDispatch(const ProtoHandlerTable* table, ProtoCommandContext* context, u8* request, u32 size, u8* reply);
