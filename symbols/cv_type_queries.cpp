// Type queries on TPI records: class definitions, watch-tree children and sizes.
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"

namespace {

// Class, structure and interface records share one layout, and the two 0x160x kinds share another,
// so each pair is tested apart to pick its size offset.
bool is_class_kind(u16 kind) { return kind == LF_CLASS || kind == LF_STRUCTURE || kind == LF_INTERFACE; }
bool is_class2_kind(u16 kind) { return kind == LF_CLASS2 || kind == LF_STRUCTURE2; }

// Bytes from the record's length field to its numeric size leaf; 0 for kinds without one.
u32 size_field_offset(u16 kind) {
    // From the length field: u16 count at 4, u16 property at 6, u32 field list at 8, then derived
    // and vshape indices, so the size leaf of a class starts at 20; a union has neither index, so
    // its size leaf starts at 12.
    if (is_class_kind(kind)) return 20;
    if (is_class2_kind(kind)) return 22;
    if (kind == LF_UNION) return 12;
    return 0;
}

// A record too short or of another kind reads as property 0, so its forward-reference bit counts
// as clear.
u32 property_of(const u8* record) {
    u32 property = 0;
    cv_udt_property(record, &property);
    return property;
}

// An aggregate record long enough for its fixed fields and the first bytes of its size leaf.
bool holds_aggregate_fields(const u8* record) {
    // The two extra bytes cover the u16 form of the size leaf; the property and field list end at
    // 12, below every nonzero offset here.
    u32 at = size_field_offset(cv_record_kind(record));
    return at != 0 && tpi_record_end(record) - record >= at + 2;
}

// The definition of an aggregate whose kind `accept` takes, forward references resolved (at its kind).
const u8* aggregate_record(const TpiView* view, u32 type_index, bool (*accept)(u16)) {
    // Indices below kCvFirstTypeIndex are basic types with no record.
    if (type_index < kCvFirstTypeIndex) return nullptr;
    const u8* record = cv_strip_modifiers(view, type_index);
    if (!record || !accept(cv_record_kind(record)) || !holds_aggregate_fields(record)) return nullptr;
    // A record without the forward-reference bit is its own definition; the result points past the
    // length field, at its kind.
    if (!(property_of(record) & kCvPropForwardRef)) return record + 2;
    // The resolved definition is checked with the same `accept`, so a definition of another kind
    // yields null.
    u32 definition = cv_resolve_forward_ref(view, type_index);
    if (definition == 0) return nullptr;
    record = cv_strip_modifiers(view, definition);
    if (!record || !accept(cv_record_kind(record)) || !holds_aggregate_fields(record)) return nullptr;
    return record + 2;
}

bool is_union_kind(u16 kind) { return kind == LF_UNION; }

// Base-class members count too, as cv_walk_fieldlist reports them where the base stands.
u64 aggregate_member_count(const TpiView* view, u32 type_index) {
    const u8* list = cv_get_aggregate_fieldlist(view, type_index);
    if (!list) return 0;
    u64 count = 0;
    cv_walk_fieldlist(view, list, 0, cv_count_member_cb, &count);
    return count;
}

// The numeric size leaf of a record that holds it, or 0.
u64 numeric_at(const u8* record, u32 at) {
    u64 size = 0;
    if (tpi_record_end(record) - record < at) return 0;
    // A size in a real form reads as 0, since cv_read_numeric rejects reals.
    return cv_read_numeric_within(record + at, tpi_record_end(record), &size) ? size : 0;
}

// LF_POINTER attributes: the pointer's size in bytes sits in bits 13 to 18.
u64 pointer_size(const u8* record) {
    // Example: attributes 0x1000C shifted right by 13 give 8, masked by 0x3F still 8. A short
    // record or a zero field falls back to 8.
    if (tpi_record_end(record) - record < 12) return 8;
    u32 size = (cv_read_u32(record + kPointerAttributes) >> 13) & 0x3F;
    return size ? size : 8;
}

} // namespace

const u8* cv_get_class_record(const TpiView* view, u32 type_index) {
    return aggregate_record(view, type_index, is_class_kind);
}
const u8* cv_get_class2_record(const TpiView* view, u32 type_index) {
    return aggregate_record(view, type_index, is_class2_kind);
}
const u8* cv_get_union_record(const TpiView* view, u32 type_index) {
    return aggregate_record(view, type_index, is_union_kind);
}

// Each getter strips modifiers again and resolves forward references; offset 6 from the kind is
// the field-list index of all six kinds.
const u8* cv_get_aggregate_fieldlist(const TpiView* view, u32 type_index) {
    const u8* record = cv_strip_modifiers(view, type_index);
    if (!record) return nullptr;
    u16 kind = cv_record_kind(record);
    const u8* definition = nullptr;
    if (is_class_kind(kind)) definition = cv_get_class_record(view, type_index);
    else if (is_class2_kind(kind)) definition = cv_get_class2_record(view, type_index);
    else if (kind == LF_UNION) definition = cv_get_union_record(view, type_index);
    return definition ? cv_get_fieldlist(view, cv_read_u32(definition + 6)) : nullptr;
}

u64 cv_child_count(const TpiView* view, u32 type_index) {
    // A basic pointer index has one row, its pointee.
    if (cv_basic_is_pointer(type_index)) return 1;
    const u8* record = cv_strip_modifiers(view, type_index);
    if (!record) return 0;
    u16 kind = cv_record_kind(record);
    if (cv_is_aggregate_kind(kind)) return aggregate_member_count(view, type_index);
    if (kind == LF_ARRAY) {
        if (tpi_record_end(record) - record < 12) return 0;
        u64 element = cv_type_size(view, cv_read_u32(record + kArrayElementType));
        // Example: a 40-byte array of 4-byte elements has 10 rows; a zero element size gives 0
        // rather than dividing by zero.
        return element ? numeric_at(record, kArraySize) / element : 0;
    }
    if (kind == LF_POINTER) {
        if (tpi_record_end(record) - record < 8) return 0;
        u32 pointee = cv_read_u32(record + kPointerType);
        const u8* target = cv_strip_modifiers(view, pointee);
        // A pointer to an aggregate lists that aggregate's members directly, as cv_child_at does;
        // any other pointee is one row.
        if (!target || !cv_is_aggregate_kind(cv_record_kind(target))) return 1;
        return aggregate_member_count(view, pointee);
    }
    return 0;
}

u64 cv_type_size(const TpiView* view, u32 type_index) {
    if (type_index < kCvFirstTypeIndex) return cv_basic_size(type_index);
    const u8* record = tpi_record(view, type_index);
    // Modifier and bit-field chains are short; the bound only stops cycles in damaged data.
    for (u32 hops = 0; record; ++hops) {
        u16 kind = cv_record_kind(record);
        if (kind != LF_MODIFIER && kind != LF_BITFIELD) break;
        if (hops == 64 || tpi_record_end(record) - record < 8) return 0;
        u32 underlying = cv_read_u32(record + kModifierType); // the bit field's type stands at the same place
        if (underlying < kCvFirstTypeIndex) return cv_basic_size(underlying);
        record = tpi_record(view, underlying);
    }
    if (!record) return 0;
    u16 kind = cv_record_kind(record);
    switch (kind) {
    case LF_POINTER:
        return pointer_size(record);
    case LF_PROCEDURE:
        // Procedure types are sized as 8-byte code addresses.
        return 8;
    case LF_ARRAY:
        return numeric_at(record, kArraySize);
    case LF_ENUM: {
        if (tpi_record_end(record) - record < 12) return 0;
        u32 underlying = cv_read_u32(record + kEnumUnderlyingType);
        // The underlying type is accepted as a basic type or one modifier over a basic type;
        // anything else sizes as 0.
        if (underlying < kCvFirstTypeIndex) return cv_basic_size(underlying);
        const u8* modifier = tpi_record(view, underlying);
        if (!modifier || cv_record_kind(modifier) != LF_MODIFIER || tpi_record_end(modifier) - modifier < 8) return 0;
        u32 modified = cv_read_u32(modifier + kModifierType);
        return modified < kCvFirstTypeIndex ? cv_basic_size(modified) : 0;
    }
    default:
        break;
    }
    if (!cv_is_aggregate_kind(kind) || !holds_aggregate_fields(record)) return 0;
    if (property_of(record) & kCvPropForwardRef) {
        // The definition is resolved from the original index and must have the same kind, hold its
        // fields and not be a forward reference itself.
        const u8* definition = cv_strip_modifiers(view, cv_resolve_forward_ref(view, type_index));
        if (!definition || cv_record_kind(definition) != kind || !holds_aggregate_fields(definition) ||
            (property_of(definition) & kCvPropForwardRef))
            return 0;
        record = definition;
    }
    // Both the forward reference and its definition have this kind, so one offset serves either.
    return numeric_at(record, size_field_offset(kind));
}
