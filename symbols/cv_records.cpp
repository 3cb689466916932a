// Reading single type records: numeric leaves, names, modifier chains.
#include <string.h>

#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"
#include "symbols/tpi_lazy.h"

const u8* tpi_record(const TpiView* view, u32 type_index) {
    if (view && view->lazy) return tpi_lazy_record(view, type_index);
    if (!view || !view->records || !view->offsets || type_index < kCvFirstTypeIndex || view->count <= 0)
        return nullptr;
    u32 slot = type_index - kCvFirstTypeIndex;
    if (slot >= static_cast<u32>(view->count)) return nullptr;
    return view->records + view->offsets[slot];
}

u32 cv_numeric_leaf_size(const u8* leaf) {
    u16 form = cv_read_u16(leaf);
    if (form < LF_NUMERIC) return 2;
    switch (form) {
    case LF_CHAR: return 3;
    case LF_SHORT: case LF_USHORT: return 4;
    case LF_LONG: case LF_ULONG: case LF_REAL32: return 6;
    case LF_REAL64: case LF_QUADWORD: case LF_UQUADWORD: return 10;
    default: return 0;
    }
}

u32 cv_read_numeric(const u8* leaf, u64* out) {
    u16 form = cv_read_u16(leaf);
    const u8* p = leaf + 2;
    if (form < LF_NUMERIC) {
        *out = form;
        return 2;
    }
    switch (form) {
    case LF_CHAR: *out = static_cast<u64>(static_cast<i64>(static_cast<i8>(p[0]))); return 3;
    case LF_SHORT: *out = static_cast<u64>(static_cast<i64>(static_cast<i16>(cv_read_u16(p)))); return 4;
    case LF_USHORT: *out = cv_read_u16(p); return 4;
    case LF_LONG: *out = static_cast<u64>(static_cast<i64>(static_cast<i32>(cv_read_u32(p)))); return 6;
    case LF_ULONG: *out = cv_read_u32(p); return 6;
    case LF_QUADWORD:
    case LF_UQUADWORD: memcpy(out, p, 8); return 10;
    default: return 0;
    }
}

u32 cv_read_numeric_within(const u8* leaf, const u8* end, u64* out) {
    if (end - leaf < 2) return 0;
    u32 size = cv_numeric_leaf_size(leaf);
    if (size == 0 || static_cast<u64>(end - leaf) < size) return 0;
    return cv_read_numeric(leaf, out);
}

namespace {

// Longest modifier chain followed; a longer one can only be a cycle in damaged data.
constexpr u32 kMaxModifierChain = 64;

// The offset of the numeric size leaf (or, for an enum, of the name) from the record's length.
u32 name_field_offset(u16 kind, bool* has_size) {
    *has_size = true;
    switch (kind) {
    case LF_CLASS: case LF_STRUCTURE: case LF_INTERFACE: return 20;
    case LF_CLASS2: case LF_STRUCTURE2: return 22;
    case LF_UNION: return 12;
    case LF_ENUM: *has_size = false; return 16;
    default: return 0;
    }
}

// A NUL-terminated name at p that ends before end, or null.
const char* name_within(const u8* p, const u8* end) {
    if (p >= end) return nullptr;
    const void* nul = memchr(p, 0, static_cast<size_t>(end - p));
    return nul ? reinterpret_cast<const char*>(p) : nullptr;
}

// The name of a record of the six aggregate kinds or an enum, or null when the record cannot hold it.
const char* udt_name_or_null(const u8* record) {
    const u8* end = tpi_record_end(record);
    bool has_size = false;
    u32 at = name_field_offset(cv_record_kind(record), &has_size);
    if (at == 0 || static_cast<u64>(end - record) < at) return nullptr;
    const u8* p = record + at;
    if (has_size) {
        // The size may be of any numeric form, reals included: only its extent matters here.
        if (end - p < 2) return nullptr;
        u32 leaf = cv_numeric_leaf_size(p);
        if (leaf == 0 || static_cast<u64>(end - p) < leaf) return nullptr;
        p += leaf;
    }
    return name_within(p, end);
}

} // namespace

const char* cv_udt_name(const u8* record) {
    const char* name = udt_name_or_null(record);
    return name ? name : "";
}

const char* cv_udt_unique_name(const u8* record) {
    const char* name = udt_name_or_null(record);
    if (!name) return "";
    const u8* end = tpi_record_end(record);
    const u8* unique = reinterpret_cast<const u8*>(name) + strlen(name) + 1;
    u64 offset = static_cast<u64>(unique - record);
    u64 total = static_cast<u64>(end - record);
    if (((offset + 3) & ~u64(3)) >= total || unique >= end || *unique >= 0xF0) return name;
    const char* text = name_within(unique, end);
    return text ? text : name;
}

bool cv_udt_property(const u8* record, u32* out) {
    u16 kind = cv_record_kind(record);
    if ((!cv_is_aggregate_kind(kind) && kind != LF_ENUM) || tpi_record_end(record) - record < 8) return false;
    // The 0x160x forms keep the property in the low half of the word where the others keep the count.
    *out = kind == LF_CLASS2 || kind == LF_STRUCTURE2 ? cv_read_u32(record + kAggregateCount) & 0xFFFF
                                                     : cv_read_u16(record + kAggregateProperty);
    return true;
}

bool cv_is_unnamed_tag(const char* name, u64 length) {
    static const char kTag[] = "<unnamed-tag>";
    static const char kUnnamed[] = "__unnamed";
    static const char kScopedTag[] = "::<unnamed-tag>";
    static const char kScopedUnnamed[] = "::__unnamed";
    auto equals = [&](const char* text, u64 n) { return length == n && memcmp(name, text, n) == 0; };
    auto ends_with = [&](const char* text, u64 n) { return length >= n && memcmp(name + length - n, text, n) == 0; };
    return equals(kTag, sizeof(kTag) - 1) || equals(kUnnamed, sizeof(kUnnamed) - 1) ||
           ends_with(kScopedTag, sizeof(kScopedTag) - 1) || ends_with(kScopedUnnamed, sizeof(kScopedUnnamed) - 1);
}

bool cv_is_udt_record(const u8* record) { return cv_is_aggregate_kind(cv_record_kind(record)); }

const u8* cv_strip_modifiers(const TpiView* view, u32 type_index) {
    const u8* record = tpi_record(view, type_index);
    for (u32 hops = 0; record && cv_record_kind(record) == LF_MODIFIER; ++hops) {
        if (hops == kMaxModifierChain || tpi_record_end(record) - record < 8) return nullptr;
        record = tpi_record(view, cv_read_u32(record + kModifierType));
    }
    return record;
}

u32 cv_strip_modifier(const TpiView* view, u32 type_index) {
    const u8* record = tpi_record(view, type_index);
    if (record && cv_record_kind(record) == LF_MODIFIER && tpi_record_end(record) - record >= 8)
        return cv_read_u32(record + kModifierType);
    return type_index;
}
