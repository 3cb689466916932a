/*
 * Writes the one-line preview of a value as a stream of tokens, walking its type records
 * recursively from vrec_emit_preview. Modifiers are stripped, pointers are read and followed, char
 * data becomes string tokens, enums become an enumerator name around the value, and classes and
 * unions list their members through cv_walk_fieldlist with vrec_member_preview_callback. A single
 * counter of emitted values is shared by the whole walk and checked before each member or element;
 * with the depth argument it bounds the output, and kPreviewMore marks each cut.
 */
#include "expr/value_preview.h"

#include <string.h>

#include "expr/basic_types.h"
#include "expr/eval_types.h"
#include "foundation/utf8.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/module_record.h"
#include "symbols/tpi.h"

namespace {

const TpiView* types_of(const ModuleRecord* module) { return vrec_module_types(module); }

// The top level gets the long limit (64) and any nested value the short one (32).
u32 string_max(i32 depth) { return depth == 0 ? kVrecStringMaxTop : kVrecStringMaxNested; }

bool is_narrow_char(u32 type) { return type == kCvChar || type == kCvUChar || type == kCvRChar || type == kCvChar8; }
bool is_wide_char(u32 type) { return type == kCvWChar || type == kCvChar16; }

} // namespace

// State that the field-list walk passes to the callback. counter points at the counter of the
// whole preview, so nested members add to the same total.
struct MemberPreview {
    VrecWriter* writer;
    ModuleRecord* module;
    u64 address;
    u32 member_index;
    u32* counter;
    i32 depth;
};

namespace {

// Bytes to show: non-zero control bytes (and, for narrow text, bytes of 0x80 up) become '.'; a
// text longer than max ends in "...".
void put_string_token(VrecWriter* writer, const char* text) {
    vrec_put_u8(writer, kPreviewString);
    vrec_put_text(writer, text);
}

} // namespace

// The basic type is stored in 16 bits, and exactly size bytes of the value follow.
void vrec_put_basic_token(VrecWriter* writer, u32 basic_type, u8 size, const void* bytes) {
    vrec_put_u8(writer, kPreviewBasic);
    vrec_put_u16(writer, static_cast<u16>(basic_type));
    vrec_put_u8(writer, size);
    vrec_put_bytes(writer, bytes, size);
}

// Records shorter than 16 bytes have no underlying type and give 0, which callers treat as
// unreadable.
u32 vrec_enum_underlying(const ModuleRecord* module, const u8* enum_record) {
    if (tpi_record_end(enum_record) - enum_record < 16) return 0;
    return cv_strip_modifier(types_of(module), cv_read_u32(enum_record + kEnumUnderlyingType));
}

const u8* vrec_enum_fieldlist(const ModuleRecord* module, const u8* enum_record) {
    if (tpi_record_end(enum_record) - enum_record < kEnumFieldList + 4) return nullptr;
    return cv_get_fieldlist(types_of(module), cv_read_u32(enum_record + kEnumFieldList));
}

// The block is an 8-byte length, then the tokens, then kPreviewEnd. The length counts every byte
// after its own field, the end token included, and each block starts at depth 0 with a fresh
// counter.
void vrec_emit_preview_block(VrecWriter* writer, ModuleRecord* module, u32 type_index, u64 address) {
    VrecLength length = vrec_open_length(writer);
    u32 counter = 0;
    vrec_emit_preview(writer, module, type_index, address, &counter, 0);
    vrec_put_u8(writer, kPreviewEnd);
    vrec_close_length(writer, length);
}

// The counter is checked before each member. Once six values are out, kPreviewMore is written and
// false stops the walk. The separator goes before every member except the first. Returning !full
// also stops the walk as soon as the output overflows.
bool vrec_member_preview_callback(const u8* member, const char* name, u64 offset, void* user) {
    MemberPreview* state = static_cast<MemberPreview*>(user);
    VrecWriter* writer = state->writer;
    if (*state->counter >= kVrecPreviewMaxValues) {
        vrec_put_u8(writer, kPreviewMore);
        return false;
    }
    if (state->member_index++ > 0) vrec_put_u8(writer, kPreviewMemberSeparator);
    vrec_put_u8(writer, kPreviewMember);
    vrec_put_text(writer, name);
    vrec_emit_preview(writer, state->module, cv_read_u32(member + kMemberType), state->address + offset, state->counter,
                      state->depth + 1);
    return !writer->full;
}

void vrec_emit_members_preview(VrecWriter* writer, ModuleRecord* module, u64 address, const u8* list, u32* counter,
                               i32 depth) {
    MemberPreview state = {writer, module, address, 0, counter, depth};
    cv_walk_fieldlist(types_of(module), list, 0, vrec_member_preview_callback, &state);
}

// Basic types are handled inline and each counts as one value. Record types dispatch on their
// kind, and anything that is neither listed nor an aggregate writes nothing.
void vrec_emit_preview(VrecWriter* writer, ModuleRecord* module, u32 type_index, u64 address, u32* counter,
                       i32 depth) {
    if (writer->full) return;
    if (type_index < kCvFirstTypeIndex) {
        if (type_index == 0 || type_index == 3) {
            vrec_put_u8(writer, kPreviewUnreadable);
        } else if (cv_basic_is_pointer(type_index)) {
            // A basic pointer type has no record, so its pointee comes from the index itself.
            vrec_emit_pointer_target_preview(writer, module, cv_basic_pointee(type_index), address, counter, depth);
        } else {
            // Values wider than 16 bytes show only their first 16.
            u8 bytes[16];
            u64 size = cv_basic_size(type_index);
            if (size > sizeof bytes) size = sizeof bytes;
            if (vrec_read(writer, address, bytes, size)) vrec_put_basic_token(writer, type_index, static_cast<u8>(size), bytes);
            else vrec_put_u8(writer, kPreviewUnreadable);
            ++*counter;
        }
        return;
    }
    const TpiView* view = types_of(module);
    const u8* record = tpi_record(view, type_index);
    // Modifiers change nothing in a preview; the bound stops cycles in damaged data.
    for (u32 hops = 0; record && cv_record_kind(record) == LF_MODIFIER; ++hops) {
        if (hops == kVrecMaxNesting || tpi_record_end(record) - record < 8) return;
        type_index = cv_read_u32(record + kModifierType);
        if (type_index < kCvFirstTypeIndex) {
            vrec_emit_preview(writer, module, type_index, address, counter, depth);
            return;
        }
        record = tpi_record(view, type_index);
    }
    // Depth past kVrecMaxNesting writes nothing; previews normally stop earlier, at
    // kVrecPreviewMaxDepth.
    if (!record || depth > kVrecMaxNesting) return;
    u64 record_size = static_cast<u64>(tpi_record_end(record) - record);
    u16 kind = cv_record_kind(record);
    switch (kind) {
    case LF_POINTER:
        if (record_size >= 8) {
            u32 pointee = cv_read_u32(record + kPointerType);
            vrec_emit_pointer_target_preview(writer, module, pointee, address, counter, depth);
        }
        return;
    case LF_PROCEDURE:
        // A function's own address is shown; nothing is read from memory.
        vrec_put_u8(writer, kPreviewPointer);
        vrec_put_u64(writer, address);
        return;
    case LF_BITFIELD: {
        if (record_size < 10) return;
        u32 underlying = cv_read_u32(record + kBitfieldType);
        // The field's bits are taken from the underlying type's full width. For example, length 3
        // at position 4 with raw 0xF0 gives 0xF >> 0, masked to 7; a signed field then extends it
        // to all ones (-1).
        u32 bits = record[kBitfieldLength], first = record[kBitfieldPosition];
        u64 size = cv_type_size(view, underlying);
        u64 raw = 0;
        bool is_signed = false;
        u32 bits_type = eval_bitfield_bits_type(module, underlying, &is_signed);
        if (size > 8 || !bits_type || !vrec_read(writer, address, &raw, size)) {
            vrec_put_u8(writer, kPreviewUnreadable);
        } else {
            // The token holds a value of the bits' basic type, so a signed field is extended to its width.
            u64 value = first < 64 ? raw >> first : 0;
            if (bits < 64) value &= (u64(1) << bits) - 1;
            if (is_signed) value = vrec_sign_extend(value, bits);
            vrec_put_basic_token(writer, bits_type, static_cast<u8>(size), &value);
        }
        ++*counter;
        return;
    }
    case LF_ARRAY: {
        if (record_size < 14) return;
        u64 bytes = 0;
        cv_read_numeric_within(record + kArraySize, tpi_record_end(record), &bytes);
        u32 element = cv_read_u32(record + kArrayElementType);
        u64 element_size = cv_type_size(view, element);
        // The count is the byte size over the element size, so an int[10] of 40 bytes gives 10. An
        // element size of 0 gives count 0, which for char elements means reading a C string.
        u64 count = element_size ? bytes / element_size : 0;
        vrec_emit_array_elements(writer, module, element, address, element_size, count, counter, depth, false);
        return;
    }
    case LF_ENUM:
        vrec_emit_enum_preview(writer, module, address, record, counter);
        return;
    default:
        break;
    }
    if (!cv_is_aggregate_kind(kind)) return;
    // Members are listed only while depth is under kVrecPreviewMaxDepth; deeper aggregates show as
    // braces around kPreviewMore.
    vrec_put_u8(writer, kPreviewOpenBrace);
    if (depth < kVrecPreviewMaxDepth)
        vrec_emit_members_preview(writer, module, address, cv_get_aggregate_fieldlist(view, type_index), counter, depth);
    else
        vrec_put_u8(writer, kPreviewMore);
    vrec_put_u8(writer, kPreviewCloseBrace);
}

// Char and wide-char elements become one string token that counts as a single value. Any other
// elements go in braces, at most four of them. For example, count 10 shows elements 0 to 3 and
// then kPreviewMore.
void vrec_emit_array_elements(VrecWriter* writer, ModuleRecord* module, u32 element_type, u64 address,
                              u64 element_size, u64 count, u32* counter, i32 depth, bool known_count) {
    u32 element = cv_strip_modifier(types_of(module), element_type);
    if (is_narrow_char(element) || is_wide_char(element)) {
        bool c_string = count == 0 && !known_count;
        if (is_narrow_char(element)) {
            if (c_string) vrec_emit_c_string_preview(writer, address, string_max(depth));
            else vrec_emit_char_array_preview(writer, address, count, string_max(depth));
        } else {
            if (c_string) vrec_emit_wide_string_preview(writer, address, string_max(depth));
            else vrec_emit_wchar_array_preview(writer, address, count, string_max(depth));
        }
        ++*counter;
        return;
    }
    vrec_put_u8(writer, kPreviewOpenBrace);
    if (depth >= kVrecPreviewMaxDepth) {
        vrec_put_u8(writer, kPreviewMore);
        vrec_put_u8(writer, kPreviewCloseBrace);
        return;
    }
    // The first element is written before the counter check, so an array always shows at least one
    // element.
    vrec_emit_preview(writer, module, element_type, address, counter, depth + 1);
    u64 shown = count < kVrecPreviewMaxElements ? count : kVrecPreviewMaxElements;
    for (u64 i = 1; i < shown; ++i) {
        vrec_put_u8(writer, kPreviewElementSeparator);
        // The check runs after the separator, so a cut shows as ", ..." before the brace.
        if (*counter >= kVrecPreviewMaxValues) {
            vrec_put_u8(writer, kPreviewMore);
            vrec_put_u8(writer, kPreviewCloseBrace);
            return;
        }
        vrec_emit_preview(writer, module, element_type, address + i * element_size, counter, depth + 1);
    }
    if (count > kVrecPreviewMaxElements) vrec_put_u8(writer, kPreviewMore);
    vrec_put_u8(writer, kPreviewCloseBrace);
}

// The address holds the pointer itself: 8 bytes are read to get its value.
void vrec_emit_pointer_target_preview(VrecWriter* writer, ModuleRecord* module, u32 pointee, u64 address,
                                      u32* counter, i32 depth) {
    u64 value = 0;
    if (!vrec_read(writer, address, &value, 8)) {
        vrec_put_u8(writer, kPreviewUnreadable);
        *counter = kVrecPreviewMaxValues; // the rest of the line is cut
        return;
    }
    vrec_emit_pointer_preview(writer, module, pointee, value, counter, depth);
}

// Pointers to narrow or wide chars show the text they point at. Any other pointer shows its value
// and then, in braces, a preview of the pointee one level deeper. The pointer itself adds one to
// the counter after whatever the pointee added.
void vrec_emit_pointer_preview(VrecWriter* writer, ModuleRecord* module, u32 pointee, u64 value, u32* counter,
                               i32 depth) {
    u32 target = cv_strip_modifier(types_of(module), pointee);
    if (is_narrow_char(target)) {
        vrec_emit_c_string_preview(writer, value, string_max(depth));
    } else if (is_wide_char(target)) {
        vrec_emit_wide_string_preview(writer, value, string_max(depth));
    } else {
        vrec_put_u8(writer, kPreviewPointer);
        vrec_put_u64(writer, value);
        vrec_put_u8(writer, kPreviewOpenBrace);
        if (depth < kVrecPreviewMaxDepth) vrec_emit_preview(writer, module, pointee, value, counter, depth + 1);
        else vrec_put_u8(writer, kPreviewMore);
        vrec_put_u8(writer, kPreviewCloseBrace);
    }
    ++*counter;
}

void vrec_emit_enum_preview(VrecWriter* writer, ModuleRecord* module, u64 address, const u8* enum_record,
                            u32* counter) {
    // Counted first, so an unreadable enum still uses up one of the six values.
    ++*counter;
    u32 underlying = vrec_enum_underlying(module, enum_record);
    // Only a basic underlying type of 1 to 8 bytes can be read; anything else is unreadable.
    u64 size = underlying && underlying < kCvFirstTypeIndex ? cv_basic_size(underlying) : 0;
    u64 value = 0;
    if (size == 0 || size > 8 || !vrec_read(writer, address, &value, size)) {
        vrec_put_u8(writer, kPreviewUnreadable);
        return;
    }
    // Sign extension lets a negative enumerator match. For example, an int enum holding 0xFFFFFFFF
    // becomes -1 before the lookup.
    if (cv_basic_is_signed(underlying)) value = vrec_sign_extend(value, static_cast<u32>(size * 8));
    const u8* list = vrec_enum_fieldlist(module, enum_record);
    if (!list) return;
    const char* name = cv_fieldlist_enumerator_name_in_width(list, static_cast<i64>(value), size);
    // With a matching enumerator the tokens read as Name(value); otherwise only the value is
    // written.
    if (name) {
        vrec_put_u8(writer, kPreviewEnumerator);
        vrec_put_text(writer, name);
        vrec_put_u8(writer, kPreviewOpenParen);
    }
    vrec_put_basic_token(writer, underlying, static_cast<u8>(size), &value);
    if (name) vrec_put_u8(writer, kPreviewCloseParen);
}

// A text that ends just before unreadable memory: the read stops at the page's end, and the text
// counts as read when it holds the terminator.
static bool read_text_units(VrecWriter* writer, u64 address, void* out, u32 unit, u32 count) {
    // When the full read fails, vrec_read has already zero-filled the whole buffer. Units past the
    // page's end therefore stay zero for callers that scan past in_page.
    if (vrec_read(writer, address, out, u64(unit) * count)) return true;
    // This is the number of whole units left before the page boundary. For example, address 0x1FF0
    // with 2-byte units gives (4096 - 4080) / 2 = 8. A 2-byte unit at a page's last byte gives 0,
    // which fails.
    u64 in_page = (kVrecPageSize - (address & (kVrecPageSize - 1))) / unit;
    if (in_page == 0 || in_page >= count || !vrec_read(writer, address, out, in_page * unit)) return false;
    for (u64 i = 0; i < in_page; ++i) {
        const u8* p = static_cast<const u8*>(out) + i * unit;
        if (p[0] == 0 && (unit == 1 || p[1] == 0)) return true;
    }
    return false;
}

// Up to max + 1 bytes are read. The extra byte tells a text of exactly max characters apart from a
// longer one. Only a longer one gets its last three shown characters replaced by "...".
void vrec_emit_c_string_preview(VrecWriter* writer, u64 address, u32 max) {
    char text[kVrecStringMaxTop + 1];
    if (!read_text_units(writer, address, text, 1, max + 1)) {
        vrec_put_u8(writer, kPreviewUnreadable);
        return;
    }
    bool terminated = false;
    for (u32 i = 0; i < max; ++i) {
        u8 c = static_cast<u8>(text[i]);
        // Bytes after the terminator are still rewritten, but the token ends at the first NUL
        // because vrec_put_text takes the length up to it.
        if (c == 0) terminated = true;
        else if (c < 0x20 || c >= 0x80) text[i] = '.';
    }
    if (!terminated && text[max] != 0) memcpy(text + max - 3, "...", 3);
    text[max] = 0;
    put_string_token(writer, text);
}

// A fixed-count array shows min(count, max) bytes. Its NULs are kept, so the text ends at the
// first one. A count above max replaces the last three shown bytes with "...".
void vrec_emit_char_array_preview(VrecWriter* writer, u64 address, u64 count, u32 max) {
    char text[kVrecStringMaxTop + 1];
    u32 n = count < max ? static_cast<u32>(count) : max;
    // Counts with the top bit set are refused before any read.
    if (static_cast<i64>(count) < 0 || !vrec_read(writer, address, text, n)) {
        vrec_put_u8(writer, kPreviewUnreadable);
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        u8 c = static_cast<u8>(text[i]);
        if (c != 0 && (c < 0x20 || c >= 0x80)) text[i] = '.';
    }
    if (count > max) memcpy(text + max - 3, "...", 3);
    text[n] = 0;
    put_string_token(writer, text);
}

// Wide texts: units below 0x20 become '.', then UTF-8 of at most 259 bytes.
static void put_wide_text(VrecWriter* writer, u16* units, u32 n) {
    wchar_t wide[kVrecStringMaxTop + 1];
    u32 length = 0;
    // Conversion stops at the first zero unit or after n units, whichever comes first.
    while (length < n && units[length]) {
        wide[length] = static_cast<wchar_t>(units[length] < 0x20 ? u16('.') : units[length]);
        ++length;
    }
    char text[260];
    // A failed or empty conversion writes an empty text.
    i32 bytes = length ? utf8_from_wide(wide, length, text, 259) : 0;
    text[bytes > 0 ? bytes : 0] = 0;
    put_string_token(writer, text);
}

void vrec_emit_wide_string_preview(VrecWriter* writer, u64 address, u32 max) {
    u16 units[kVrecStringMaxTop + 1];
    // As with narrow texts, max + 1 units are read so that a text of exactly max units is not
    // marked as cut.
    if (!read_text_units(writer, address, units, 2, max + 1)) {
        vrec_put_u8(writer, kPreviewUnreadable);
        return;
    }
    bool terminated = false;
    for (u32 i = 0; i < max; ++i)
        if (units[i] == 0) terminated = true;
    if (!terminated && units[max] != 0)
        for (u32 i = max - 3; i < max; ++i) units[i] = '.';
    put_wide_text(writer, units, max);
}

void vrec_emit_wchar_array_preview(VrecWriter* writer, u64 address, u64 count, u32 max) {
    u16 units[kVrecStringMaxTop + 1];
    u32 n = count < max ? static_cast<u32>(count) : max;
    // A zero count skips the read and writes an empty string token.
    if (static_cast<i64>(count) < 0 || (n && !vrec_read(writer, address, units, 2 * u64(n)))) {
        vrec_put_u8(writer, kPreviewUnreadable);
        return;
    }
    if (count > max)
        for (u32 i = max - 3; i < max; ++i) units[i] = '.';
    put_wide_text(writer, units, n);
}
