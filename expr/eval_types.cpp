/*
 * Classifies a module's type indices for the expression evaluator. Each query first follows
 * LF_MODIFIER records with eval_strip_modifiers, then reads the one record kind it expects
 * (pointer, array, enum, bit-field or aggregate). Records come through eval_type_record, and each
 * reader checks that the record reaches the field it reads before reading it; otherwise it returns
 * false, 0 or null. Basic indices below kCvFirstTypeIndex have no record and go to the cv_basic
 * helpers instead. A null module gives no type records.
 */
#include "expr/eval_types.h"

#include "expr/value_ops.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/module_record.h"
#include "symbols/tpi.h"

namespace {
// Modifier chains are one or two records long; the bound only stops cycles in damaged data.
constexpr u32 kMaxModifierHops = 32;

// Bytes from the record's start to the end that tpi_record_end reports.
u64 record_size(const u8* record) { return static_cast<u64>(tpi_record_end(record) - record); }
} // namespace

const TpiView* eval_module_types(ModuleRecord* module) { return module ? module_types(module) : nullptr; }

const u8* eval_type_record(ModuleRecord* module, u32 type_index) {
    const u8* record = tpi_record(eval_module_types(module), type_index);
    // Records shorter than 4 bytes are refused, so a kind can be read from any non-null result.
    if (!record || record_size(record) < 4) return nullptr;
    return record;
}

u16 eval_record_kind(const u8* record) { return record ? cv_record_kind(record) : 0; }

u32 eval_strip_modifiers(ModuleRecord* module, u32 type_index) {
    // After kMaxModifierHops hops the index reached is returned as is, even if it is still a
    // modifier.
    for (u32 hops = 0; hops < kMaxModifierHops; ++hops) {
        const u8* record = eval_type_record(module, type_index);
        // Stops at the first record that is no modifier (a null record has kind 0), or at a
        // modifier too short to hold its target index.
        if (eval_record_kind(record) != LF_MODIFIER || record_size(record) < kModifierType + 4) return type_index;
        type_index = cv_read_u32(record + kModifierType);
    }
    return type_index;
}

bool eval_pointer_type(ModuleRecord* module, u32 type_index, EvalPointerInfo* out) {
    u32 t = eval_strip_modifiers(module, type_index);
    // A basic index carries its pointer-ness in the index itself; such pointers get mode 0.
    if (t < kCvFirstTypeIndex) {
        if (!cv_basic_is_pointer(t)) return false;
        *out = {cv_basic_pointee(t), 0};
        return true;
    }
    const u8* record = eval_type_record(module, t);
    // The mode is three bits of the attributes word taken from kPointerModeShift up; for example,
    // mode bits of 4 give an rvalue reference as EvalPointerInfo describes.
    if (eval_record_kind(record) != LF_POINTER || record_size(record) < kPointerAttributes + 4) return false;
    *out = {cv_read_u32(record + kPointerType), (cv_read_u32(record + kPointerAttributes) >> kPointerModeShift) & 7};
    return true;
}

bool eval_array_type(ModuleRecord* module, u32 type_index, u32* out_element) {
    const u8* record = eval_type_record(module, eval_strip_modifiers(module, type_index));
    if (eval_record_kind(record) != LF_ARRAY || record_size(record) < kArrayElementType + 4) return false;
    *out_element = cv_read_u32(record + kArrayElementType);
    return true;
}

bool eval_enum_type(ModuleRecord* module, u32 type_index, u32* out_underlying) {
    const u8* record = eval_type_record(module, eval_strip_modifiers(module, type_index));
    if (eval_record_kind(record) != LF_ENUM || record_size(record) < kEnumUnderlyingType + 4) return false;
    // The underlying index goes through cv_strip_modifier on the module's types before it is
    // stored.
    u32 underlying = cv_read_u32(record + kEnumUnderlyingType);
    *out_underlying = cv_strip_modifier(eval_module_types(module), underlying);
    return true;
}

u32 eval_bitfield_bits_type(ModuleRecord* module, u32 declared_type, bool* out_signed) {
    u32 type = eval_strip_modifiers(module, declared_type);
    u32 underlying = 0;
    // An enum's bits read as its underlying type; basic indices skip the record lookup.
    if (type >= kCvFirstTypeIndex && eval_enum_type(module, type, &underlying)) type = underlying;
    u32 width = 0;
    *out_signed = false;
    // value_integral_group sets the signedness; a type outside the integral groups gives 0, with
    // out_signed left false.
    if (!value_integral_group(type, &width, out_signed)) return 0;
    // A bool is forced unsigned, so a one-bit bool field with its bit set reads as 1 and is not
    // sign-extended to -1.
    if (type == kCvBool08) *out_signed = false;
    return type;
}

bool eval_bitfield_type(ModuleRecord* module, u32 type_index, EvalBitfield* out) {
    const u8* record = eval_type_record(module, eval_strip_modifiers(module, type_index));
    // The position byte is the last one read, hence the +1 in the length check.
    if (eval_record_kind(record) != LF_BITFIELD || record_size(record) < kBitfieldPosition + 1) return false;
    out->base_type = eval_strip_modifiers(module, cv_read_u32(record + kBitfieldType));
    out->bits_type = eval_bitfield_bits_type(module, out->base_type, &out->is_signed);
    out->length = record[kBitfieldLength];
    out->position = record[kBitfieldPosition];
    return true;
}

u64 eval_type_size(ModuleRecord* module, u32 type_index) {
    // Basic types are sized without a module.
    if (type_index < kCvFirstTypeIndex) return cv_basic_size(type_index);
    if (!module) return 0;
    return cv_type_size(module_types(module), type_index);
}

const u8* eval_aggregate_record(ModuleRecord* module, u32 type_index, bool* out_union) {
    const TpiView* types = eval_module_types(module);
    *out_union = false;
    // out_union is cleared first, so it is false on every null return.
    if (!types || type_index < kCvFirstTypeIndex) return nullptr;
    type_index = eval_strip_modifiers(module, type_index);
    // Class-like lookups come before the union one; only a union hit sets out_union.
    if (const u8* r = cv_get_class_record(types, type_index)) return r;
    if (const u8* r = cv_get_class2_record(types, type_index)) return r;
    const u8* r = cv_get_union_record(types, type_index);
    *out_union = r != nullptr;
    return r;
}
