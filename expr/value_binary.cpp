/*
 * Evaluates the binary operators of an expression whose left operand is already a value.
 * eval_binary evaluates the right node, loads both sides as LoadedValue and dispatches on the
 * operator token. Arithmetic and bitwise operators first bring both sides to one type with
 * value_common_type, then compute on the raw 64-bit bits, or in double for floating values.
 * Pointer arithmetic scales the integer by the size that one step of the pointer covers.
 * Comparisons and logical operators yield a kCvInt4 of 0 or 1, and any error leaves the result
 * empty.
 */
#include <math.h>

#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_node.h"
#include "expr/expr_token.h"
#include "expr/value_ops.h"

namespace {

struct Group {
    u32 width;
    bool is_signed;
};

// Types that are not integral fall back to 8 bytes, unsigned, so the helpers always have a width
// to truncate or extend with.
Group group_of(u32 type) {
    Group g = {8, false};
    if (!value_integral_group(type, &g.width, &g.is_signed)) g = {8, false};
    return g;
}

// Sign-extends from the type's width even for an unsigned type; callers use the result only for
// signed groups.
i64 signed_of(const LoadedValue* v) {
    Group g = group_of(v->basic_type);
    return static_cast<i64>(value_extend(v->bits, g.width, true));
}

bool is_integral_scalar(const LoadedValue* v) { return v->load_class == kLoadScalar && !v->floating; }
bool is_scalar(const LoadedValue* v) { return v->load_class == kLoadScalar; }
bool is_pointer(const LoadedValue* v) { return v->load_class == kLoadPointer; }

f64 as_f64(const LoadedValue* v) { return v->basic_type == kCvReal32 ? static_cast<f64>(v->f32_value) : v->f64_value; }

void make_float(ExprValue* out, u32 type, f64 value) {
    LoadedValue scalar = {};
    scalar.load_class = kLoadScalar;
    scalar.floating = 1;
    scalar.basic_type = type;
    if (type == kCvReal32) scalar.f32_value = static_cast<f32>(value);
    else scalar.f64_value = value;
    value_from_scalar(out, &scalar);
}

void make_truth(ExprValue* out, bool truth) { value_make_integer(out, kCvInt4, truth ? 1 : 0); }

// Size of what one step of the pointer covers: the pointee, or a pointer when the value is a
// pointer chain (as the index operator steps).
u64 step_size(const LoadedValue* pointer) {
    // Depth 2 or more means the pointee is itself a pointer, taken as 8 bytes: for an int** p, p +
    // 1 moves 8 bytes whatever the size of int.
    if (pointer->depth >= 2) return 8;
    return eval_type_size(pointer->module, pointer->pointee_type);
}

void make_address(ExprValue* out, const LoadedValue* pointer, u64 address) {
    *out = ExprValue{};
    out->kind = kValueAddress;
    out->object.type_index = pointer->pointee_type;
    out->object.address = address;
    out->object.module = pointer->module;
    // A pointer chain keeps its depth; a single pointer gives depth 1.
    out->pointer_depth = pointer->depth >= 2 ? pointer->depth : 1;
}

void multiply_divide(ExprValue* out, EvalContext* context, LoadedValue* l, LoadedValue* r, u32 op) {
    if (!is_scalar(l) || !is_scalar(r)) return eval_set_error(context, "Operand requires arithmetic types");
    value_common_type(l, r);
    if (l->floating) {
        f64 a = as_f64(l), b = as_f64(r);
        if (op == kTokStar) return make_float(out, l->basic_type, a * b);
        // A zero divisor gives infinity rather than the "Divide by zero" error that integers get.
        if (b == 0.0) return make_float(out, l->basic_type, INFINITY);
        return make_float(out, l->basic_type, a / b);
    }
    Group g = group_of(l->basic_type);
    // The product is computed on the full 64 bits, the same way for signed and unsigned operands.
    if (op == kTokStar) return value_make_integer(out, l->basic_type, l->bits * r->bits);
    // The divisor is tested after truncation to the common width, so bits above that width cannot
    // hide a zero.
    if (value_truncate(r->bits, g.width) == 0) return eval_set_error(context, "Divide by zero");
    if (!g.is_signed) return value_make_integer(out, l->basic_type, l->bits / r->bits);
    // Both operands are sign-extended from the width. For b == -1, a / b equals -a except at the
    // minimum, so negating covers every case without the division that would trap.
    i64 a = signed_of(l), b = signed_of(r);
    // The one quotient that does not fit wraps to the dividend instead of trapping.
    if (b == -1) return value_make_integer(out, l->basic_type, 0 - static_cast<u64>(a));
    return value_make_integer(out, l->basic_type, static_cast<u64>(a / b));
}

void remainder(ExprValue* out, EvalContext* context, LoadedValue* l, LoadedValue* r) {
    if (!is_integral_scalar(l) || !is_integral_scalar(r)) return eval_set_error(context, "Operand requires integral types");
    value_common_type(l, r);
    Group g = group_of(l->basic_type);
    if (value_truncate(r->bits, g.width) == 0) return eval_set_error(context, "Divide by zero");
    if (!g.is_signed) return value_make_integer(out, l->basic_type, l->bits % r->bits);
    i64 a = signed_of(l), b = signed_of(r);
    if (b == -1) return value_make_integer(out, l->basic_type, 0); // never INT_MIN % -1
    return value_make_integer(out, l->basic_type, static_cast<u64>(a % b));
}

void add(ExprValue* out, EvalContext* context, LoadedValue* l, LoadedValue* r) {
    if (is_scalar(l) && is_scalar(r)) {
        value_common_type(l, r);
        if (l->floating) return make_float(out, l->basic_type, as_f64(l) + as_f64(r));
        return value_make_integer(out, l->basic_type, l->bits + r->bits);
    }
    // An integer on either side of a pointer moves the address by the count times the step size;
    // the result keeps that pointer's type and depth.
    if (is_pointer(l) && is_integral_scalar(r))
        return make_address(out, l, l->address + value_scale_pointer_offset(context, l, r));
    if (is_integral_scalar(l) && is_pointer(r))
        return make_address(out, r, r->address + value_scale_pointer_offset(context, r, l));
    eval_set_error(context, "Operand requires arithmetic or pointer types");
}

void subtract(ExprValue* out, EvalContext* context, LoadedValue* l, LoadedValue* r) {
    if (is_scalar(l) && is_scalar(r)) {
        value_common_type(l, r);
        if (l->floating) return make_float(out, l->basic_type, as_f64(l) - as_f64(r));
        return value_make_integer(out, l->basic_type, l->bits - r->bits);
    }
    if (is_pointer(l) && is_integral_scalar(r))
        return make_address(out, l, l->address - value_scale_pointer_offset(context, l, r));
    if (is_pointer(l) && is_pointer(r)) {
        // A difference needs equal step sizes and divides the byte distance by that size: two int*
        // 12 bytes apart with a 4-byte int give 3, as a kCvInt8 value.
        u64 left_size = step_size(l), right_size = step_size(r);
        if (left_size != right_size)
            return eval_set_error(context, "Failed computing pointer difference: size mismatch (%zd vs. %zd)",
                                  static_cast<size_t>(left_size), static_cast<size_t>(right_size));
        if (left_size == 0) return eval_set_error(context, "Size of type is zero.");
        i64 difference = static_cast<i64>(l->address - r->address);
        return value_make_integer(out, kCvInt8, static_cast<u64>(difference / static_cast<i64>(left_size)));
    }
    if (is_integral_scalar(l) && is_pointer(r))
        return eval_set_error(context, "Operand does not support integral type on left and pointer type on right");
    eval_set_error(context, "Operand requires arithmetic or pointer types");
}

// Two scalars compared in their common type; false when either is no scalar.
bool compare_scalars(ExprValue* out, LoadedValue* l, LoadedValue* r, u32 op) {
    if (!is_scalar(l) || !is_scalar(r)) return false;
    value_common_type(l, r);
    value_compare_op(out, l, r, op);
    return true;
}

void relational(ExprValue* out, EvalContext* context, LoadedValue* l, LoadedValue* r, u32 op) {
    if (compare_scalars(out, l, r, op)) return;
    if (is_pointer(l) && is_pointer(r)) {
        // Pointers compare only when their pointee types match, and then by address as unsigned
        // values of type kCvUInt8.
        if (l->pointee_type != r->pointee_type) return eval_set_error(context, "Cannot compare two differing pointer types.");
        LoadedValue a = {}, b = {};
        a.load_class = b.load_class = kLoadScalar;
        a.basic_type = b.basic_type = kCvUInt8;
        a.bits = l->address;
        b.bits = r->address;
        value_compare_op(out, &a, &b, op);
        return;
    }
    eval_set_error(context, "Operand requires arithmetic or pointer types");
}

void equality(ExprValue* out, EvalContext* context, LoadedValue* l, LoadedValue* r, u32 op) {
    if (compare_scalars(out, l, r, op)) return;
    // A pointer compares for equality with another pointer or with a zero scalar, which stands for
    // address 0; any other scalar beside a pointer is an error.
    bool left_ok = is_pointer(l) || (is_scalar(l) && value_scalar_is_zero(l));
    bool right_ok = is_pointer(r) || (is_scalar(r) && value_scalar_is_zero(r));
    if ((is_pointer(l) || is_pointer(r)) && left_ok && right_ok) {
        u64 a = is_pointer(l) ? l->address : 0;
        u64 b = is_pointer(r) ? r->address : 0;
        return make_truth(out, op == kTokEqEq ? a == b : a != b);
    }
    // The message depends on which side is not a pointer.
    if (!is_pointer(l)) return eval_set_error(context, "Operand requires arithmetic or pointer types");
    eval_set_error(context, "Operand requires pointer type on RHS");
}

bool truth_of(const LoadedValue* v) {
    if (is_pointer(v)) return v->address != 0;
    return !value_scalar_is_zero(v);
}

} // namespace

u64 value_scale_pointer_offset(EvalContext* context, const LoadedValue* pointer, const LoadedValue* integral) {
    Group g = group_of(integral->basic_type);
    // The integer is extended by its own signedness, so a negative count moves the pointer back:
    // -2 on an 8-byte pointee gives 0 - 16 as u64, which wraps the address down by 16.
    u64 count = value_extend(integral->bits, g.width, g.is_signed);
    u64 size = step_size(pointer);
    if (size == 0) {
        eval_set_error(context, "Expression must be a pointer to a complete object type");
        return 0;
    }
    return count * size;
}

bool value_compare_op(ExprValue* out, const LoadedValue* left, const LoadedValue* right, u32 op) {
    bool result;
    if (left->floating) {
        f64 a = as_f64(left), b = as_f64(right);
        switch (op) {
        case kTokLess: result = a < b; break;
        case kTokLessEq: result = a <= b; break;
        case kTokGreater: result = a > b; break;
        case kTokGreaterEq: result = a >= b; break;
        case kTokEqEq: result = a == b; break;
        case kTokNotEq: result = a != b; break;
        // An operator that is not a comparison returns false and leaves out untouched.
        default: return false;
        }
    } else {
        Group g = group_of(left->basic_type);
        // Equality always uses the truncated bits, so signedness does not matter for it. Ordering
        // uses the sign-extended values only for a signed group: 0xFFFFFFFF < 1 is false for
        // unsigned int and true for int.
        u64 ua = value_truncate(left->bits, g.width), ub = value_truncate(right->bits, g.width);
        i64 sa = signed_of(left), sb = signed_of(right);
        switch (op) {
        case kTokLess: result = g.is_signed ? sa < sb : ua < ub; break;
        case kTokLessEq: result = g.is_signed ? sa <= sb : ua <= ub; break;
        case kTokGreater: result = g.is_signed ? sa > sb : ua > ub; break;
        case kTokGreaterEq: result = g.is_signed ? sa >= sb : ua >= ub; break;
        case kTokEqEq: result = ua == ub; break;
        case kTokNotEq: result = ua != ub; break;
        default: return false;
        }
    }
    make_truth(out, result);
    return true;
}

bool value_shift_op(ExprValue* out, const LoadedValue* left, const LoadedValue* right, u32 op) {
    IntegralValue count = {right->basic_type, right->bits};
    value_convert_integral(&count, left->basic_type);
    Group g = group_of(left->basic_type);
    // The count is first converted to the left operand's type, and then only its low 6 bits
    // (8-byte left side) or low 5 bits are used: for a 4-byte int, 1 << 33 shifts by 1 and gives
    // 2.
    u32 shift = static_cast<u32>(count.bits) & (g.width == 8 ? 63 : 31);
    u64 bits;
    if (op == kTokShl) bits = left->bits << shift;
    else if (op != kTokShr) return false;
    else if (g.is_signed) bits = static_cast<u64>(static_cast<i64>(value_extend(left->bits, g.width, true)) >> shift);
    else bits = value_truncate(left->bits, g.width) >> shift;
    value_make_integer(out, left->basic_type, bits);
    return true;
}

bool value_bitwise_op(ExprValue* out, const LoadedValue* left, const LoadedValue* right, u32 op) {
    u64 bits;
    switch (op) {
    // Works on all 64 bits; eval_binary brings both sides to one common type before calling.
    case kTokAmp: bits = left->bits & right->bits; break;
    case kTokCaret: bits = left->bits ^ right->bits; break;
    case kTokPipe: bits = left->bits | right->bits; break;
    default: return false;
    }
    value_make_integer(out, left->basic_type, bits);
    return true;
}

namespace {

// "&&" and "||" evaluate their right side only when the left does not decide the result, so that a
// read the result does not need (the right of "p && p->x" with p null) is no failure.
void logical(ExprValue* out, EvalContext* context, const ExprValue* lv, u32 op, const ExprNode* right) {
    // Nothing is evaluated when an earlier step has already failed or set flags.
    if (context->error || context->flags) return;
    LoadedValue l;
    value_load(&l, context, lv);
    // A value that loads as nothing stops the operator without an error, leaving out as
    // eval_binary cleared it.
    if (context->error || context->flags || l.load_class == kLoadNone) return;
    bool left_true = truth_of(&l);
    // The left side decides the result when it is false for "&&" or true for "||"; its truth is
    // then the result.
    if (op == kTokAmpAmp ? !left_true : left_true) {
        make_truth(out, left_true);
        return;
    }
    ExprValue rv;
    eval_node(&rv, context, right);
    if (context->error || context->flags) return;
    LoadedValue r;
    value_load(&r, context, &rv);
    if (context->error || context->flags || r.load_class == kLoadNone) return;
    make_truth(out, truth_of(&r));
}

} // namespace

ExprValue eval_binary(ExprValue* out, EvalContext* context, const ExprValue* left, u32 op, const ExprNode* right) {
    const ExprValue& lv = *left;
    *out = ExprValue{};
    if (op == kTokAmpAmp || op == kTokPipePipe) {
        logical(out, context, &lv, op, right);
        if (context->error) *out = ExprValue{};
        return *out;
    }
    ExprValue rv;
    // The right node is evaluated here, after the left one the caller already holds; apart from
    // "&&" and "||", it is always evaluated.
    eval_node(&rv, context, right);
    // A failed read or a not-current value inside the operands: no value, and the flags tell why.
    if (context->error || context->flags) return *out;
    LoadedValue l, r;
    value_load(&l, context, &lv);
    value_load(&r, context, &rv);
    switch (op) {
    case kTokStar:
    case kTokSlash:
        multiply_divide(out, context, &l, &r, op);
        break;
    case kTokPercent:
        remainder(out, context, &l, &r);
        break;
    case kTokPlus:
        add(out, context, &l, &r);
        break;
    case kTokMinus:
        subtract(out, context, &l, &r);
        break;
    case kTokShl:
    case kTokShr:
        // Shifts check for integral operands here, because value_shift_op itself does no such
        // check.
        if (!is_integral_scalar(&l) || !is_integral_scalar(&r)) eval_set_error(context, "Operand requires integral types");
        else value_shift_op(out, &l, &r, op);
        break;
    case kTokLess:
    case kTokLessEq:
    case kTokGreater:
    case kTokGreaterEq:
        relational(out, context, &l, &r, op);
        break;
    case kTokEqEq:
    case kTokNotEq:
        equality(out, context, &l, &r, op);
        break;
    case kTokAmp:
    case kTokCaret:
    case kTokPipe:
        if (!is_integral_scalar(&l) || !is_integral_scalar(&r)) {
            eval_set_error(context, "Operand requires integral types");
        } else {
            value_common_type(&l, &r);
            value_bitwise_op(out, &l, &r, op);
        }
        break;
    // An operator token not listed yields an empty value and no error.
    default:
        break;
    }
    // Any error leaves out empty, and the returned copy equals out.
    if (context->error) *out = ExprValue{};
    return *out;
}
