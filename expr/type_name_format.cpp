/*
 * Builds the C declaration of a CodeView type inside out. typename_format takes the declarator
 * built so far as a suffix piece, and each record writes its own part around a copy of it. The new
 * piece then goes to the type the record refers to, until a basic type writes its name in front.
 * Pieces are offsets into one growing buffer, so earlier pieces remain before the result and the
 * top piece ends the text. When the pieces overflow the buffer, cv_type_name_text builds the
 * declaration again in a scratch block and cuts the result back.
 */
#include "expr/type_name_format.h"

#include <stdio.h>
#include <string.h>

#include "foundation/scratch_arena.h"
#include "foundation/text_helpers.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"

namespace {

// Each thread has its own buffer, so threads can format at once; a result is overwritten by the
// same thread's next call.
thread_local TypeNameBuffer t_buffer;

constexpr TypeNamePiece kEmptyPiece = {0, 0};

// Appends what fits of n bytes; the last byte is kept for the NUL.
void append_bytes(TypeNameBuffer* buffer, const char* bytes, u64 n) {
    // The room left is capacity - 1 - length. memmove is used because copy_piece passes bytes from
    // this same buffer.
    u64 fits = utf8_fit_length(bytes, n, buffer->capacity - 1 - buffer->length);
    if (fits < n) buffer->overflowed = 1;
    memmove(buffer->out + buffer->length, bytes, fits);
    buffer->length += static_cast<u32>(fits);
}

void append_text(TypeNameBuffer* buffer, const char* text) { append_bytes(buffer, text, strlen(text)); }

void copy_piece(TypeNameBuffer* buffer, TypeNamePiece piece) {
    append_bytes(buffer, buffer->out + piece.start, piece.length);
}

TypeNamePiece piece_since(const TypeNameBuffer* buffer, u32 start) { return {start, buffer->length - start}; }

u64 record_size(const u8* record) { return static_cast<u64>(tpi_record_end(record) - record); }

TypeNamePiece format_arguments(TypeNameBuffer* buffer, const u8* record) {
    const u8* end = tpi_record_end(record);
    // The stored count is believed only up to the 4-byte type indices that fit before the record's
    // end, then capped at kTypeNameMaxArguments.
    u32 count = record_size(record) >= kArgListFirst ? cv_read_u32(record + kArgListCount) : 0;
    u64 fits = static_cast<u64>(end - (record + kArgListFirst)) / 4;
    if (record_size(record) < kArgListFirst) fits = 0;
    if (count > fits) count = static_cast<u32>(fits);
    if (count > kTypeNameMaxArguments) count = kTypeNameMaxArguments;
    ScratchScope scope;
    TypeNamePiece* table = nullptr;
    if (count) {
        table = static_cast<TypeNamePiece*>(scratch_alloc(count * sizeof(TypeNamePiece)));
        // When no scratch table can be had, the list is written as "()".
        if (!table) count = 0;
    }
    // Each argument is formatted into its own piece, one after another in the buffer. Only then
    // are the pieces copied into one contiguous "(a, b)" run, because a piece must be a single
    // run.
    for (u32 i = 0; i < count; ++i)
        table[i] =
            typename_format(buffer, cv_read_u32(record + kArgListFirst + 4 * i), kEmptyPiece, kTypeNameContextTop);
    u32 start = buffer->length;
    append_text(buffer, "(");
    for (u32 i = 0; i < count; ++i) {
        if (i) append_text(buffer, ", ");
        copy_piece(buffer, table[i]);
    }
    append_text(buffer, ")");
    return piece_since(buffer, start);
}

TypeNamePiece format_record(TypeNameBuffer* buffer, u32 type_index, const u8* record, TypeNamePiece suffix,
                            i32 context) {
    u16 kind = cv_record_kind(record);
    u64 size = record_size(record);
    u32 start = buffer->length;
    switch (kind) {
    case LF_CLASS:
    case LF_STRUCTURE:
    case LF_CLASS2:
    case LF_STRUCTURE2:
    case LF_UNION:
        append_text(buffer, cv_udt_name(record));
        append_text(buffer, " ");
        copy_piece(buffer, suffix);
        return piece_since(buffer, start);
    case LF_ENUM:
        append_text(buffer, cv_udt_name(record));
        copy_piece(buffer, suffix);
        return piece_since(buffer, start);
    case LF_MODIFIER: {
        if (size < 10) return kEmptyPiece;
        const u8* pointer = tpi_record(buffer->view, cv_read_u32(record + kModifierType));
        if (pointer && cv_record_kind(pointer) == LF_POINTER && record_size(pointer) >= 12 &&
            buffer->depth < kTypeNameMaxDepth) {
            // A qualified pointer: the qualifier follows its '*' ("int (*const [2])(int, int)").
            // Written as the pointer's own qualifiers are.
            u16 qualifiers = cv_read_u16(record + kModifierAttributes);
            if (qualifiers & 1) append_text(buffer, "const ");
            if (qualifiers & 2) append_text(buffer, "volatile ");
            copy_piece(buffer, suffix);
            // The pointer record is followed here directly rather than through typename_format, so
            // depth is raised by hand to keep the nesting bound.
            ++buffer->depth;
            TypeNamePiece declarator = typename_pointer(buffer, pointer, piece_since(buffer, start));
            TypeNamePiece result = typename_format(buffer, cv_read_u32(pointer + kPointerType), declarator,
                                                   kTypeNameContextPointee);
            --buffer->depth;
            return result;
        }
        // Any other modified type is formatted with no declarator. A fresh run then writes the
        // qualifiers, a copy of that text, and the suffix.
        TypeNamePiece modified =
            typename_format(buffer, cv_read_u32(record + kModifierType), kEmptyPiece, kTypeNameContextTop);
        u16 attributes = cv_read_u16(record + kModifierAttributes);
        start = buffer->length;
        if (attributes & 1) append_text(buffer, "const ");
        if (attributes & 2) append_text(buffer, "volatile ");
        copy_piece(buffer, modified);
        copy_piece(buffer, suffix);
        return piece_since(buffer, start);
    }
    case LF_POINTER: {
        if (size < 12) return kEmptyPiece;
        TypeNamePiece pointer = typename_pointer(buffer, record, suffix);
        return typename_format(buffer, cv_read_u32(record + kPointerType), pointer, kTypeNameContextPointee);
    }
    case LF_PROCEDURE: {
        if (size < 16) return kEmptyPiece;
        // The argument list is formatted before start is taken, so its piece lies ahead of the
        // declarator run and is copied in after it.
        TypeNamePiece arguments =
            typename_format(buffer, cv_read_u32(record + kProcedureArgumentList), kEmptyPiece, kTypeNameContextTop);
        start = buffer->length;
        // Parentheses wrap the declarator only for a pointee or array element. A pointer to
        // int(int) gives "(*)(int)", and its return type int then gives "int (*)(int)".
        if (context < kTypeNameContextReturn) append_text(buffer, "(");
        copy_piece(buffer, suffix);
        if (context < kTypeNameContextReturn) append_text(buffer, ")");
        copy_piece(buffer, arguments);
        return typename_format(buffer, cv_read_u32(record + kProcedureReturnType), piece_since(buffer, start),
                               kTypeNameContextReturn);
    }
    case LF_ARGLIST:
        return format_arguments(buffer, record);
    case LF_ARRAY: {
        if (size < 14) return kEmptyPiece;
        u64 bytes = 0;
        cv_read_numeric_within(record + kArraySize, tpi_record_end(record), &bytes);
        u32 element = cv_read_u32(record + kArrayElementType);
        u64 element_size = cv_type_size(buffer->view, element);
        // Parentheses appear only when the array is a pointee: a pointer to int[2] gives "(*)[2]",
        // then "int (*)[2]". An array of 3 arrays of 2 int passes "[3]" down as an element and
        // gives "int [3][2]".
        if (context < kTypeNameContextElement) append_text(buffer, "(");
        copy_piece(buffer, suffix);
        if (context < kTypeNameContextElement) append_text(buffer, ")");
        append_text(buffer, "[");
        // The count is bytes divided by the element size; an element of size 0 leaves the brackets
        // empty.
        if (element_size) {
            char count[24];
            snprintf(count, sizeof count, "%zu", static_cast<size_t>(bytes / element_size));
            append_text(buffer, count);
        }
        append_text(buffer, "]");
        return typename_format(buffer, element, piece_since(buffer, start), kTypeNameContextElement);
    }
    case LF_BITFIELD: {
        // Only a member is a bit-field, so nothing wraps it: its type, then which bits it holds.
        if (size < kBitfieldPosition + 1) return kEmptyPiece;
        TypeNamePiece declared = typename_format(buffer, cv_read_u32(record + kBitfieldType), suffix, context);
        start = buffer->length;
        copy_piece(buffer, declared);
        // Example: position 3 and length 2 give " (Bits 3..4)"; length 1 at position 5 gives "
        // (Bit 5)".
        u32 first = record[kBitfieldPosition], bits = record[kBitfieldLength];
        char range[32];
        if (bits == 1) snprintf(range, sizeof range, " (Bit %u)", first);
        else snprintf(range, sizeof range, " (Bits %u..%u)", first, first + bits - 1);
        append_text(buffer, range);
        return piece_since(buffer, start);
    }
    default:
        (void)type_index;
        return kEmptyPiece;
    }
}

} // namespace

TypeNameBuffer* typename_thread_buffer() { return &t_buffer; }

void typename_reset(TypeNameBuffer* buffer, const TpiView* view) {
    buffer->length = 0;
    buffer->view = view;
    buffer->depth = 0;
    buffer->out = buffer->text;
    buffer->capacity = kTypeNameBufferSize;
    buffer->overflowed = 0;
}

const char* typename_finish(TypeNameBuffer* buffer, TypeNamePiece piece) {
    buffer->out[buffer->length] = 0;
    if (piece.start + piece.length != buffer->length) {
        // The top piece always ends the text; anything else is empty.
        return buffer->out + buffer->length;
    }
    return buffer->out + piece.start;
}

TypeNamePiece typename_format(TypeNameBuffer* buffer, u32 type_index, TypeNamePiece suffix, i32 context) {
    // Type indices below kCvFirstTypeIndex are basic types that need no record, so they end the
    // recursion. The space is written only when a declarator follows.
    if (type_index < kCvFirstTypeIndex) {
        u32 start = buffer->length;
        append_text(buffer, cv_basic_type_name(type_index));
        if (suffix.length) {
            append_text(buffer, " ");
            copy_piece(buffer, suffix);
        }
        return piece_since(buffer, start);
    }
    const u8* record = tpi_record(buffer->view, type_index);
    if (!record || buffer->depth >= kTypeNameMaxDepth) return kEmptyPiece;
    ++buffer->depth;
    TypeNamePiece result = format_record(buffer, type_index, record, suffix, context);
    --buffer->depth;
    return result;
}

TypeNamePiece typename_pointer(TypeNameBuffer* buffer, const u8* pointer, TypeNamePiece suffix) {
    // A record too short to hold its attributes is read as attributes 0, which writes a plain "*".
    u32 attributes = record_size(pointer) >= kPointerAttributes + 4 ? cv_read_u32(pointer + kPointerAttributes) : 0;
    u32 start = buffer->length;
    if (attributes & 0x100) append_text(buffer, "flat ");
    // The mode field picks the sigil; modes other than 0, 1 and 4 write none, leaving only the
    // qualifiers and the suffix.
    switch ((attributes >> kPointerModeShift) & 7) {
    case 0:
        append_text(buffer, "*");
        break;
    case 1:
        append_text(buffer, "&");
        break;
    case 4:
        append_text(buffer, "&&");
        break;
    default: // member pointers
        break;
    }
    if (attributes & 0x400) append_text(buffer, "const ");
    if (attributes & 0x200) append_text(buffer, "volatile ");
    copy_piece(buffer, suffix);
    return piece_since(buffer, start);
}

const char* cv_type_name_text(const TpiView* view, u32 type_index) {
    TypeNameBuffer* buffer = typename_thread_buffer();
    typename_reset(buffer, view);
    TypeNamePiece piece = typename_format(buffer, type_index, kEmptyPiece, kTypeNameContextTop);
    if (!buffer->overflowed) return typename_finish(buffer, piece);

    // Build it again where the pieces fit, then keep its start.
    ScratchScope scope;
    char* block = static_cast<char*>(scratch_alloc(kTypeNameScratchSize));
    // Without a scratch block, the overflowed text is returned as it is; typename_finish gives an
    // empty string unless the top piece still ends the text.
    if (!block) return typename_finish(buffer, piece);
    typename_reset(buffer, view);
    buffer->out = block;
    buffer->capacity = kTypeNameScratchSize;
    piece = typename_format(buffer, type_index, kEmptyPiece, kTypeNameContextTop);
    const char* whole = typename_finish(buffer, piece);
    u64 length = strlen(whole);
    // Cut so "..." and the NUL still fit: a 5000-byte text keeps at most 2044 bytes, 2047 with the
    // dots, within the 2048-byte buffer.
    u64 keep = length < kTypeNameBufferSize ? length : utf8_fit_length(whole, length, kTypeNameBufferSize - 4);
    // Copied into text before the scope ends, because whole lies in the scratch block.
    memcpy(buffer->text, whole, keep);
    if (keep < length) {
        memcpy(buffer->text + keep, "...", 3);
        keep += 3;
    }
    buffer->text[keep] = 0;
    // out, capacity and length are set back to text so the buffer describes what it now holds.
    buffer->out = buffer->text;
    buffer->capacity = kTypeNameBufferSize;
    buffer->length = static_cast<u32>(keep);
    return buffer->text;
}
