#pragma once
// The named objects through which a second instance forwards its command line to the running one: the
// instance mutex, the shared block and the registered window message.
#include <windows.h>

#include "protocol/forward_block.h"

#define KSTR_INSTANCE_MUTEX_NAME "kstrinstancerunningmtx"
#define KSTR_COMMAND_BLOCK_NAME "kstrcommandbufname"
#define KSTR_COMMAND_MESSAGE_NAME "kstrcommandbufmsg"
// Serialises senders: two instances forwarding at once would otherwise share one block.
#define KSTR_COMMAND_SEND_MUTEX_NAME "kstrcommandbufsendmtx"

// Creates the instance mutex, owned. Returns true for the first instance (which keeps *out_mutex until it
// exits); false when another instance already runs (the caller closes *out_mutex when it has decided).
bool InstanceMutexCreate(HANDLE* out_mutex);
// Returns the id of the registered forwarded-command message.
UINT ForwardMessageId();
// Publishes the block of argv[1..] in the shared memory, sends the message to every top-level window
// (each may take up to timeout_ms), and removes the block. Returns false when nothing was sent: the
// command line cannot be forwarded whole, or the block could not be created (its name held by another).
bool ForwardCommandLine(i32 argc, char* const* argv, u32 timeout_ms);
// The receiving side of the message: copies the shared block and checks the copy (ForwardBlockParse).
// Returns false when there is no block or it fails a check.
bool ForwardReceive(ForwardedCommand* out);
