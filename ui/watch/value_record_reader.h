#pragma once
// Reads a value-record stream: little-endian integers and u16-length texts. A read that would pass
// the end yields 0 (or an empty text) and leaves the cursor where it is.
#include "ui/common/text_builder.h"

struct ValueRecordReader {
    const u8* begin;
    const u8* end;
    const u8* cursor;
};

// The fixed part of every record.
struct ValueRecordHeader {
    u64 end;  // offset from the reader's begin of the byte after the record and its children
    u16 kind;
    u32 node_id;
    u64 address;
    u32 flags;
    u64 size;
};

inline ValueRecordReader ValueRecordReaderOn(const void* data, u64 size) {
    const u8* p = static_cast<const u8*>(data);
    return ValueRecordReader{p, p + size, p};
}
inline u64 ValueRecordRemaining(const ValueRecordReader* reader) {
    return static_cast<u64>(reader->end - reader->cursor);
}
inline u64 ValueRecordOffset(const ValueRecordReader* reader) {
    return static_cast<u64>(reader->cursor - reader->begin);
}

u8 ValueRecordReadU8(ValueRecordReader* reader);
u16 ValueRecordReadU16(ValueRecordReader* reader);
u32 ValueRecordReadU32(ValueRecordReader* reader);
u64 ValueRecordReadU64(ValueRecordReader* reader);
// n bytes, or null (nothing consumed) when fewer remain.
const u8* ValueRecordReadBytes(ValueRecordReader* reader, u64 n);
// A u16 length that counts the NUL, then the text; an empty text when it does not fit. The span
// stops before the stored NUL.
TextSpan ValueRecordReadText(ValueRecordReader* reader);
// A {const char*, u64} reference written by this process's own writers.
TextSpan ValueRecordReadTextReference(ValueRecordReader* reader);
// The 34-byte header; false (nothing consumed) when it does not fit.
bool ValueRecordReadHeader(ValueRecordReader* reader, ValueRecordHeader* out);
// Moves the cursor to an offset from begin, clamped to the end.
void ValueRecordSeek(ValueRecordReader* reader, u64 offset);
