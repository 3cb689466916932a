/*
 * Turns a typed object in target memory into a tree of value records, chosen by the kind of its
 * CodeView type. emit_value follows modifiers, pointers to procedures and forward references for
 * up to kVrecMaxNesting hops, then hands off to a writer for that kind. Each writer opens a typed
 * header, puts its payload, sets flags for unreadable, changed, not-current and expandable values,
 * and writes an expanded node's children through vrec_emit_child_value inside a length frame. The
 * recursion shares the writer's nesting depth, full flag and next_node_id; ids are taken in
 * writing order. vrec_child_count follows the same walk to give the number of children a node
 * announces.
 */
#include "expr/value_serializer.h"

#include <stdio.h>
#include <string.h>

#include "expr/eval_types.h"
#include "expr/type_name_format.h"
#include "expr/value_preview.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/module_record.h"
#include "symbols/tpi.h"

namespace {

const TpiView* types_of(const ModuleRecord* module) { return vrec_module_types(module); }
// A null node id is written as id 0.
u32 id_of(const u32* node_id) { return node_id ? *node_id : 0; }
u32 not_current_flag(u8 not_current) { return not_current ? kVrecFlagNotCurrent : 0; }
// Counts the bytes from the record's start to tpi_record_end; emit_value and vrec_child_count
// check this against the bytes each field read needs.
u64 record_size(const u8* record) { return static_cast<u64>(tpi_record_end(record) - record); }

// Header with the base and frozen flags, then the type text (length 0 when there is none).
VrecRecord begin_typed(VrecWriter* writer, u16 kind, const u32* node_id, u64 address, u64 size, const char* text) {
    // Every typed record carries the writer's base flags, plus kVrecFlagFrozen while the writer is
    // frozen.
    u32 flags = writer->base_flags | (writer->frozen ? kVrecFlagFrozen : 0);
    VrecRecord record = vrec_begin_record(writer, kind, id_of(node_id), address, flags, size);
    // A null or empty text is written as a zero u16 length, so readers always find a length at
    // this point.
    if (text && *text) vrec_put_text(writer, text);
    else vrec_put_u16(writer, 0);
    return record;
}

// Reads the numeric byte-count leaf at kArraySize, bounded by the record's end; a record shorter
// than 14 bytes gives 0, so its element count is 0.
u64 array_bytes(const u8* record) {
    u64 bytes = 0;
    if (record_size(record) >= 14) cv_read_numeric_within(record + kArraySize, tpi_record_end(record), &bytes);
    return bytes;
}

// The pointee's children stand directly under a pointer when it is an aggregate.
bool is_aggregate_type(const TpiView* view, u32 type_index) {
    // Modifiers are stripped first, so a const-qualified struct still counts as an aggregate.
    const u8* target = cv_strip_modifiers(view, type_index);
    return target && cv_is_udt_record(target);
}

// State that vrec_emit_members passes through cv_walk_fieldlist's void* user argument into
// write_member.
struct MemberWriter {
    VrecWriter* writer;
    ModuleRecord* module;
    u64 address;
    u8 not_current;
    bool expanded;
    // Members seen so far, counted whether or not they were written; it becomes the count that
    // vrec_emit_members returns.
    u32 count;
};

bool write_member(const u8* member, const char* name, u64 offset, void* user) {
    MemberWriter* state = static_cast<MemberWriter*>(user);
    // Returning false ends the walk. With a cap of N, member N+1 stops here before it is counted,
    // so count stays N.
    if (state->count == kVrecMaxChildCount) return false;
    ++state->count;
    if (state->expanded) {
        VrecWriter* writer = state->writer;
        // Each member takes the next id before its name and value are written, so member ids
        // follow field-list order.
        u32 child = writer->next_node_id++;
        vrec_put_text(writer, name);
        // The member's value sits at the aggregate's address plus the member's offset. A type that
        // writes nothing still leaves a kind-0 record, so the records match the count.
        vrec_emit_child_value(writer, &child, cv_read_u32(member + kMemberType), state->address + offset, state->module,
                              state->not_current, 0);
    }
    return true;
}

// Only LF_UNION gives a union record; every other aggregate kind is written as a class.
u16 aggregate_kind_of(u16 kind) { return kind == LF_UNION ? kVrecUnion : kVrecClass; }

// The payload is the size and then, for a node id, a preview block; the record is always flagged
// expandable. When expanded, a u16 count goes before a length-framed run of member records.
void emit_aggregate(VrecWriter* writer, u16 record_kind, u32 type_index, const char* text, u64 address,
                    ModuleRecord* module, u8 not_current, u32* node_id, bool expanded) {
    const TpiView* view = types_of(module);
    u64 size = cv_type_size(view, type_index);
    VrecRecord record = begin_typed(writer, record_kind, node_id, address, size, text);
    vrec_put_u64(writer, size);
    if (node_id) vrec_emit_preview_block(writer, module, type_index, address);
    vrec_add_flags(record, kVrecFlagExpandable | not_current_flag(not_current));
    if (expanded) {
        vrec_add_flags(record, kVrecFlagChildren);
        // The count is known only after the field-list walk, so two bytes are reserved here and
        // filled in by vrec_patch_u16.
        u8* count_at = vrec_reserve(writer, 2);
        VrecLength length = vrec_open_length(writer);
        u16 count = vrec_emit_members(writer, true, cv_get_aggregate_fieldlist(view, type_index), node_id, address,
                                      module, not_current);
        vrec_patch_u16(count_at, count);
        vrec_close_length(writer, length);
    }
    vrec_end_record(writer, record);
}

// Element i sits at address + i * element_size; for 4-byte elements at 0x1000, element 2 is at
// 0x1008. Once the writer is full the loop stops, but the length frame is still closed.
void emit_elements(VrecWriter* writer, u32 element_type, u64 address, u64 element_size, u64 count,
                   ModuleRecord* module, u8 not_current) {
    VrecLength length = vrec_open_length(writer);
    for (u64 i = 0; i < count && !writer->full; ++i) {
        u32 child = writer->next_node_id++;
        vrec_emit_child_value(writer, &child, element_type, address + i * element_size, module, not_current, 0);
    }
    vrec_close_length(writer, length);
}

// False when the type writes nothing.
bool emit_value(VrecWriter* writer, u32* node_id, u32 type_index, u64 address, ModuleRecord* module, u8 not_current,
                u32 extra_flags) {
    const TpiView* view = types_of(module);
    const char* text = cv_type_name_text(view, type_index);
    if (type_index < kCvFirstTypeIndex) {
        vrec_emit_basic(writer, node_id, type_index, text, address, module, not_current);
        return true;
    }
    // The expand question is asked once, for the original node id, before the type is resolved.
    bool expanded = vrec_node_expanded(writer, node_id, 0);
    u32 type = type_index;
    // Each hop replaces type with the record it refers to; a chain longer than kVrecMaxNesting
    // leaves the loop and writes nothing.
    for (i32 hops = 0; hops < kVrecMaxNesting; ++hops) {
        const u8* record = tpi_record(view, type);
        if (!record) return false;
        u16 kind = cv_record_kind(record);
        u64 size = record_size(record);
        switch (kind) {
        case LF_MODIFIER:
            // Each case returns false when the record is shorter than the fields it reads, so
            // vrec_emit_child_value writes a kind-0 record in its place.
            if (size < 8) return false;
            type = cv_read_u32(record + kModifierType);
            if (type < kCvFirstTypeIndex) {
                vrec_emit_basic(writer, node_id, type, text, address, module, not_current);
                return true;
            }
            continue;
        case LF_POINTER: {
            if (size < 12) return false;
            const u8* pointee = tpi_record(view, cv_read_u32(record + kPointerType));
            // A pointer to a procedure continues with the procedure type, which is then written as
            // a function-pointer record from the 8 bytes at address.
            if (pointee && cv_record_kind(pointee) == LF_PROCEDURE) {
                type = cv_read_u32(record + kPointerType);
                continue;
            }
            vrec_emit_pointer(writer, record, type, text, address, module, not_current, node_id, expanded);
            return true;
        }
        case LF_PROCEDURE:
            vrec_emit_function_pointer(writer, type, address, module, not_current, node_id);
            return true;
        case LF_BITFIELD:
            if (size < 10) return false;
            vrec_emit_bitfield(writer, record, text, address, module, not_current, node_id);
            return true;
        case LF_ARRAY:
            if (size < 14) return false;
            vrec_emit_array(writer, type, record, cv_read_u32(record + kArrayElementType), text, address, module,
                            not_current, node_id, expanded);
            return true;
        case LF_ENUM: {
            if (size < 16) return false;
            // The enum's value width comes from its basic underlying type. A missing underlying
            // type, or a size of 0 or above 8, reads 4 bytes as signed. An unsigned 2-byte
            // underlying type reads 2 bytes as unsigned.
            u32 underlying = vrec_enum_underlying(module, record);
            u64 value_size = underlying && underlying < kCvFirstTypeIndex ? cv_basic_size(underlying) : 0;
            bool is_signed = true;
            if (value_size == 0 || value_size > 8) value_size = 4;
            else is_signed = cv_basic_is_signed(underlying);
            u64 value = 0, before = 0;
            bool readable = vrec_read(writer, address, &value, value_size);
            // A signed value is widened by vrec_sign_extend from value_size * 8 bits, so the same
            // width is used for both the current and the previous value.
            if (readable && is_signed) value = vrec_sign_extend(value, static_cast<u32>(value_size * 8));
            bool changed = false;
            // A value is marked changed only when both the current read and the previous read
            // succeed and they differ.
            if (readable && vrec_read_previous(writer, address, &before, value_size)) {
                if (is_signed) before = vrec_sign_extend(before, static_cast<u32>(value_size * 8));
                changed = before != value;
            }
            vrec_emit_enum(writer, module, cv_udt_name(record), record, value, is_signed, readable, not_current,
                           node_id, address, changed);
            return true;
        }
        default:
            break;
        }
        // Kinds not handled above, and aggregates without a readable property field, write
        // nothing.
        if (!cv_is_aggregate_kind(kind)) return false;
        u32 property = 0;
        if (!cv_udt_property(record, &property)) return false;
        // A forward reference is replaced by its definition. When none is found, a basic record
        // with index 0 is written so the node still appears.
        if (property & kCvPropForwardRef) {
            type = cv_resolve_forward_ref(view, type);
            if (!type) {
                vrec_emit_basic(writer, node_id, 0, text, address, module, not_current);
                return true;
            }
            continue;
        }
        // Members are written when this node is expanded, or when the caller asked with
        // kVrecFlagChildren. Pointers do this so that a pointee aggregate's members show directly
        // under the pointer.
        bool members = expanded || (extra_flags & kVrecFlagChildren);
        // LF_CLASS2 and LF_STRUCTURE2 go to vrec_emit_class2; every other aggregate kind goes to
        // vrec_emit_class, which picks union or class from the record.
        if (kind == LF_UNION) vrec_emit_union(writer, record, type, text, address, module, not_current, node_id, members);
        else if (kind == LF_CLASS2 || kind == LF_STRUCTURE2)
            vrec_emit_class2(writer, record, type, text, address, module, not_current, node_id, members);
        else vrec_emit_class(writer, record, type, text, address, module, not_current, node_id, members);
        return true;
    }
    return false;
}

// Aggregate members counted as vrec_emit_members counts them.
u64 member_count(const TpiView* view, u32 type_index) {
    u64 count = 0;
    cv_walk_fieldlist(view, cv_get_aggregate_fieldlist(view, type_index), 0, cv_count_member_cb, &count);
    // Uses the same cap as write_member, so announced counts match written counts.
    return count < kVrecMaxChildCount ? count : kVrecMaxChildCount;
}

} // namespace

void vrec_emit_value(VrecWriter* writer, u32* node_id, u32 type_index, u64 address, ModuleRecord* module,
                     u8 not_current, u32 extra_flags) {
    // A full stream takes no more records: the walk ends there.
    if (writer->full || writer->nesting >= kVrecMaxNesting) return;
    // Depth is raised around the call and restored afterwards, so siblings are checked at the same
    // depth. At the limit this entry point writes nothing at all.
    ++writer->nesting;
    emit_value(writer, node_id, type_index, address, module, not_current, extra_flags);
    --writer->nesting;
}

void vrec_emit_child_value(VrecWriter* writer, u32* node_id, u32 type_index, u64 address, ModuleRecord* module,
                           u8 not_current, u32 extra_flags) {
    // Once the stream is full, not even a kind-0 record is written.
    if (writer->full) return;
    bool written = false;
    if (writer->nesting < kVrecMaxNesting) {
        ++writer->nesting;
        written = emit_value(writer, node_id, type_index, address, module, not_current, extra_flags);
        --writer->nesting;
    }
    // A kind-0 record takes the place of a type that wrote nothing, or of a call made past the
    // nesting limit.
    if (!written) vrec_emit_empty(writer, kVrecNoType, id_of(node_id));
}

void vrec_emit_basic(VrecWriter* writer, u32* node_id, u32 type_index, const char* text, u64 address,
                     ModuleRecord* module, u8 not_current) {
    // A basic pointer index is written as a pointer record with no LF_POINTER record; its pointee
    // comes from cv_basic_pointee.
    if (cv_basic_is_pointer(type_index)) {
        vrec_emit_pointer(writer, nullptr, type_index, text, address, module, not_current, node_id,
                          vrec_node_expanded(writer, node_id, 0));
        return;
    }
    // The no-type and void indices give an empty record of their own kind.
    if (type_index == kVrecNoType || type_index == kVrecVoid) {
        vrec_emit_empty(writer, static_cast<u16>(type_index), id_of(node_id));
        return;
    }
    u64 size = cv_basic_size(type_index);
    VrecRecord record = begin_typed(writer, static_cast<u16>(type_index), node_id, address, size, text);
    // Values up to 32 bytes are read into the buffer and written. A larger size only reserves its
    // bytes and is marked unreadable, because readable stays false.
    u8 bytes[32] = {}, before[32] = {};
    bool readable = size <= sizeof bytes && vrec_read(writer, address, bytes, size);
    if (size <= sizeof bytes) vrec_put_bytes(writer, bytes, size);
    else vrec_reserve(writer, size);
    if (!readable) vrec_add_flags(record, kVrecFlagUnreadable);
    else if (vrec_read_previous(writer, address, before, size) && memcmp(before, bytes, size) != 0)
        vrec_add_flags(record, kVrecFlagChanged);
    vrec_add_flags(record, not_current_flag(not_current));
    vrec_end_record(writer, record);
}

// The size is worked out the same way emit_value does it, so the record's width matches the width
// the caller read. The payload is a signedness byte, the value, the size, and then the
// enumerator's name, or a zero length when no enumerator matches.
void vrec_emit_enum(VrecWriter* writer, ModuleRecord* module, const char* text, const u8* enum_record, u64 value,
                    u8 is_signed, bool readable, u8 not_current, u32* node_id, u64 address, bool changed) {
    u32 underlying = vrec_enum_underlying(module, enum_record);
    u64 size = underlying && underlying < kCvFirstTypeIndex ? cv_basic_size(underlying) : 0;
    if (size == 0 || size > 8) size = 4;
    VrecRecord record = begin_typed(writer, kVrecEnum, node_id, address, size, text);
    vrec_add_flags(record, (readable ? 0 : kVrecFlagUnreadable) | (changed ? kVrecFlagChanged : 0) |
                               not_current_flag(not_current));
    vrec_put_u8(writer, is_signed);
    vrec_put_u64(writer, value);
    vrec_put_u64(writer, size);
    const u8* list = vrec_enum_fieldlist(module, enum_record);
    // With no field list, the type text is written where the enumerator name would go.
    if (!list) {
        vrec_put_text(writer, text);
    } else {
        const char* name = cv_fieldlist_enumerator_name_in_width(list, static_cast<i64>(value), size);
        if (name) vrec_put_text(writer, name);
        else vrec_put_u16(writer, 0);
    }
    vrec_end_record(writer, record);
}

void vrec_emit_pointer(VrecWriter* writer, const u8* pointer, u32 type_index, const char* text, u64 address,
                       ModuleRecord* module, u8 not_current, u32* node_id, bool expanded) {
    // The pointee comes from the LF_POINTER record, or from the basic index when no record is
    // given.
    u32 pointee = pointer ? cv_read_u32(pointer + kPointerType) : cv_basic_pointee(type_index);
    u64 value = 0, before = 0;
    bool readable = vrec_read(writer, address, &value, 8);
    VrecRecord record = begin_typed(writer, kVrecPointer, node_id, address, 8, text);
    vrec_add_flags(record, (readable ? 0 : kVrecFlagUnreadable) | not_current_flag(not_current));
    vrec_put_u64(writer, value);
    if (node_id) vrec_emit_preview_block(writer, module, type_index, address);
    bool expandable = false;
    if (readable) {
        if (vrec_read_previous(writer, address, &before, 8) && before != value) vrec_add_flags(record, kVrecFlagChanged);
        // A readable pointer is expandable unless its index is 0x0603.
        expandable = type_index != 0x0603;
        if (expandable) vrec_add_flags(record, kVrecFlagExpandable);
    }
    if (expanded && expandable) {
        vrec_add_flags(record, kVrecFlagChildren);
        // The pointee takes the next id. When the pointee is an aggregate, the id is handed back
        // so its first member takes the same value, and the flag tells readers that the members
        // stand directly under the pointer.
        u32 child = writer->next_node_id++;
        VrecLength length = vrec_open_length(writer);
        if (is_aggregate_type(types_of(module), pointee)) {
            --writer->next_node_id; // the aggregate's first member takes it
            vrec_add_flags(record, kVrecFlagPointerToAggregate);
        }
        // kVrecFlagChildren makes a pointee aggregate write its members even though its own node
        // was never asked whether it is expanded.
        vrec_emit_child_value(writer, &child, pointee, value, module, not_current, kVrecFlagChildren);
        vrec_close_length(writer, length);
    }
    vrec_end_record(writer, record);
}

// Writes a pointer of depth levels whose value is already known, so the header's address is 0. One
// level is peeled off per recursive call.
void vrec_emit_pointer_chain(VrecWriter* writer, u32 type_index, u64 value, u32 depth, ModuleRecord* module,
                             u8 not_current, u32* node_id) {
    const TpiView* view = types_of(module);
    char text[kTypeNameBufferSize];
    snprintf(text, sizeof text, "%s", cv_type_name_text(view, type_index));
    u64 used = strlen(text);
    // A structure's name ends in a space before its declarator; each " *" brings its own.
    while (used > 0 && text[used - 1] == ' ') text[--used] = 0;
    // Each pass copies three bytes, " *" and its terminator; used + 2 < sizeof text keeps all
    // three inside the buffer.
    for (u32 i = 0; i < depth && used + 2 < sizeof text; ++i, used += 2) memcpy(text + used, " *", 3);
    VrecRecord record = begin_typed(writer, kVrecPointer, node_id, 0, 8, text);
    vrec_add_flags(record, not_current_flag(not_current));
    vrec_put_u64(writer, value);
    if (node_id) {
        VrecLength length = vrec_open_length(writer);
        u32 counter = 0;
        // The preview is wrapped in one pair of braces for each level beyond the first, so depth 3
        // gives two opening and two closing braces.
        for (u32 i = 1; i < depth; ++i) vrec_put_u8(writer, kPreviewOpenBrace);
        vrec_emit_pointer_preview(writer, module, type_index, value, &counter, 0);
        for (u32 i = 1; i < depth; ++i) vrec_put_u8(writer, kPreviewCloseBrace);
        vrec_put_u8(writer, kPreviewEnd);
        vrec_close_length(writer, length);
    }
    // A single level to void has nothing to show, so it is not expandable.
    bool expandable = !(depth == 1 && type_index == kVrecVoid);
    if (expandable) vrec_add_flags(record, kVrecFlagExpandable);
    if (expandable && depth > 0 && vrec_node_expanded(writer, node_id, 0)) {
        vrec_add_flags(record, kVrecFlagChildren);
        u32 child = writer->next_node_id++;
        VrecLength length = vrec_open_length(writer);
        // Inner levels read the next pointer from value, flag it as unreadable or changed, and
        // recurse with depth - 1. An unreadable read recurses with target 0.
        if (depth > 1) {
            u64 target = 0, before = 0;
            if (!vrec_read(writer, value, &target, 8)) vrec_add_flags(record, kVrecFlagUnreadable);
            else if (vrec_read_previous(writer, value, &before, 8) && before != target)
                vrec_add_flags(record, kVrecFlagChanged);
            vrec_emit_pointer_chain(writer, type_index, target, depth - 1, module, not_current, &child);
        } else {
            // At the last level the pointee is written as in vrec_emit_pointer, including the id
            // hand-back for aggregates.
            if (is_aggregate_type(view, type_index)) {
                --writer->next_node_id;
                vrec_add_flags(record, kVrecFlagPointerToAggregate);
            }
            vrec_emit_child_value(writer, &child, type_index, value, module, not_current, kVrecFlagChildren);
        }
        vrec_close_length(writer, length);
    }
    vrec_end_record(writer, record);
}

void vrec_emit_function_pointer(VrecWriter* writer, u32 type_index, u64 address, ModuleRecord* module,
                                u8 not_current, u32* node_id) {
    u64 value = 0, before = 0;
    bool readable = vrec_read(writer, address, &value, 8);
    // The text is always the name of type_index, never text supplied by the caller.
    VrecRecord record =
        begin_typed(writer, kVrecFunctionPointer, node_id, address, 8, cv_type_name_text(types_of(module), type_index));
    if (!readable) vrec_add_flags(record, kVrecFlagUnreadable);
    else if (vrec_read_previous(writer, address, &before, 8) && before != value) vrec_add_flags(record, kVrecFlagChanged);
    vrec_add_flags(record, not_current_flag(not_current));
    vrec_put_u64(writer, value);
    vrec_end_record(writer, record);
}

void vrec_emit_class(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                     ModuleRecord* module, u8 not_current, u32* node_id, bool expanded) {
    // The record's own kind decides between a union record and a class record.
    emit_aggregate(writer, aggregate_kind_of(cv_record_kind(record)), type_index, text, address, module, not_current,
                   node_id, expanded);
}

void vrec_emit_class2(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                      ModuleRecord* module, u8 not_current, u32* node_id, bool expanded) {
    emit_aggregate(writer, kVrecClass, type_index, text, address, module, not_current, node_id, expanded);
}

void vrec_emit_union(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                     ModuleRecord* module, u8 not_current, u32* node_id, bool expanded) {
    emit_aggregate(writer, kVrecUnion, type_index, text, address, module, not_current, node_id, expanded);
}

u16 vrec_emit_members(VrecWriter* writer, bool expanded, const u8* list, u32* node_id, u64 address,
                      ModuleRecord* module, u8 not_current) {
    MemberWriter state = {writer, module, address, not_current, expanded, 0};
    // Returns the number of members walked, capped, whether or not they were written.
    cv_walk_fieldlist(types_of(module), list, 0, write_member, &state);
    return static_cast<u16>(state.count);
}

void vrec_emit_array(VrecWriter* writer, u32 type_index, const u8* record, u32 element_type, const char* text,
                     u64 address, ModuleRecord* module, u8 not_current, u32* node_id, bool expanded) {
    u64 bytes = array_bytes(record);
    u64 element_size = cv_type_size(types_of(module), element_type);
    // An element size of 0 gives a count of 0. For example, 40 bytes of 4-byte elements gives 10.
    u64 count = element_size ? bytes / element_size : 0;
    VrecRecord header = begin_typed(writer, kVrecArray, node_id, address, bytes, text);
    // Only the number of elements is capped; the header's size stays the array's full byte count.
    if (count > kVrecMaxArrayChildren) {
        count = kVrecMaxArrayChildren;
        vrec_add_flags(header, kVrecFlagCapped);
    }
    vrec_add_flags(header, not_current_flag(not_current));
    vrec_put_u64(writer, address);
    vrec_put_u64(writer, count);
    if (node_id) vrec_emit_preview_block(writer, module, type_index, address);
    vrec_add_flags(header, kVrecFlagExpandable);
    if (expanded) {
        vrec_add_flags(header, kVrecFlagChildren);
        emit_elements(writer, element_type, address, element_size, count, module, not_current);
    }
    vrec_end_record(writer, header);
}

void vrec_emit_array_of(VrecWriter* writer, u32 element_type, u64 address, u64 count, ModuleRecord* module,
                        u8 not_current, u32* node_id, bool expanded) {
    // Builds an array from an address and a count without any LF_ARRAY record. The name shows the
    // full count, while the size and children cover only the shown elements. For 5000 elements of
    // 4 bytes with a cap of 2048, the text is "T [5000]" and the size is 8192.
    u64 shown = count < kVrecMaxArrayChildren ? count : kVrecMaxArrayChildren;
    u64 element_size = cv_type_size(types_of(module), element_type);
    char text[kTypeNameBufferSize];
    snprintf(text, sizeof text, "%s [%llu]", cv_type_name_text(types_of(module), element_type),
             static_cast<unsigned long long>(count));
    VrecRecord header = begin_typed(writer, kVrecArray, node_id, address, shown * element_size, text);
    if (count > kVrecMaxArrayChildren) vrec_add_flags(header, kVrecFlagCapped);
    vrec_add_flags(header, not_current_flag(not_current));
    vrec_put_u64(writer, address);
    vrec_put_u64(writer, shown);
    // The preview writes the elements directly, ended by kPreviewEnd, instead of using
    // vrec_emit_preview_block, because there is no array type index.
    if (node_id) {
        VrecLength length = vrec_open_length(writer);
        u32 counter = 0;
        vrec_emit_array_elements(writer, module, element_type, address, element_size, shown, &counter, 0, true);
        vrec_put_u8(writer, kPreviewEnd);
        vrec_close_length(writer, length);
    }
    vrec_add_flags(header, kVrecFlagExpandable);
    if (expanded) {
        vrec_add_flags(header, kVrecFlagChildren);
        emit_elements(writer, element_type, address, element_size, shown, module, not_current);
    }
    vrec_end_record(writer, header);
}

void vrec_emit_bitfield(VrecWriter* writer, const u8* record, const char* text, u64 address, ModuleRecord* module,
                        u8 not_current, u32* node_id) {
    const TpiView* view = types_of(module);
    u32 underlying = cv_read_u32(record + kBitfieldType);
    // bits is the field's width and first is its lowest bit within the storage of the underlying
    // type.
    u32 bits = record[kBitfieldLength], first = record[kBitfieldPosition];
    u64 size = cv_type_size(view, underlying);
    // An enum's bits are signed as its underlying type's are; a bool's are not.
    bool is_signed = false;
    eval_bitfield_bits_type(module, underlying, &is_signed);
    // For bits 3, first 4 and raw 0xF5: shifting gives 0xF and masking gives 7. A signed field is
    // then widened from 3 bits by vrec_sign_extend. The guards on first and bits avoid shifts of
    // 64 or more.
    auto extract = [&](u64 raw) {
        u64 value = first < 64 ? raw >> first : 0;
        if (bits < 64) value &= (u64(1) << bits) - 1;
        return is_signed ? vrec_sign_extend(value, bits) : value;
    };
    u64 raw = 0, before = 0, value = 0;
    // Storage wider than 8 bytes is never read and is marked unreadable.
    bool readable = size <= 8 && vrec_read(writer, address, &raw, size);
    VrecRecord header = begin_typed(writer, kVrecBitfield, node_id, address, size, text);
    if (readable) {
        value = extract(raw);
        // The extracted fields are compared, not the raw storage, so changes to neighbouring bits
        // in the same storage do not mark this field as changed.
        if (vrec_read_previous(writer, address, &before, size) && extract(before) != value)
            vrec_add_flags(header, kVrecFlagChanged);
    } else {
        vrec_add_flags(header, kVrecFlagUnreadable);
    }
    vrec_add_flags(header, not_current_flag(not_current));
    // The payload order is signedness, storage size, width, position and value.
    vrec_put_u8(writer, is_signed);
    vrec_put_u16(writer, static_cast<u16>(size));
    vrec_put_u8(writer, static_cast<u8>(bits));
    vrec_put_u8(writer, static_cast<u8>(first));
    vrec_put_u64(writer, value);
    vrec_end_record(writer, header);
}

// Follows emit_value's walk to count what an expanded node shows. Basic pointers have one child,
// except index 0x0603. Pointers to procedures have none. A pointer to an aggregate has the
// aggregate's member count, because those members stand directly under it; any other pointer has
// 1.
u64 vrec_child_count(const ModuleRecord* module, u32 type_index) {
    const TpiView* view = types_of(module);
    if (type_index < kCvFirstTypeIndex) return cv_basic_is_pointer(type_index) && type_index != 0x0603 ? 1 : 0;
    u32 type = type_index;
    for (i32 hops = 0; hops < kVrecMaxNesting; ++hops) {
        const u8* record = tpi_record(view, type);
        if (!record) return 0;
        u16 kind = cv_record_kind(record);
        if (kind == LF_MODIFIER) {
            if (record_size(record) < 8) return 0;
            type = cv_read_u32(record + kModifierType);
            // A modifier over a basic type is counted as that basic type.
            if (type < kCvFirstTypeIndex) return vrec_child_count(module, type);
            continue;
        }
        if (kind == LF_POINTER) {
            if (record_size(record) < 12) return 0;
            u32 pointee = cv_read_u32(record + kPointerType);
            const u8* target = tpi_record(view, pointee);
            if (target && cv_record_kind(target) == LF_PROCEDURE) return 0;
            return is_aggregate_type(view, pointee) ? member_count(view, pointee) : 1;
        }
        if (kind == LF_ARRAY) {
            if (record_size(record) < 14) return 0;
            u64 element_size = cv_type_size(view, cv_read_u32(record + kArrayElementType));
            u64 count = element_size ? array_bytes(record) / element_size : 0;
            // Uses the same cap as vrec_emit_array, so the count matches the elements written.
            return count < kVrecMaxArrayChildren ? count : kVrecMaxArrayChildren;
        }
        if (cv_is_aggregate_kind(kind)) return member_count(view, type);
        return 0;
    }
    return 0;
}
