// Requests from text: each field of the command table parsed by its type.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/text_helpers.h"
#include "kpipe.h"

// Turns pairs of hex digits into bytes, skipping any spaces and colons between them, and returns
// the byte count. It returns -1 for any character that is not a hex digit, for more than cap
// bytes, or for an odd number of digits. For example, "0a:FF" gives 0x0A 0xFF and returns 2, "abc"
// returns -1, and empty text returns 0.
int KpipeParseHex(const char* text, u8* out, u32 cap) {
    u32 count = 0;
    // Holds the value of the first digit of a pair while waiting for its second; -1 when no digit
    // is pending.
    int high = -1;
    for (const char* p = text; *p; p++) {
        if (*p == ' ' || *p == ':') continue;
        bool digit = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F');
        if (!digit) return -1;
        if (high < 0) {
            high = hex_digit_value(*p);
            continue;
        }
        // Checked before each store, so with cap 0 the first complete pair already fails.
        if (count == cap) return -1;
        out[count++] = static_cast<u8>(high << 4 | hex_digit_value(*p));
        high = -1;
    }
    // A digit still pending at the end means the count of digits was odd.
    return high < 0 ? static_cast<int>(count) : -1;
}

// A number in decimal or 0x-prefixed hex, "true" or "false"; false for other text or one out of range.
static bool ParseNumber(const char* text, ProtoFieldType type, u64* out) {
    // Only bool fields take the words; a bool field given other text falls through to the unsigned
    // path, where it may be a number up to 0xFF.
    if (type == kFieldBool && (strcmp(text, "true") == 0 || strcmp(text, "false") == 0)) {
        *out = text[0] == 't';
        return true;
    }
    char* end;
    // Cleared first so that an ERANGE left by strtoll or strtoull can be told apart from a stale
    // value.
    errno = 0;
    if (type == kFieldI32) {
        // Base 0 takes decimal, 0x-prefixed hex, and a leading 0 as octal.
        long long value = strtoll(text, &end, 0);
        // A nonzero *end means trailing text, and !*text rejects the empty string. For example,
        // "-5" passes and is stored as 0xFFFFFFFB, its 32-bit pattern zero-extended into the u64.
        if (*end || !*text || errno || value < INT32_MIN || value > INT32_MAX) return false;
        *out = static_cast<u32>(static_cast<i32>(value));
        return true;
    }
    // Rejected here because strtoull accepts a minus sign and wraps "-1" to the largest value.
    if (text[0] == '-') return false;
    unsigned long long value = strtoull(text, &end, 0);
    if (*end || !*text || errno) return false;
    // Any type other than u64, u32 and u16 (that is, u8 and bool) is limited to 0xFF.
    u64 highest = type == kFieldU64 ? ~0ull : type == kFieldU32 ? 0xFFFFFFFFull : type == kFieldU16 ? 0xFFFF : 0xFF;
    if (value > highest) return false;
    *out = value;
    return true;
}

// Writes the command id as a u16, then the fields given, matched to the command table by position.
// It returns the bytes written, or 0 after printing why.
u32 KpipeEncodeRequest(const ProtoCommandInfo* command, int argc, char** argv, u8* out, u32 cap) {
    u32 required = 0;
    for (u32 i = 0; i < command->request_count; i++) {
        if (!(command->request[i].flags & kFieldOptional)) required++;
    }
    // argc must lie between the count of non-optional fields and request_count. For example, three
    // fields with one optional accept 2 or 3 arguments, and any later fields left out are simply
    // not written.
    if (static_cast<u32>(argc) < required || static_cast<u32>(argc) > command->request_count) {
        printf("error usage %s takes %u fields, %d given\n", command->name, command->request_count, argc);
        return 0;
    }
    WireCursor c = WireCursorOver(out, cap);
    WireWriteU16(&c, command->id);
    // A static 64 KiB scratch area for decoded hex strings, reused on every call.
    static u8 bytes[0x10000];
    for (int i = 0; i < argc; i++) {
        const ProtoFieldSpec* field = &command->request[i];
        u64 value = 0;
        if (field->type == kFieldString) {
            // "hex:..." gives the string's bytes in hex, for texts a command line cannot carry.
            if (strncmp(argv[i], "hex:", 4) == 0) {
                int length = KpipeParseHex(argv[i] + 4, bytes, sizeof(bytes));
                if (length < 0) {
                    printf("error usage bad hex for %s\n", field->name);
                    return 0;
                }
                WireWriteText(&c, reinterpret_cast<const char*>(bytes), static_cast<u64>(length));
            } else {
                WireWriteText(&c, argv[i], strlen(argv[i]));
            }
        } else if (!ParseNumber(argv[i], field->type, &value)) {
            printf("error usage bad value '%s' for %s\n", argv[i], field->name);
            return 0;
        } else if (field->type == kFieldU64) {
            WireWriteU64(&c, value);
        } else if (field->type == kFieldU32 || field->type == kFieldI32) {
            WireWriteU32(&c, static_cast<u32>(value));
        } else if (field->type == kFieldU16) {
            WireWriteU16(&c, static_cast<u16>(value));
        } else {
            // Reached by u8 and bool fields.
            WireWriteU8(&c, static_cast<u8>(value));
        }
    }
    // Checked once after all the writes; an error on the cursor is reported as a request longer
    // than cap.
    if (c.error) {
        printf("error usage request longer than %u bytes\n", cap);
        return 0;
    }
    return WireCursorUsed(&c);
}
