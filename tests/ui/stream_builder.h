/*
 * Builds value-record byte streams by hand through the VrecWriter the serializer itself uses. The
 * builder owns a 1 MiB buffer, and its writer is set up on that buffer at construction. Each
 * helper opens a record with Begin (kind, id, address, flags and size, then the type's text when
 * one is given), writes that kind's payload, and closes it with End. size() and data() then hand
 * the bytes written so far to the code under test.
 */
#pragma once
// Builds value-record streams by hand for the walk's tests, with the serializer's own writer.
#include <string.h>

#include <vector>

#include "expr/value_record.h"

struct StreamBuilder {
    // The buffer is sized once and never grown; the writer keeps a pointer into it, so resizing
    // the vector would leave that pointer dangling.
    std::vector<u8> bytes = std::vector<u8>(1 << 20);
    VrecWriter w;
    StreamBuilder() { vrec_writer_init(&w, bytes.data(), bytes.size(), nullptr, nullptr, nullptr, 0); }
    u64 size() const { return vrec_written(&w); }
    const u8* data() const { return bytes.data(); }

    VrecRecord Begin(u16 kind, u32 id, u64 address, u32 flags, u64 size, const char* type) {
        VrecRecord r = vrec_begin_record(&w, kind, id, address, flags, size);
        if (type) vrec_put_text(&w, type);
        return r;
    }
    void End(VrecRecord r) { vrec_end_record(&w, r); }
    void EmptyPreview() { vrec_put_u64(&w, 0); }
    void Preview(const std::vector<u8>& tokens) {
        vrec_put_u64(&w, tokens.size());
        vrec_put_bytes(&w, tokens.data(), tokens.size());
    }
    // A basic value of up to 8 bytes.
    void Basic(u16 kind, u32 id, u64 address, u32 flags, u64 size, const char* type, u64 value) {
        VrecRecord r = Begin(kind, id, address, flags, size, type);
        // Writes the first `size` bytes of value as they lie in memory; on little-endian x86 a
        // size of 2 with value 0x1234 writes 34 12.
        vrec_put_bytes(&w, &value, size);
        End(r);
    }
    void Enum(u32 id, u64 address, u32 flags, const char* type, u8 is_signed, u64 value, u64 size, const char* name) {
        VrecRecord r = Begin(kVrecEnum, id, address, flags, size, type);
        vrec_put_u8(&w, is_signed);
        vrec_put_u64(&w, value);
        vrec_put_u64(&w, size);
        if (name) vrec_put_text(&w, name);
        else vrec_put_u16(&w, 0);
        End(r);
    }
    void Bitfield(u32 id, u64 address, u32 flags, const char* type, u8 is_signed, u16 size, u8 bits, u8 first, u64 value) {
        VrecRecord r = Begin(kVrecBitfield, id, address, flags, size, type);
        vrec_put_u8(&w, is_signed);
        vrec_put_u16(&w, size);
        vrec_put_u8(&w, bits);
        vrec_put_u8(&w, first);
        vrec_put_u64(&w, value);
        End(r);
    }
    void Function(u32 id, u64 address, u32 flags, u64 value) {
        // Function pointers always carry size 8 and the fixed type text "int (*)(int)".
        VrecRecord r = Begin(kVrecFunctionPointer, id, address, flags, 8, "int (*)(int)");
        vrec_put_u64(&w, value);
        End(r);
    }
    void Error(const char* text) {
        // An error record has zero id, address, flags and size and no type text; only the message
        // follows.
        VrecRecord r = vrec_begin_record(&w, kVrecErrorText, 0, 0, 0, 0);
        vrec_put_text(&w, text);
        End(r);
    }
};
