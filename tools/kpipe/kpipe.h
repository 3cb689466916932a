#pragma once
// kpipe: a console client of the control pipes. Sends a command by name with typed fields and prints
// the reply, or listens on the events pipe and prints each event, one a line.
#include <windows.h>

#include "protocol/command_table.h"
#include "protocol/wire_cursor.h"

struct KpipeOptions {
    u32 timeout_ms;   // for a busy pipe, a reply, or the next event
    u32 hold_ms;      // pause between sending and reading (events: between connecting and reading)
    u32 pad;          // zero bytes appended to the request
    u32 pipeline;     // copies of the request written before the first reply is read
    u32 event_count;  // events to print before ending (0: until the pipe ends or the time-out)
    u8 no_read;       // send, then close without reading
    u8 connect_only;  // open the pipe and close it again
    u8 no_wait;       // fail at once on a busy pipe
    u8 hex;           // also print every message's bytes
    u8 end_lines;     // print "end" after each reply (a script's reader then knows a reply is whole)
};

// Builds the request of a command from its textual fields; returns its length, or 0 after printing what is
// wrong with the fields.
u32 KpipeEncodeRequest(const ProtoCommandInfo* command, int argc, char** argv, u8* out, u32 cap);
// Builds bytes from hex digits (spaces allowed); returns their number, or -1 for bad text.
int KpipeParseHex(const char* text, u8* out, u32 cap);

// Prints a reply of the command (or only its status when command is null), one field a line.
void KpipePrintReply(const ProtoCommandInfo* command, const u8* bytes, u32 size);
// Prints one event message as one line.
void KpipePrintEvent(const u8* bytes, u32 size);
// Prints bytes as "bytes <hex>".
void KpipePrintHex(const u8* bytes, u32 size);
// Prints every command with its request and reply fields, and every event.
void KpipePrintTable();

// Opens \\.\pipe\<server> (or its events pipe) in message mode; prints the failure and returns
// INVALID_HANDLE_VALUE when it cannot. *out_error gets the error.
HANDLE KpipeOpen(const char* server, bool events, const KpipeOptions* options, DWORD* out_error);
constexpr int kKpipeReadFailed = -1;
constexpr int kKpipeReadTimedOut = -2;
// Reads one message into buffer (cap bytes). Returns its size, or after printing the failure
// kKpipeReadFailed or kKpipeReadTimedOut.
int KpipeReadMessage(HANDLE pipe, u8* buffer, u32 cap, u32 timeout_ms);
// Writes one message; false after printing the failure.
bool KpipeWriteMessage(HANDLE pipe, const u8* bytes, u32 size);
