// The one-line preview of aggregates and pointers, decoded from the serializer's preview tokens.
#include <string.h>

#include "expr/value_record.h"
#include "ui/watch/value_text.h"

namespace {

// A preview stops at the first token after its text has grown past this many bytes.
constexpr u64 kPreviewTextLimit = 1024;

// Only these two codes are kept out of the window's hexadecimal default in DecodePreviewTokens.
bool IsFloatType(u32 type) { return type == 0x40 || type == 0x41; }

}  // namespace

// Nothing is appended, not even a NUL, when length is 0 or the builder is already full. Otherwise
// builder->length ends one past the NUL, so the NUL counts in the length.
void DecodePreviewTokens(TextBuilder* builder, const u8* tokens, u64 length, u32 flags, u8 window_hexadecimal) {
    if (length == 0 || builder->length >= builder->capacity) return;
    // One byte stays free for the closing NUL.
    TextBuilder out = *builder;
    out.capacity = builder->capacity - 1;
    ValueRecordReader reader = ValueRecordReaderOn(tokens, length);
    // The limit is checked before each token, so the text can pass 1024 bytes by as much as the
    // last token added.
    while (ValueRecordRemaining(&reader) > 0 && out.length <= kPreviewTextLimit) {
        u8 token = ValueRecordReadU8(&reader);
        if (token == kPreviewEnd) break;
        switch (token) {
        case kPreviewMemberSeparator: TextBuilderAppendChar(&out, ' '); break;
        case kPreviewOpenParen: TextBuilderAppendChar(&out, '('); break;
        case kPreviewCloseParen: TextBuilderAppendChar(&out, ')'); break;
        case kPreviewOpenBrace: TextBuilderAppendChar(&out, '{'); break;
        case kPreviewCloseBrace: TextBuilderAppendChar(&out, '}'); break;
        case kPreviewElementSeparator: TextBuilderAppendChar(&out, ','); break;
        case kPreviewMore: TextBuilderAppend(&out, "..."); break;
        case kPreviewUnreadable: TextBuilderAppend(&out, "???"); break;
        case kPreviewMember:
        case kPreviewString:
        case kPreviewEnumerator: {
            const u8* start = reader.cursor;
            TextSpan text = ValueRecordReadText(&reader);
            // Neither a length prefix nor its bytes could be read, so the remaining tokens are
            // dropped.
            if (reader.cursor == start) {
                reader.cursor = reader.end;
                break;
            }
            // A length-prefixed text goes in whole or not at all.
            char piece[1100];
            TextBuilder whole = TextBuilderOn(piece, sizeof(piece));
            if (token == kPreviewString) TextBuilderAppendChar(&whole, '"');
            TextBuilderAppendBytes(&whole, text.text, text.length);
            if (token == kPreviewString) TextBuilderAppendChar(&whole, '"');
            // A member name is followed by '=', and then its value's own tokens.
            if (token == kPreviewMember) TextBuilderAppendChar(&whole, '=');
            if (whole.length < whole.capacity) TextBuilderAppendWhole(&out, piece, whole.length);
            break;
        }
        case kPreviewPointer: {
            if (ValueRecordRemaining(&reader) < 8) break;
            u64 value = ValueRecordReadU64(&reader);
            char text[24];
            // Sixteen upper-case digits with no 0x prefix, unlike FormatPointer.
            i32 n = FormatBounded(text, sizeof(text), "%016llX", static_cast<unsigned long long>(value));
            TextBuilderAppendWhole(&out, text, static_cast<u64>(n));
            break;
        }
        case kPreviewBasic: {
            u16 type = ValueRecordReadU16(&reader);
            u8 size = ValueRecordReadU8(&reader);
            // A size longer than the bytes left gives null, and the remaining tokens are dropped.
            const u8* bytes = ValueRecordReadBytes(&reader, size);
            if (!bytes) {
                reader.cursor = reader.end;
                break;
            }
            // The formatter reads the type's whole size: a shorter token is padded with zeros.
            u8 value[16] = {};
            // A token larger than 16 bytes is cut to its first 16.
            memcpy(value, bytes, size < sizeof(value) ? size : sizeof(value));
            u32 value_flags = flags;
            // The window's hexadecimal default applies only when no explicit integer format is
            // set, and never to the two float codes, which would otherwise show %a text.
            if (window_hexadecimal && !IsFloatType(type) && !(flags & kFormatExplicitIntegerMask)) value_flags |= kFormatHex;
            char text[192];
            u32 n = 0;
            FormatBasicTypeValue(text, sizeof(text), type, value, value_flags, &n);
            TextBuilderAppendBytes(&out, text, n);
            break;
        }
        default: break;
        }
    }
    builder->length = out.length;
    builder->buffer[builder->length] = 0;
    builder->length += 1;
}
