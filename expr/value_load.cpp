/*
 * Reads values from the target's memory into LoadedValue form for the operators. value_load
 * dispatches on the ExprValue kind. Lvalues are read through their stripped type as a pointer,
 * scalar, bit-field, enum or array, while values already computed are copied across. A failed read
 * doesn't stop evaluation; it sets kEvalFlagReadFailed on the context and yields zero bits.
 * Integral results are cut to their type's width before they are returned.
 */
#include <string.h>

#include "expr/eval_types.h"
#include "expr/value_ops.h"
#include "expr/value_record.h"
#include "foundation/memory_view.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"

bool eval_read_target(EvalContext* context, u64 address, void* buffer, u64 size) {
    // A missing memory view, an address range that wraps past 2^64, or a short read all count as
    // failure.
    if (!context->memory || address + size < address) return false;
    u64 got = 0;
    return memview_read_program(context->memory, address, buffer, size, &got) && got == size;
}

u64 value_read_pointer(EvalContext* context, u64 address) {
    u64 pointer = 0;
    // Always reads 8 bytes; a failed read gives a null pointer and sets the flag.
    if (!eval_read_target(context, address, &pointer, 8)) {
        context->flags |= kEvalFlagReadFailed;
        return 0;
    }
    return pointer;
}

// Reads width bytes into the low end of a zeroed u64. The type is normalised to its group's
// fixed-width type even when the read fails. A non-integral type keeps its code, gets zero bits
// and sets no flag.
void value_read_integral(IntegralValue* out, EvalContext* context, u32 basic_type, u64 address) {
    u32 width = 0;
    bool is_signed = false;
    out->type = basic_type;
    out->bits = 0;
    if (!value_integral_group(basic_type, &width, &is_signed)) return;
    // A bool reads as an unsigned byte.
    out->type = basic_type == kCvBool08 ? kCvUInt1 : value_fixed_width_type(width, is_signed);
    u64 bits = 0;
    if (!eval_read_target(context, address, &bits, width)) {
        context->flags |= kEvalFlagReadFailed;
        return;
    }
    out->bits = bits;
}

namespace {

// Reals read 4 or 8 raw bytes into bits; integral types go through value_read_integral; any other
// type leaves out as it was.
void load_scalar_at(LoadedValue* out, EvalContext* context, u32 basic_type, u64 address) {
    if (basic_type == kCvReal32 || basic_type == kCvReal64) {
        out->load_class = kLoadScalar;
        out->floating = 1;
        out->basic_type = basic_type;
        out->bits = 0;
        if (!eval_read_target(context, address, &out->bits, basic_type == kCvReal32 ? 4 : 8)) {
            out->bits = 0;
            context->flags |= kEvalFlagReadFailed;
        }
        return;
    }
    u32 width = 0;
    bool is_signed = false;
    if (!value_integral_group(basic_type, &width, &is_signed)) return;
    IntegralValue integral;
    value_read_integral(&integral, context, basic_type, address);
    out->load_class = kLoadScalar;
    out->floating = 0;
    out->basic_type = integral.type;
    out->bits = integral.bits;
}

void load_pointer(LoadedValue* out, u32 pointee, u64 address, u32 depth, ModuleRecord* module) {
    out->load_class = kLoadPointer;
    out->pointee_type = pointee;
    out->address = address;
    out->depth = depth;
    out->module = module;
}

// A bit-field is an integer of its declared type (an enum's underlying type for an enum bit-field):
// its bits of the storage unit at the member's offset, sign-extended from their own width when that
// type is signed (a bool's bits are not).
void load_bitfield(LoadedValue* out, EvalContext* context, const EvalBitfield* field, u64 address) {
    u32 width = 0;
    bool type_signed = false;
    if (!value_integral_group(field->bits_type, &width, &type_signed)) return;
    // A field past 64 bits from its storage unit's start is damage: nothing to load.
    u32 end = field->position + field->length;
    if (field->length == 0 || end > 64) return;
    // At least the type's width is read, and more when the field runs past it: position 5 and
    // length 6 in an int1 end at bit 11, so 2 bytes are read.
    u32 bytes = (end + 7) / 8 > width ? (end + 7) / 8 : width;
    u64 raw = 0;
    if (!eval_read_target(context, address, &raw, bytes)) {
        context->flags |= kEvalFlagReadFailed;
        raw = 0;
    }
    // Shifts the field down and keeps its length bits; a length of 64 skips the mask, whose shift
    // would be 64. The result passes through vrec_sign_extend only when field->is_signed.
    u64 bits = raw >> field->position;
    if (field->length < 64) bits &= (u64(1) << field->length) - 1;
    if (field->is_signed) bits = vrec_sign_extend(bits, field->length);
    out->load_class = kLoadScalar;
    out->floating = 0;
    // Signedness here comes from field->is_signed, and the result is cut to the declared type's
    // width.
    out->basic_type = value_fixed_width_type(width, field->is_signed);
    out->bits = value_truncate(bits, width);
}

// Order matters: basic types come first, then bit-field, enum, pointer and array. An enum whose
// underlying type isn't basic, or a type matching none of these, loads nothing.
void load_lvalue(LoadedValue* out, EvalContext* context, const ExprValue* value) {
    if (value->not_current) context->flags |= kEvalFlagNotCurrentLoaded;
    ModuleRecord* module = value->object.module;
    u64 address = value->object.address;
    u32 type = eval_strip_modifiers(module, value->object.type_index);
    if (type < kCvFirstTypeIndex) {
        if (cv_basic_is_pointer(type)) {
            load_pointer(out, cv_basic_pointee(type), value_read_pointer(context, address), 1, module);
            return;
        }
        load_scalar_at(out, context, type, address);
        return;
    }
    EvalBitfield bitfield;
    if (eval_bitfield_type(module, type, &bitfield)) {
        load_bitfield(out, context, &bitfield, address);
        return;
    }
    u32 underlying = 0;
    if (eval_enum_type(module, type, &underlying)) {
        if (underlying < kCvFirstTypeIndex) load_scalar_at(out, context, underlying, address);
        return;
    }
    EvalPointerInfo pointer;
    if (eval_pointer_type(module, type, &pointer)) {
        load_pointer(out, pointer.pointee, value_read_pointer(context, address), 1, module);
        return;
    }
    u32 element = 0;
    // An array loads as a pointer to its element type at the array's own address, with nothing
    // read.
    if (eval_array_type(module, type, &element)) load_pointer(out, element, address, 1, module);
}

} // namespace

LoadedValue value_load(LoadedValue* out, EvalContext* context, const ExprValue* value) {
    // Because of zeroing first, a kind with nothing to load, or an lvalue of an unloadable type,
    // returns with every field zero.
    memset(out, 0, sizeof(*out));
    switch (value->kind) {
    case kValueLvalue:
        load_lvalue(out, context, value);
        break;
    case kValueAddress:
        // An address keeps its recorded depth; a counted view always loads as depth 1.
        load_pointer(out, value->object.type_index, value->object.address, value->pointer_depth, value->object.module);
        break;
    case kValueCountedView:
        load_pointer(out, value->object.type_index, value->object.address, 1, value->object.module);
        break;
    case kValueInteger:
        out->load_class = kLoadScalar;
        out->basic_type = value->integer.type;
        out->bits = value->integer.bits;
        break;
    case kValueCharacter:
        out->load_class = kLoadScalar;
        out->basic_type = kCvRChar;
        out->bits = value->character.value;
        break;
    case kValueEnumerator:
        out->load_class = kLoadScalar;
        out->basic_type = value->enumerator.underlying;
        out->bits = value->enumerator.value;
        break;
    case kValueFloating:
        out->load_class = kLoadScalar;
        out->floating = 1;
        out->basic_type = value->floating.type;
        if (value->floating.type == kCvReal32) out->f32_value = value->floating.f32_value;
        else out->f64_value = value->floating.f64_value;
        break;
    default:
        break;
    }
    // Integral bits outside the type's width never reach an operator.
    if (out->load_class == kLoadScalar && !out->floating) {
        u32 width = 0;
        bool is_signed = false;
        if (value_integral_group(out->basic_type, &width, &is_signed)) out->bits = value_truncate(out->bits, width);
    }
    return *out;
}

// Pointers give their address. Integers are extended by their signedness, so an int1 of 0xFF gives
// 0xFFFFFFFFFFFFFFFF. Floating and unloaded values return false.
bool value_to_u64(EvalContext* context, const ExprValue* value, u64* out) {
    LoadedValue loaded;
    value_load(&loaded, context, value);
    if (loaded.load_class == kLoadPointer) {
        *out = loaded.address;
        return true;
    }
    if (loaded.load_class != kLoadScalar || loaded.floating) return false;
    u32 width = 0;
    bool is_signed = false;
    if (!value_integral_group(loaded.basic_type, &width, &is_signed)) return false;
    *out = value_extend(loaded.bits, width, is_signed);
    return true;
}
