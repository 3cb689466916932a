/*
 * Writes value records for named values that may have no memory address, such as synthetic lists
 * and values held in registers. vrec_emit_synthetic_list writes a list node and, when it is
 * expanded, one child per entry. Each child goes through vrec_emit_named_value. It sends lvalues
 * to the memory-backed emitter, missing values to an error record and the rest to the register
 * emitter, falling back to an empty record.
 */
#include <stdio.h>
#include <string.h>

#include "expr/eval_value.h"
#include "expr/type_name_format.h"
#include "expr/value_ops.h"
#include "expr/value_serializer.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"

namespace {

// A typed record of a value that lives in a register, not in memory (optimised code): its address
// is 0 and its bytes are the value's own.
VrecRecord begin_register_record(VrecWriter* writer, u16 kind, u32 node_id, u64 size, const char* text,
                                 u8 not_current) {
    // Combines the writer's base flags with frozen and not-current when they are set; a null text
    // is written as empty.
    u32 flags = writer->base_flags | (writer->frozen ? kVrecFlagFrozen : 0) | (not_current ? kVrecFlagNotCurrent : 0);
    VrecRecord record = vrec_begin_record(writer, kind, node_id, 0, flags, size);
    vrec_put_text(writer, text ? text : "");
    return record;
}

// Scalars, enumerators and pointers held in registers; false for any other value.
bool emit_register_value(VrecWriter* writer, u32 node_id, const ExprValue& value) {
    u64 bits = 0;
    u32 type = 0;
    // Integers, characters and floats only gather a type and raw bytes here and share the basic
    // record after the switch; the other kinds write their own record and return.
    switch (value.kind) {
    case kValueInteger: type = value.integer.type; bits = value.integer.bits; break;
    case kValueCharacter: type = kCvRChar; bits = value.character.value; break;
    case kValueFloating:
        type = value.floating.type;
        if (type == kCvReal32) memcpy(&bits, &value.floating.f32_value, 4);
        else memcpy(&bits, &value.floating.f64_value, 8);
        break;
    case kValueEnumerator: {
        ModuleRecord* module = value.enumerator.module;
        const TpiView* view = vrec_module_types(module);
        const u8* enum_record = view ? cv_strip_modifiers(view, value.enumerator.enum_type) : nullptr;
        // Only a type that is LF_ENUM once modifiers are stripped is written; otherwise false
        // sends the caller to an empty record.
        if (!enum_record || cv_record_kind(enum_record) != LF_ENUM) return false;
        u32 width = 0;
        bool is_signed = false;
        value_integral_group(value.enumerator.underlying, &width, &is_signed);
        vrec_emit_enum(writer, module, cv_type_name_text(view, value.enumerator.enum_type), enum_record,
                       value.enumerator.value, is_signed ? 1 : 0, true, value.not_current, &node_id, 0, false);
        return true;
    }
    case kValueAddress: {
        // Handles a single-level pointer only; deeper ones return false.
        if (value.pointer_depth != 1) return false;
        const TpiView* view = vrec_module_types(value.object.module);
        char text[kTypeNameBufferSize];
        const char* pointee = cv_type_name_text(view, value.object.type_index);
        if (!pointee) pointee = "?";
        // A structure's name comes with the space left for a declarator ("State "): one space before '*'.
        int length = static_cast<int>(strlen(pointee));
        while (length > 0 && pointee[length - 1] == ' ') length--;
        snprintf(text, sizeof text, "%.*s *", length, pointee);
        VrecRecord record = begin_register_record(writer, kVrecPointer, node_id, 8, text, value.not_current);
        vrec_put_u64(writer, value.object.address);
        vrec_put_u64(writer, 0); // an empty preview block
        vrec_end_record(writer, record);
        return true;
    }
    case kValueInRegisters:
        vrec_emit_error_text(writer, node_id, value.not_current ? kVrecFlagNotCurrent : 0, kEvalHeldInRegistersText);
        return true;
    default: return false;
    }
    u64 size = cv_basic_size(type);
    // Sizes of 0, or above the 8 bytes held in bits, are refused.
    if (size == 0 || size > 8) return false;
    VrecRecord record = begin_register_record(writer, static_cast<u16>(type), node_id, size,
                                              cv_type_name_text(nullptr, type), value.not_current);
    vrec_put_bytes(writer, &bits, size);
    vrec_end_record(writer, record);
    return true;
}

} // namespace

// node_id_or_null may be null; the error and fallback records then use node id 0.
void vrec_emit_named_value(VrecWriter* writer, u32* node_id_or_null, const ExprValue* value) {
    u32 node_id = node_id_or_null ? *node_id_or_null : 0;
    if (value->kind == kValueLvalue)
        vrec_emit_child_value(writer, node_id_or_null, value->object.type_index, value->object.address, value->object.module,
                              value->not_current, 0);
    else if (eval_missing_value_text(value))
        vrec_emit_error_text(writer, node_id, 0, eval_missing_value_text(value));
    else if (!emit_register_value(writer, node_id, *value))
        vrec_emit_empty(writer, kVrecNoType, node_id); // nothing to show
}

void vrec_emit_synthetic_list(VrecWriter* writer, const char* name, u32 count, NamedValue* list, u32* node_id) {
    // Expansion state is keyed by the list's address. The node is marked expandable either way,
    // but children are written only when it is expanded.
    bool expanded = vrec_node_expanded(writer, node_id, reinterpret_cast<u64>(list));
    u32 flags = writer->base_flags | kVrecFlagList | (writer->frozen ? kVrecFlagFrozen : 0);
    VrecRecord record = vrec_begin_record(writer, kVrecClass, node_id ? *node_id : 0, 0, flags, 0);
    if (name && *name) vrec_put_text(writer, name);
    else vrec_put_u16(writer, 0);
    vrec_put_u64(writer, 0);
    if (node_id) vrec_put_u64(writer, 0); // an empty preview block
    vrec_add_flags(record, kVrecFlagExpandable);
    if (expanded) {
        vrec_add_flags(record, kVrecFlagChildren);
        // The child count is reserved ahead of the children and patched once the loop knows how
        // many it wrote.
        u8* count_at = vrec_reserve(writer, 2);
        VrecLength length = vrec_open_length(writer);
        // The count written is the entries that are there: a shorter list than its count must not
        // leave the reader looking for children that were never written.
        u32 written = 0;
        // Stops at the end of the chain, at count, or at kVrecMaxChildCount, whichever comes
        // first; each child takes a fresh node id from the writer.
        for (NamedValue* entry = list; entry && written < count && written < kVrecMaxChildCount;
             entry = entry->next, ++written) {
            u32 child = writer->next_node_id++;
            vrec_put_text(writer, entry->name ? entry->name : "");
            vrec_emit_named_value(writer, &child, &entry->value);
        }
        vrec_patch_u16(count_at, static_cast<u16>(written));
        vrec_close_length(writer, length);
    }
    vrec_end_record(writer, record);
}
