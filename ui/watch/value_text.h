#pragma once
// The one-line texts of values: CodeView basic types by format flags (with the limits of each type
// named), characters with their escapes, bit-fields, SIMD lanes, previews, the special records of the
// value views, and the system's message texts for error codes. Everything writes into caller-owned
// buffers; UI thread.
#include "expr/expr_watch.h"
#include "session/model/value_text_cache.h"
#include "ui/common/text_builder.h"
#include "ui/watch/value_record_reader.h"

// The flags that name an integer format explicitly; without one, a hexadecimal window adds kFormatHex.
constexpr u32 kFormatExplicitIntegerMask = kFormatHex | kFormatHexUpper | kFormatBinary | kFormatDecimal;
// The text of every value that could not be read.
constexpr char kUnreadableValueText[] = "??? (unable to read process memory)";

// SIMD lane kinds of vector records.
enum VectorLaneKind : u32 {
    kLaneHalves64 = 0,
    kLaneFloat = 1,
    kLaneDouble = 2,
    kLaneSigned8 = 3,
    kLaneSigned16 = 4,
    kLaneSigned32 = 5,
    kLaneSigned64 = 6,
    kLaneUnsigned8 = 7,
    kLaneUnsigned16 = 8,
    kLaneUnsigned32 = 9,
    kLaneUnsigned64 = 10,
};

// The special record kinds the value views write (beside the serializer's kinds).
enum SpecialRecordKind : u16 {
    kSpecialScalar = 0x2000,
    kSpecialEnumerator = 0x2001,
    kSpecialVector128 = 0x2002,
    kSpecialVector256 = 0x2003,
    kSpecialVector512 = 0x2004,
    kSpecialMemoryDump = 0x2005,
    kSpecialString = 0x2006,
    kSpecialDisassembly = 0x2007,
    kSpecialMatrix = 0x2008,
    kSpecialColumns = 0x2009,
};

// The caches the texts draw on, both in AppState.
struct ValueTextCaches {
    SystemMessageCache* messages;
    InternTable* intern;
};

// Size in bytes of a basic type for value edits and special records; 0 for every other index.
u64 BasicTypeSize(u32 basic_type);
// The text of a value of a basic type (not NUL-terminated) and the value's size in bytes; 0 and an
// empty text for a type it does not format. bytes must hold the type's size.
u64 FormatBasicTypeValue(char* buffer, u64 capacity, u32 basic_type, const void* bytes, u32 flags,
                         u32* out_text_length);
// A char or wide char with its number and escape; NUL-terminated when there is room; returns the length.
i32 FormatCharValue(char* buffer, u64 capacity, u32 flags, i8 c);
i32 FormatWCharValue(char* buffer, u64 capacity, u32 flags, u16 c);
// "0b", eight digits per byte with the most significant byte first, "'" between bytes; returns the
// length (no NUL). A full text takes 2 + 9 x count bytes; a smaller buffer keeps what fits.
i32 FormatBinaryBytes(char* buffer, u64 capacity, const u8* bytes, u32 count);
// The value of a bit-field (already extracted, sign-extended when signed) by the flags;
// NUL-terminated.
void FormatIntegerByFlags(char* buffer, u64 capacity, u64 value, u8 is_signed, u32 size, u8 bit_width, u32 flags);
// The one-line preview of a preview block's tokens, NUL-terminated (the NUL counts in the builder's
// length); nothing at all for an empty block.
void DecodePreviewTokens(TextBuilder* builder, const u8* tokens, u64 length, u32 flags, u8 window_hexadecimal);

// Sixteen bytes as lanes, the highest lane first.
void FormatVectorLanes(TextBuilder* builder, const u8 bytes[16], u32 lane_kind, u32 flags);
// What stands between two 128-bit parts of a wider vector.
void AppendLaneSeparator(TextBuilder* builder, u32 lane_kind);
// A vector record's payload (u16-length type text, u32 lane kind, 16, 32 or 64 bytes) as text, the
// highest 128-bit part first; the type text goes to out_type.
void FormatVector128(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type);
void FormatVector256(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type);
void FormatVector512(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type);

// Formats a special record's value (the reader after its header) and gives its type text; false and
// an empty type text for every kind but 0x2000 to 0x2009.
bool FormatSpecialValue(const ValueTextCaches* caches, ValueRecordReader* reader, u32 kind, u32 flags,
                        u32 extra_hex_flag, TextBuilder* builder, TextSpan* out_type);
// The value of a 0x2000 record (a value not in memory).
void FormatScalarValue(const ValueTextCaches* caches, ValueRecordReader* reader, u32 flags, u32 extra_hex_flag,
                       TextBuilder* builder, TextSpan* out_type);

// Appends ": " and the system's message for the code (final line break and period dropped), when the
// system has one and it fits whole. Each code is asked of the system once per run.
void AppendSystemMessageText(SystemMessageCache* cache, InternTable* table, TextBuilder* builder, u32 code);
// Where AppendSystemMessageText asks for a code's message: the system's message table unless a test
// installs its own. Returns the UTF-16 length written, 0 when there is none.
typedef u32 (*SystemMessageSource)(u32 code, wchar_t* out, u32 capacity);
void SetSystemMessageSource(SystemMessageSource source);

// The one shared copy of the bytes (not NUL-terminated); {null, 0} when the arena refuses.
void InternString(TextSpan* out, InternTable* table, const char* text, u64 length);
