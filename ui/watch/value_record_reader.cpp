/*
 * Reads little-endian integers, byte runs and texts from a bounded byte range by moving a cursor
 * between begin and end. Each read checks the remaining bytes first. A short integer read yields 0
 * and a short byte read yields null, and neither moves the cursor, so a truncated record reads as
 * zeros instead of running past its end. Texts come either as a u16 length followed by bytes or as
 * a pointer and length pair. A header is a fixed 34-byte run of fields read in order: 8+2+4+8+4+8.
 */
#include "ui/watch/value_record_reader.h"

#include <string.h>

namespace {

u64 ReadLittleEndian(ValueRecordReader* reader, u32 bytes) {
    if (ValueRecordRemaining(reader) < bytes) return 0;
    u64 value = 0;
    for (u32 i = 0; i < bytes; i++) value |= static_cast<u64>(reader->cursor[i]) << (8 * i);
    reader->cursor += bytes;
    return value;
}

}  // namespace

u8 ValueRecordReadU8(ValueRecordReader* reader) { return static_cast<u8>(ReadLittleEndian(reader, 1)); }
u16 ValueRecordReadU16(ValueRecordReader* reader) { return static_cast<u16>(ReadLittleEndian(reader, 2)); }
u32 ValueRecordReadU32(ValueRecordReader* reader) { return static_cast<u32>(ReadLittleEndian(reader, 4)); }
u64 ValueRecordReadU64(ValueRecordReader* reader) { return ReadLittleEndian(reader, 8); }

const u8* ValueRecordReadBytes(ValueRecordReader* reader, u64 n) {
    if (ValueRecordRemaining(reader) < n) return nullptr;
    const u8* at = reader->cursor;
    reader->cursor += n;
    return at;
}

TextSpan ValueRecordReadText(ValueRecordReader* reader) {
    const u8* start = reader->cursor;
    u16 length = ValueRecordReadU16(reader);
    // Fewer than two bytes left: the cursor does not move and the text is empty.
    if (reader->cursor == start) return TextSpan{"", 0};
    const u8* bytes = ValueRecordReadBytes(reader, length);
    if (!bytes) {
        // The cursor rewinds past the length prefix too, so DecodePreviewTokens detects a failed
        // read by a cursor that has not moved.
        reader->cursor = start;
        return TextSpan{"", 0};
    }
    if (length == 0) return TextSpan{"", 0};
    // The stored length counts the NUL; a text without one keeps all its bytes.
    u64 n = bytes[length - 1] == 0 ? length - 1u : length;
    const void* nul = memchr(bytes, 0, n);
    if (nul) n = static_cast<u64>(static_cast<const u8*>(nul) - bytes);
    return TextSpan{reinterpret_cast<const char*>(bytes), n};
}

TextSpan ValueRecordReadTextReference(ValueRecordReader* reader) {
    if (ValueRecordRemaining(reader) < 16) return TextSpan{"", 0};
    u64 pointer = ValueRecordReadU64(reader);
    u64 length = ValueRecordReadU64(reader);
    // A zero pointer gives an empty text; otherwise the length is used as it was read.
    if (!pointer) return TextSpan{"", 0};
    return TextSpan{reinterpret_cast<const char*>(static_cast<uintptr_t>(pointer)), length};
}

bool ValueRecordReadHeader(ValueRecordReader* reader, ValueRecordHeader* out) {
    if (ValueRecordRemaining(reader) < 34) return false;
    out->end = ValueRecordReadU64(reader);
    out->kind = ValueRecordReadU16(reader);
    out->node_id = ValueRecordReadU32(reader);
    out->address = ValueRecordReadU64(reader);
    out->flags = ValueRecordReadU32(reader);
    out->size = ValueRecordReadU64(reader);
    return true;
}

void ValueRecordSeek(ValueRecordReader* reader, u64 offset) {
    u64 size = static_cast<u64>(reader->end - reader->begin);
    // Offsets past the end clamp to end, so a seek never puts the cursor outside the range.
    reader->cursor = reader->begin + (offset < size ? offset : size);
}
