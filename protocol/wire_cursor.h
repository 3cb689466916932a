#pragma once
// The bounded reader and writer of control-protocol messages. Every access checks that it stays inside
// the message; one that does not fit sets the error, changes nothing, and every later access fails.
#include "foundation/types.h"

// The largest request, reply or event message.
constexpr u32 kProtoMessageMax = 8192;
// Bytes behind a request buffer, so that a string ending a full message can be terminated in place.
constexpr u32 kProtoRequestSpare = 4;

struct WireCursor {
    u8* base;
    u8* cursor;
    u32 size;  // bytes in the message (reading) or room for it (writing)
    u8 error;  // sticky: set by the first access that did not fit
};

// A string field of a request, used in place: its bytes and their length (not terminated on the wire).
struct WireString {
    char* bytes;
    u16 length;
};

// Returns a cursor at the start of size bytes of base.
WireCursor WireCursorOver(u8* base, u32 size);
// Returns the bytes read or written so far.
inline u32 WireCursorUsed(const WireCursor* c) { return static_cast<u32>(c->cursor - c->base); }
// Returns the bytes left before the end of the message.
inline u32 WireCursorLeft(const WireCursor* c) { return c->size - WireCursorUsed(c); }

// Each returns false (with the error set) when the field does not fit or the error was already set;
// the output and the cursor are then unchanged.
bool WireReadU8(WireCursor* c, u8* out);
bool WireReadU16(WireCursor* c, u16* out);
bool WireReadU32(WireCursor* c, u32* out);
bool WireReadI32(WireCursor* c, i32* out);
bool WireReadU64(WireCursor* c, u64* out);
// A u16 length and that many bytes; the cursor moves only when both fit.
bool WireReadString(WireCursor* c, WireString* out);

bool WireWriteU8(WireCursor* c, u8 value);
bool WireWriteU16(WireCursor* c, u16 value);
bool WireWriteU32(WireCursor* c, u32 value);
bool WireWriteI32(WireCursor* c, i32 value);
bool WireWriteU64(WireCursor* c, u64 value);
bool WireWriteBytes(WireCursor* c, const void* bytes, u32 count);
// A string field of length bytes. A text of 64 KiB or more has no u16 length: that is an error, never a
// wrapped length. Returns false when it does not fit.
bool WireWriteText(WireCursor* c, const char* bytes, u64 length);
// A string field of a NUL-terminated text; null is written as the empty string.
bool ProtoWriteString(WireCursor* c, const char* text);
