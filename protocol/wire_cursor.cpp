/*
 * Every read and write goes through WireFits, which latches error on the first miss. A failed step
 * therefore leaves the cursor and output untouched, and every later step fails too. Numbers are
 * copied in host order. Strings are read in place, and written as a u16 length followed by their
 * bytes.
 */
#include "protocol/wire_cursor.h"

#include <string.h>

WireCursor WireCursorOver(u8* base, u32 size) {
    WireCursor c;
    c.base = base;
    c.cursor = base;
    c.size = size;
    c.error = 0;
    return c;
}

// Checks that count more bytes fit; a failure sets the sticky error.
static bool WireFits(WireCursor* c, u64 count) {
    // count is u64, so 2 + length from WireWriteText cannot wrap before the compare; with 3 bytes
    // left, a 4-byte read fails and sets error.
    if (c->error || count > WireCursorLeft(c)) {
        c->error = 1;
        return false;
    }
    return true;
}

static bool WireRead(WireCursor* c, void* out, u32 count) {
    if (!WireFits(c, count)) return false;
    memcpy(out, c->cursor, count);
    c->cursor += count;
    return true;
}

// The wire is little-endian, as is every machine this runs on: plain copies keep the byte order.
bool WireReadU8(WireCursor* c, u8* out) { return WireRead(c, out, 1); }
bool WireReadU16(WireCursor* c, u16* out) { return WireRead(c, out, 2); }
bool WireReadU32(WireCursor* c, u32* out) { return WireRead(c, out, 4); }
bool WireReadI32(WireCursor* c, i32* out) { return WireRead(c, out, 4); }
bool WireReadU64(WireCursor* c, u64* out) { return WireRead(c, out, 8); }

bool WireReadString(WireCursor* c, WireString* out) {
    u16 length;
    // The length is peeked without moving, so a string whose body does not fit leaves the cursor
    // at its length prefix.
    if (!WireFits(c, 2)) return false;
    memcpy(&length, c->cursor, 2);
    // 2u + length is at most 65537 in u32, so it cannot wrap.
    if (!WireFits(c, 2u + length)) return false;
    out->bytes = reinterpret_cast<char*>(c->cursor + 2);
    out->length = length;
    c->cursor += 2u + length;
    return true;
}

bool WireWriteBytes(WireCursor* c, const void* bytes, u32 count) {
    if (!WireFits(c, count)) return false;
    // Skipping memcpy for zero bytes lets an empty field pass a null pointer.
    if (count) memcpy(c->cursor, bytes, count);
    c->cursor += count;
    return true;
}

bool WireWriteU8(WireCursor* c, u8 value) { return WireWriteBytes(c, &value, 1); }
bool WireWriteU16(WireCursor* c, u16 value) { return WireWriteBytes(c, &value, 2); }
bool WireWriteU32(WireCursor* c, u32 value) { return WireWriteBytes(c, &value, 4); }
bool WireWriteI32(WireCursor* c, i32 value) { return WireWriteBytes(c, &value, 4); }
bool WireWriteU64(WireCursor* c, u64 value) { return WireWriteBytes(c, &value, 8); }

bool WireWriteText(WireCursor* c, const char* bytes, u64 length) {
    // The whole field is checked before any byte goes out, so the length and the bytes are written
    // together or not at all; a length of 70000 writes nothing.
    if (length > 0xFFFF || !WireFits(c, 2 + length)) {
        c->error = 1;
        return false;
    }
    u16 length16 = static_cast<u16>(length);
    WireWriteBytes(c, &length16, 2);
    return WireWriteBytes(c, bytes, length16);
}

bool ProtoWriteString(WireCursor* c, const char* text) {
    if (!text) return WireWriteText(c, "", 0);
    return WireWriteText(c, text, strlen(text));
}
