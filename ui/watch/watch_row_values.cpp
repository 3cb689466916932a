// The value of a watch row, read from its record's payload: the one-line value text, the type text, the
// colour, and what an inline edit starts from, for every record kind the serializer and the value views write.
#include <stdio.h>
#include <string.h>

#include "foundation/utf8.h"
#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_rows_internal.h"

namespace {

// Shared output buffer for every row's value text. Each call to WatchRowReadValue starts a fresh
// builder on it, so a row's value span stays valid only until the next row is read.
char g_WatchValueText[kWatchValueTextSize];
// A 16-bit string's text converted for its copy.
char g_WatchWideText[kWatchValueTextSize];

// The two kinds for which WatchRowReadValue formats with the record's own flags rather than
// int_flags, so the window's hexadecimal default does not reach them.
bool IsFloatType(u32 type) { return type == 0x40 || type == 0x41; }

// The span views the builder's buffer directly; it is not a separate copy of the text.
TextSpan Finish(TextBuilder* b) { return TextSpan{b->buffer, b->length}; }

// A value that is not current wins over one that changed. With neither flag set, the value uses
// the normal text colour.
u8 ColourOf(u32 flags) {
    if (flags & kVrecFlagNotCurrent) return kValueColourDisabled;
    if (flags & kVrecFlagChanged) return kValueColourChanged;
    return kValueColourText;
}

// A preview block is a u64 byte count followed by that many token bytes. The outputs are cleared
// first, so a record without previews, or a short read, leaves length 0. Callers test length, not
// tokens.
void SkipPreview(ValueRecordReader* reader, bool has_previews, const u8** tokens, u64* length) {
    *tokens = nullptr;
    *length = 0;
    if (!has_previews) return;
    u64 n = ValueRecordReadU64(reader);
    const u8* at = ValueRecordReadBytes(reader, n);
    if (at) {
        *tokens = at;
        *length = n;
    }
}

// The text of a string or disassembly record's payload, as the views show it.
TextSpan SpecialTextOf(ValueRecordReader payload, u16 kind, u32 flags, char* scratch, u64 scratch_size) {
    i32 count = static_cast<i32>(ValueRecordReadU32(&payload));
    if (count < 0) return TextSpan{"???", 3};
    const u8* bytes = ValueRecordReadBytes(&payload, static_cast<u64>(count));
    // The payload is shorter than its stated count.
    if (!bytes) return TextSpan{"", 0};
    if (kind == kSpecialString && !(flags & kSpecialFlagNarrowText)) {
        // The count is in bytes; each unit is two of them, so an odd trailing byte is dropped.
        u32 units = static_cast<u32>(count) / 2;
        i32 n = utf8_from_wide(reinterpret_cast<const wchar_t*>(bytes), units, scratch, static_cast<i32>(scratch_size));
        // A result of zero or less with units to convert counts as a failed conversion. An empty
        // string (units 0) skips the retry.
        if (n <= 0 && units) {
            // Too long for the scratch text: as much of it as fits.
            u32 fit = static_cast<u32>(scratch_size / 4);
            n = utf8_from_wide(reinterpret_cast<const wchar_t*>(bytes), units < fit ? units : fit, scratch,
                               static_cast<i32>(scratch_size));
        }
        // A second failure gives an empty value rather than a negative length.
        return TextSpan{scratch, n > 0 ? static_cast<u64>(n) : 0};
    }
    // Narrow strings and disassembly are already single-byte text and are used as they stand, with
    // count as the length.
    return TextSpan{reinterpret_cast<const char*>(bytes), static_cast<u64>(count)};
}

// The preview of a pointer, aggregate or array, or the fallback text when the record has none.
void AppendPreview(WatchDrawContext* context, TextBuilder* value, const u8* tokens, u64 length, u32 flags) {
    DecodePreviewTokens(value, tokens, length, flags, context->hexadecimal);
    // Dropping the NUL lets later appends, such as a pointer's " (0x...)", continue the same line
    // of text.
    if (value->length) value->length -= 1;  // the preview's NUL
}

}  // namespace

// Reads one record's payload from context->reader and fills the row's value, type and colour. It
// also fills the edit fields of context->info for the edit kinds that can be edited. Special kinds
// go to FormatSpecialValue; known kinds are decoded in the switch; anything else is either a
// valueless row or a basic type read from header.size bytes. The result says how the row copies,
// and carries an array's address and count for DrawElements.
WatchRowValue WatchRowReadValue(WatchDrawContext* context, const ValueRecordHeader& header, u32 flags, u32 int_flags,
                                WatchRowOutput* row) {
    ValueRecordReader* reader = context->reader;
    u16 kind = header.kind;
    WatchRowValue result{kCopyPlain, true, 0, 0};
    TextBuilder value = TextBuilderOn(g_WatchValueText, sizeof(g_WatchValueText));
    bool unreadable = (flags & kVrecFlagUnreadable) != 0;
    WatchRowInfo* info = &context->info;
    row->colour = ColourOf(flags);

    // The reader is copied before any field is read. The views and SpecialTextOf therefore see the
    // payload from its start, even though reader has moved on.
    ValueRecordReader payload = *reader;
    TextSpan special_type;
    if (kind >= kSpecialScalar && kind <= kSpecialColumns &&
        FormatSpecialValue(&context->caches, reader, kind, flags,
                           context->hexadecimal && !(flags & kFormatExplicitIntegerMask) ? kFormatHex : 0, &value,
                           &special_type)) {
        row->type = special_type;
        row->payload = payload;
        result.form = kCopyText;
        // An unreadable dump copies as plain text instead of as a dump.
        if (kind == kSpecialMemoryDump && !unreadable) result.form = kCopyDump;
        else if (kind == kSpecialMatrix) result.form = kCopyMatrix;
        row->value = Finish(&value);
        // For these kinds the formatted text is replaced by the payload's own text, read again
        // from the saved copy.
        if (kind == kSpecialString || kind == kSpecialDisassembly) {
            row->value = SpecialTextOf(payload, kind, flags, g_WatchWideText, sizeof(g_WatchWideText));
            result.form = kCopyText;
        }
        // Column records never get a freeze toggle, even on a watch's own row.
        row->show_freeze = row->show_freeze && kind != kSpecialColumns;
        return result;
    }
    switch (kind) {
    case kVrecVoid:
        row->value = TextSpan{"N/A", 3};
        row->type = TextSpan{"void", 4};
        // Void and error rows report no value, which RowActions and EmitRow receive as has_value.
        return WatchRowValue{kCopyVoid, false, 0, 0};
    case kVrecErrorText:
        row->value = ValueRecordReadText(reader);
        row->colour = kValueColourError;
        // Error texts never show the freeze toggle.
        row->show_freeze = false;
        return WatchRowValue{kCopyError, false, 0, 0};
    case kVrecNoType:
        // DrawWatchRow always passes a non-null name, so %s is safe to feed here.
        TextBuilderPrintf(&value, "Identifier \"%s\" not found", row->name);
        row->value = Finish(&value);
        row->colour = kValueColourError;
        return WatchRowValue{kCopyError, false, 0, 0};
    case kVrecSimd16:
    case kVrecSimd32:
    case kVrecSimd64: {
        TextSpan type;
        // Formatting runs even for an unreadable record so that the reader moves past the vector's
        // payload; the text is then discarded at the next step.
        if (kind == kVrecSimd16) FormatVector128(reader, flags, &value, &type);
        else if (kind == kVrecSimd32) FormatVector256(reader, flags, &value, &type);
        else FormatVector512(reader, flags, &value, &type);
        row->type = type;
        row->payload = payload;
        row->value = unreadable ? TextSpan{kUnreadableValueText, sizeof(kUnreadableValueText) - 1} : Finish(&value);
        result.form = kCopyText;
        return result;
    }
    case kVrecEnum: {
        // Record layout: type text, a signedness byte, the value, its size in bytes, and the
        // enumerator's name.
        row->type = ValueRecordReadText(reader);
        u8 is_signed = ValueRecordReadU8(reader);
        u64 v = ValueRecordReadU64(reader);
        u64 size = ValueRecordReadU64(reader);
        TextSpan enumerator = ValueRecordReadText(reader);
        if (enumerator.length == 0) enumerator = TextSpan{"???", 3};
        int n = static_cast<int>(enumerator.length);
        // When the record is unreadable, edit_kind keeps the zero the row start left in info,
        // which means the row is not editable.
        info->flags = int_flags;
        if (unreadable) {
            TextBuilderAppend(&value, kUnreadableValueText);
        } else {
            info->edit_kind = kRowEditEnum;
            info->value_word = v;
            info->size = static_cast<u32>(size);
            info->is_signed = is_signed;
            // The value in the underlying type's width, as a bit-field of all its bits.
            char number[128];
            // The underlying type's width in bits, capped at 64. For example, size 4 gives 32, and
            // size 8 or more gives 64.
            u32 bits = size < 8 ? static_cast<u32>(size) * 8 : 64;
            FormatIntegerByFlags(number, sizeof(number), v, is_signed, static_cast<u32>(size), static_cast<u8>(bits), int_flags);
            // The enumerator span is printed by its length because it need not end in a NUL.
            TextBuilderPrintf(&value, "%.*s (%s)", n, enumerator.text, number);
        }
        row->flags = int_flags;
        row->value = Finish(&value);
        return result;
    }
    case kVrecBitfield: {
        // Record layout: type text, signedness, storage size, bit width, bit offset, then the
        // extracted value.
        row->type = ValueRecordReadText(reader);
        u8 is_signed = ValueRecordReadU8(reader);
        u16 size = ValueRecordReadU16(reader);
        u8 width = ValueRecordReadU8(reader);
        u8 offset = ValueRecordReadU8(reader);
        u64 v = ValueRecordReadU64(reader);
        info->flags = int_flags;
        if (unreadable) {
            TextBuilderAppend(&value, kUnreadableValueText);
        } else {
            info->edit_kind = kRowEditBitfield;
            info->value_word = v;
            info->size = size;
            info->is_signed = is_signed;
            info->bit_width = width;
            info->bit_offset = offset;
            char text[128];
            // The bit width is passed so the number is formatted as a field of width bits, not of
            // the whole storage unit.
            FormatIntegerByFlags(text, sizeof(text), v, is_signed, size, width, int_flags);
            TextBuilderAppend(&value, text);
        }
        row->flags = int_flags;
        row->value = Finish(&value);
        return result;
    }
    case kVrecFunctionPointer: {
        row->type = ValueRecordReadText(reader);
        u64 v = ValueRecordReadU64(reader);
        if (unreadable) TextBuilderAppend(&value, kUnreadableValueText);
        else TextBuilderPrintf(&value, "0x%016llX", static_cast<unsigned long long>(v));
        row->value = Finish(&value);
        return result;
    }
    case kVrecPointer: {
        row->type = ValueRecordReadText(reader);
        u64 v = ValueRecordReadU64(reader);
        const u8* tokens;
        u64 length;
        SkipPreview(reader, context->has_previews, &tokens, &length);
        if (unreadable) {
            TextBuilderAppend(&value, kUnreadableValueText);
        } else {
            info->edit_kind = kRowEditPointer;
            info->value_word = v;
            if (length) {
                AppendPreview(context, &value, tokens, length, flags);
                // The raw address is added in parentheses only when the preview does not itself
                // begin with a pointer token.
                if (tokens[0] != kPreviewPointer) TextBuilderPrintf(&value, " (0x%llX)", static_cast<unsigned long long>(v));
            } else {
                TextBuilderPrintf(&value, "0x%llX", static_cast<unsigned long long>(v));
            }
        }
        row->value = Finish(&value);
        return result;
    }
    case kVrecClass:
    case kVrecUnion: {
        row->type = ValueRecordReadText(reader);
        // This u64 is not used for the value text; it is read only to reach the preview block.
        ValueRecordReadU64(reader);
        const u8* tokens;
        u64 length;
        SkipPreview(reader, context->has_previews, &tokens, &length);
        if (unreadable) TextBuilderAppend(&value, kUnreadableValueText);
        else if (length) AppendPreview(context, &value, tokens, length, flags);
        else TextBuilderAppend(&value, "{ ... }");
        row->value = Finish(&value);
        return result;
    }
    case kVrecArray: {
        row->type = ValueRecordReadText(reader);
        // Kept in the result so that an expanded array's elements can be named by index and
        // offset.
        result.array_address = ValueRecordReadU64(reader);
        result.array_count = ValueRecordReadU64(reader);
        const u8* tokens;
        u64 length;
        SkipPreview(reader, context->has_previews, &tokens, &length);
        if (unreadable) TextBuilderAppend(&value, kUnreadableValueText);
        else if (length) AppendPreview(context, &value, tokens, length, flags);
        else TextBuilderPrintf(&value, "0x%llX", static_cast<unsigned long long>(result.array_address));
        row->value = Finish(&value);
        return result;
    }
    default:
        break;
    }
    // Kinds at or above 0x1000 that none of the cases above handled. Their type and payload are
    // not read; DrawWatchRow's seek to header.end still moves past them.
    if (kind >= 0x1000) {
        // A kind this walk does not know: a row without a value.
        row->value = TextSpan{"", 0};
        result.has_value = false;
        return result;
    }
    row->type = ValueRecordReadText(reader);
    u8 bytes[16] = {};
    // At most 16 bytes are kept. For example, header.size 32 keeps the first 16, while the read
    // below still moves past all 32.
    u64 size = header.size < 16 ? header.size : 16;
    const u8* raw = ValueRecordReadBytes(reader, header.size);
    // Zero-filled first, so a short value leaves its upper bytes 0 in both the formatting and
    // info->raw.
    if (raw) memcpy(bytes, raw, size);
    u32 value_flags = IsFloatType(kind) ? flags : int_flags;
    info->flags = value_flags;
    if (unreadable || !raw) {
        TextBuilderAppend(&value, kUnreadableValueText);
    } else {
        info->edit_kind = kRowEditBasic;
        // For a basic edit, value_word holds the kind rather than the value; the bytes go in raw.
        info->value_word = kind;
        memcpy(info->raw, bytes, sizeof(info->raw));
        u32 n = 0;
        // The formatter writes straight into the builder's buffer, so the length has to be set
        // from n by hand.
        FormatBasicTypeValue(value.buffer, value.capacity, kind, bytes, value_flags, &n);
        value.length = n;
        if (kind == 0x08 || (flags & kFormatHresult)) {
            u32 code;
            // The first four bytes are taken as the message code. With a smaller value, the zero
            // fill supplies the rest.
            memcpy(&code, bytes, 4);
            AppendSystemMessageText(context->caches.messages, context->caches.intern, &value, code);
        }
    }
    row->value = Finish(&value);
    return result;
}
