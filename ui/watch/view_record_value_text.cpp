// Values and type texts of the special records that the value views write: values not in memory,
// enumerators, vector registers, and the views that show more than one line.
#include <string.h>

#include "expr/value_record.h"
#include "ui/watch/value_text.h"

namespace {

// The two type codes FormatScalarValue keeps out of the extra hex flag.
bool IsFloatType(u32 type) { return type == 0x40 || type == 0x41; }

// The value bytes after a u16 basic type and a u16 size, zero-padded to what the formatter reads.
void ReadValueBytes(ValueRecordReader* reader, u32* type, u8 out[16]) {
    *type = ValueRecordReadU16(reader);
    u16 size = ValueRecordReadU16(reader);
    // Zeroing first means a value shorter than 16 bytes reads as zeros past its size, e.g. size 4
    // leaves bytes 4 to 15 zero.
    memset(out, 0, 16);
    // At most 16 bytes are taken into out.
    u64 n = size < 16 ? size : 16;
    const u8* bytes = ValueRecordReadBytes(reader, n);
    // Missing bytes leave the value all zero.
    if (bytes) memcpy(out, bytes, n);
}

void AppendUnreadable(TextBuilder* builder) {
    TextBuilderAppendWhole(builder, kUnreadableValueText, sizeof(kUnreadableValueText) - 1);
}

void AppendBasicValue(TextBuilder* builder, u32 type, const u8* bytes, u32 flags) {
    char text[192];
    u32 n = 0;
    // n receives the count of characters placed in text, which is what gets appended.
    FormatBasicTypeValue(text, sizeof(text), type, bytes, flags, &n);
    TextBuilderAppendBytes(builder, text, n);
}

// The code a value stands for when it is shown with its system message, by its type's width and
// signedness; false for types that hold no code.
bool SystemMessageCodeOf(u32 type, const u8* bytes, u32* code) {
    u32 word;
    // Always reads 4 bytes; the shown callers pass the zero-padded 16-byte buffer from
    // ReadValueBytes.
    memcpy(&word, bytes, 4);
    switch (type) {
    case 0x08: case 0x12: case 0x13: case 0x22: case 0x23: case 0x74: case 0x75: case 0x76: case 0x77:
        *code = word;
        return true;
    // Sign-extends the first byte, e.g. 0xFF gives 0xFFFFFFFF.
    case 0x10: case 0x68: case 0x70: *code = static_cast<u32>(static_cast<i32>(static_cast<i8>(bytes[0]))); return true;
    // Sign-extends the low 16 bits, e.g. 0x8000 gives 0xFFFF8000.
    case 0x11: case 0x72: *code = static_cast<u32>(static_cast<i32>(static_cast<i16>(word))); return true;
    // Zero-extends the first byte.
    case 0x20: case 0x69: *code = bytes[0]; return true;
    // Zero-extends the low 16 bits.
    case 0x21: case 0x71: case 0x73: *code = static_cast<u16>(word); return true;
    default: return false;
    }
}

}  // namespace

void FormatScalarValue(const ValueTextCaches* caches, ValueRecordReader* reader, u32 flags, u32 extra_hex_flag,
                       TextBuilder* builder, TextSpan* out_type) {
    *out_type = ValueRecordReadTextReference(reader);
    u32 type = 0;
    u8 bytes[16];
    ReadValueBytes(reader, &type, bytes);
    // The value is read before this test so that the reader has moved past it either way.
    if (flags & kVrecFlagUnreadable) return AppendUnreadable(builder);
    // Float types never take the extra hex flag.
    u32 value_flags = flags | (IsFloatType(type) ? 0 : extra_hex_flag);
    AppendBasicValue(builder, type, bytes, value_flags);
    u32 code = 0;
    // The message text needs kFormatHresult in either flag set, a type that yields a code, and
    // caches.
    if (((flags | extra_hex_flag) & kFormatHresult) && SystemMessageCodeOf(type, bytes, &code) && caches)
        AppendSystemMessageText(caches->messages, caches->intern, builder, code);
}

bool FormatSpecialValue(const ValueTextCaches* caches, ValueRecordReader* reader, u32 kind, u32 flags,
                        u32 extra_hex_flag, TextBuilder* builder, TextSpan* out_type) {
    *out_type = TextSpan{"", 0};
    bool unreadable = (flags & kVrecFlagUnreadable) != 0;
    switch (kind) {
    case kSpecialScalar:
        FormatScalarValue(caches, reader, flags, extra_hex_flag, builder, out_type);
        return true;
    case kSpecialEnumerator: {
        *out_type = ValueRecordReadTextReference(reader);
        TextSpan name = ValueRecordReadTextReference(reader);
        u32 type = 0;
        u8 bytes[16];
        ReadValueBytes(reader, &type, bytes);
        // Both text references and the value are read before the check, as in FormatScalarValue.
        if (unreadable) {
            AppendUnreadable(builder);
            return true;
        }
        TextBuilderAppendBytes(builder, name.text, name.length);
        TextBuilderAppend(builder, " (");
        // Unlike FormatScalarValue, the extra hex flag applies here whatever the underlying type.
        AppendBasicValue(builder, type, bytes, flags | extra_hex_flag);
        TextBuilderAppendChar(builder, ')');
        return true;
    }
    case kSpecialVector128: FormatVector128(reader, flags, builder, out_type); return true;
    case kSpecialVector256: FormatVector256(reader, flags, builder, out_type); return true;
    case kSpecialVector512: FormatVector512(reader, flags, builder, out_type); return true;
    case kSpecialMemoryDump:
        *out_type = TextSpan{"memory watch", 12};
        if (unreadable) AppendUnreadable(builder);
        return true;
    case kSpecialString: *out_type = TextSpan{"string view", 11}; return true;
    case kSpecialDisassembly: *out_type = TextSpan{"disassembly", 11}; return true;
    case kSpecialMatrix: *out_type = TextSpan{"matrix", 6}; return true;
    case kSpecialColumns: *out_type = TextSpan{"{ }", 3}; return true;
    default: return false;
    }
}
