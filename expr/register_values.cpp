/*
 * Turns register contents into evaluator values. A scalar register becomes a pointer, enumerator,
 * floating or integer value, chosen by its type. A small aggregate keeps a copy of its bytes plus
 * two bit masks: one for the bytes that are present and one for the bytes lost at the frame.
 * Member access on such an aggregate cuts out the member's bytes and masks at its offset and feeds
 * them back through the same two builders.
 */
#include "expr/register_values.h"

#include <string.h>

#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/value_ops.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"

bool eval_value_from_bits(ModuleRecord* module, u32 type, u64 bits, u8 not_current, ExprValue* out) {
    // Modifiers are stripped first so that a const or volatile type is classified by the type it
    // qualifies.
    type = eval_strip_modifiers(module, type);
    *out = ExprValue{};
    EvalPointerInfo pointer;
    u32 underlying = 0;
    u32 width = 0;
    bool is_signed = false;
    if (eval_pointer_type(module, type, &pointer)) {
        out->kind = kValueAddress;
        out->object.type_index = pointer.pointee;
        out->object.address = bits;
        out->object.module = module;
        out->pointer_depth = 1;
    } else if (eval_enum_type(module, type, &underlying)) {
        value_make_enumerator(out, module, type, bits);
    } else if (type == kCvReal32 || type == kCvReal64) {
        out->kind = kValueFloating;
        out->floating.type = type;
        // Only the first 4 bytes of bits are taken for a 32-bit float.
        if (type == kCvReal32) memcpy(&out->floating.f32_value, &bits, 4);
        else memcpy(&out->floating.f64_value, &bits, 8);
    } else if (value_integral_group(type, &width, &is_signed)) {
        value_make_integer(out, type, bits);
    } else {
        return false;
    }
    out->not_current = not_current;
    return true;
}

bool eval_aggregate_in_registers(ModuleRecord* module, u32 type, const u8* bytes, u32 present, u32 lost,
                                 u8 not_current, ExprValue* out) {
    bool is_union = false;
    u64 size = eval_type_size(module, type);
    if (!eval_aggregate_record(module, type, &is_union) || size == 0 || size > kEvalRegisterBytes) return false;
    *out = ExprValue{};
    out->kind = kValueInRegisters;
    out->in_registers.type_index = type;
    out->in_registers.module = module;
    // One bit per byte of the aggregate: size 12 gives 0xFFF, and 32 bytes or more give all 32
    // bits. lost drops any byte also marked present, so no byte is both.
    u32 mask = (size < 32 ? (1u << size) : 0u) - 1;
    out->in_registers.present = present & mask;
    out->in_registers.lost = lost & mask & ~present;
    memcpy(out->in_registers.bytes, bytes, size);
    out->not_current = not_current;
    return true;
}

bool eval_member_in_registers(EvalContext* context, const ExprValue* base, const char* name, u64 length,
                              ExprValue* out) {
    ModuleRecord* module = base->in_registers.module;
    bool is_union = false;
    const u8* aggregate = eval_aggregate_record(module, base->in_registers.type_index, &is_union);
    u32 offset = 0;
    const u8* member = aggregate ? cv_find_member(eval_module_types(module), aggregate, name, length, &offset) : nullptr;
    if (!member) {
        if (is_union) eval_set_error(context, "Union field not found");
        else eval_set_error(context, "Structure field '%.*s' not found", static_cast<int>(length), name);
        return false;
    }
    u32 type = cv_read_u32(member + kMemberType);
    u64 size = eval_type_size(module, type);
    if (size == 0 || offset >= kEvalRegisterBytes || size > kEvalRegisterBytes - offset) {
        eval_set_error(context, "%s", kEvalOptimizedOutText);
        return false;
    }
    // Example: a 4-byte member at offset 4 gives wanted 0xF0. Shifting present and lost right by
    // the offset below puts the member's first byte at bit 0 for the nested call.
    u32 wanted = ((size < 32 ? (1u << size) : 0u) - 1) << offset;
    const u8* bytes = base->in_registers.bytes + offset;
    u32 present = base->in_registers.present >> offset;
    u32 lost = base->in_registers.lost >> offset;
    // A member that is itself an aggregate keeps the bytes it has; a scalar needs all of its own.
    if (eval_aggregate_in_registers(module, type, bytes, present, lost, base->not_current, out)) return true;
    // A scalar is built from one u64, so it needs every wanted byte present and at most 8 bytes.
    // If any wanted byte is lost at the frame, the error is kEvalNotAtFrameText instead of the
    // optimized-out text.
    if ((base->in_registers.present & wanted) != wanted || size > 8) {
        bool gone_at_frame = (base->in_registers.lost & wanted) != 0;
        eval_set_error(context, "%s", gone_at_frame ? kEvalNotAtFrameText : kEvalOptimizedOutText);
        return false;
    }
    u64 bits = 0;
    memcpy(&bits, bytes, size);
    if (eval_value_from_bits(module, type, bits, base->not_current, out)) return true;
    eval_set_error(context, "%s", kEvalOptimizedOutText);
    return false;
}
