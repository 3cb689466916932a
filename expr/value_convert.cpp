/*
 * Converts evaluator scalars between basic types. Integral types are grouped by byte width and
 * signedness. Every integral conversion works on a 64-bit pattern that is extended from the source
 * width and then truncated to the target width. Floating values become double or float, or become
 * integers by truncation toward zero. value_common_type picks one type for both operands of an
 * operator, and the constructors at the end store integers already cut to their width.
 */
#include "expr/value_ops.h"

#include "expr/eval_types.h"

// Gives the byte width and signedness of an integral basic type; plain char, the 1-byte bool and
// int1 count as signed. Any other type returns false and leaves the outputs untouched, which
// callers use as the test for being integral.
bool value_integral_group(u32 basic_type, u32* out_width, bool* out_signed) {
    u32 width = 0;
    bool is_signed = false;
    switch (basic_type) {
    case kCvChar: case kCvBool08: case kCvInt1: case kCvRChar: width = 1; is_signed = true; break;
    case kCvUChar: case kCvUInt1: case kCvChar8: width = 1; break;
    case kCvShort: case kCvInt2: width = 2; is_signed = true; break;
    // wchar_t and char16_t are unsigned in C and C++.
    case kCvUShort: case kCvUInt2: case kCvWChar: case kCvChar16: width = 2; break;
    case kCvLong: case kCvInt4: case kCvHresult: width = 4; is_signed = true; break;
    // char32_t is unsigned as well.
    case kCvULong: case kCvUInt4: case kCvChar32: width = 4; break;
    case kCvQuad: case kCvInt8: width = 8; is_signed = true; break;
    case kCvUQuad: case kCvUInt8: width = 8; break;
    default: return false;
    }
    *out_width = width;
    *out_signed = is_signed;
    return true;
}

u32 value_fixed_width_type(u32 width, bool is_signed) {
    switch (width) {
    case 1: return is_signed ? kCvInt1 : kCvUInt1;
    case 2: return is_signed ? kCvInt2 : kCvUInt2;
    case 4: return is_signed ? kCvInt4 : kCvUInt4;
    default: return is_signed ? kCvInt8 : kCvUInt8;
    }
}

// Keeps the low width bytes: width 2 turns 0x12345678 into 0x5678. Width 8 or more returns the
// bits whole, which also keeps the shift below 64.
u64 value_truncate(u64 bits, u32 width) {
    return width >= 8 ? bits : bits & ((1ull << (width * 8)) - 1);
}

// Signed values move their top bit to bit 63 and shift back arithmetically: width 1 with 0x80
// becomes 0x8000000000000000, then 0xFFFFFFFFFFFFFF80. Unsigned values are only masked.
u64 value_extend(u64 bits, u32 width, bool is_signed) {
    if (width >= 8) return bits;
    u32 shift = 64 - width * 8;
    if (is_signed) return static_cast<u64>(static_cast<i64>(bits << shift) >> shift);
    return value_truncate(bits, width);
}

bool value_convert_integral(IntegralValue* value, u32 target_type) {
    u32 target_width = 0, source_width = 0;
    bool target_signed = false, source_signed = false;
    bool target_ok = value_integral_group(target_type, &target_width, &target_signed);
    bool source_ok = value_integral_group(value->type, &source_width, &source_signed);
    // The type changes even for a non-integral target; in that case the bits stay as they were and
    // false is returned.
    value->type = target_type;
    if (!target_ok) return false;
    // A bool holds whether the value is non-zero, not its low byte.
    if (target_type == kCvBool08) {
        // An int2 of 0x0100 becomes 1 here, where its low byte alone would be 0.
        u64 bits = source_ok ? value_truncate(value->bits, source_width) : value->bits;
        value->bits = bits != 0;
        return true;
    }
    // Narrower sources are extended by their own signedness; otherwise the bits stay.
    if (source_ok && source_width < target_width) value->bits = value_extend(value->bits, source_width, source_signed);
    // int1 0xFF to int4 extends to all ones, then truncates to 0xFFFFFFFF; uint4 0xFFFFFFFF to
    // int2 is not extended and just truncates to 0xFFFF.
    value->bits = value_truncate(value->bits, target_width);
    return true;
}

namespace {

// The integral value extended to 64 bits by its signedness; false for a type outside the groups.
bool extended_integral(const LoadedValue* scalar, u64* out_bits, bool* out_signed) {
    u32 width = 0;
    if (!value_integral_group(scalar->basic_type, &width, out_signed)) return false;
    *out_bits = value_extend(scalar->bits, width, *out_signed);
    return true;
}

// Each straight from the 64-bit integer: going through f64 first would round twice.
f64 integral_to_f64(const LoadedValue* scalar) {
    u64 bits = 0;
    bool is_signed = false;
    if (!extended_integral(scalar, &bits, &is_signed)) return 0.0;
    return is_signed ? static_cast<f64>(static_cast<i64>(bits)) : static_cast<f64>(bits);
}

f32 integral_to_f32(const LoadedValue* scalar) {
    u64 bits = 0;
    bool is_signed = false;
    if (!extended_integral(scalar, &bits, &is_signed)) return 0.0f;
    return is_signed ? static_cast<f32>(static_cast<i64>(bits)) : static_cast<f32>(bits);
}

// Truncation toward zero into 64 bits; values of 2^63 and up as unsigned. Out of range and NaN
// give the bits the processor's own conversion gives, without undefined behaviour.
u64 floating_to_u64(f64 v) {
    const f64 two63 = 9223372036854775808.0;
    if (!(v == v)) return 0x8000000000000000ull;
    // NaN, anything from 2^64 up and anything at or below -2^63 give 0x8000000000000000; 1e19 fits
    // only as unsigned and is cast directly.
    if (v >= two63) return v < 2.0 * two63 ? static_cast<u64>(v) : 0x8000000000000000ull;
    if (v <= -two63) return 0x8000000000000000ull;
    // The rest fits in i64, so negatives wrap: -1.5 truncates to -1, giving 0xFFFFFFFFFFFFFFFF.
    return static_cast<u64>(static_cast<i64>(v));
}

} // namespace

// A float source widens exactly, an integral one converts from its extended 64-bit value, and a
// type outside the integral groups becomes 0.0. The scalar is then marked as a floating double.
void value_convert_to_double(LoadedValue* scalar) {
    f64 result;
    if (scalar->floating) result = scalar->basic_type == kCvReal32 ? static_cast<f64>(scalar->f32_value) : scalar->f64_value;
    else result = integral_to_f64(scalar);
    scalar->bits = 0;
    scalar->f64_value = result;
    scalar->floating = 1;
    scalar->basic_type = kCvReal64;
}

void value_convert_to_float(LoadedValue* scalar) {
    f32 result;
    if (scalar->floating) result = scalar->basic_type == kCvReal32 ? scalar->f32_value : static_cast<f32>(scalar->f64_value);
    else result = integral_to_f32(scalar);
    scalar->bits = 0;
    scalar->f32_value = result;
    scalar->floating = 1;
    scalar->basic_type = kCvReal32;
}

// Real targets always succeed. Other targets go through value_convert_integral, so a non-integral
// target returns false yet still leaves the scalar marked integral with that type.
bool value_convert_to_basic(LoadedValue* scalar, u32 target_type) {
    if (target_type == kCvReal64) {
        value_convert_to_double(scalar);
        return true;
    }
    if (target_type == kCvReal32) {
        value_convert_to_float(scalar);
        return true;
    }
    IntegralValue integral = {scalar->basic_type, scalar->bits};
    if (scalar->floating) {
        f64 v = scalar->basic_type == kCvReal32 ? static_cast<f64>(scalar->f32_value) : scalar->f64_value;
        // Truncating first would make 0.5 false.
        integral = {kCvUInt8, target_type == kCvBool08 ? static_cast<u64>(v != 0.0) : floating_to_u64(v)};
    }
    // A floating source arrives as kCvUInt8, so it is only cut to the target width and never
    // extended: -1.0 to int2 becomes 0xFFFF.
    bool ok = value_convert_integral(&integral, target_type);
    scalar->floating = 0;
    scalar->basic_type = integral.type;
    scalar->bits = integral.bits;
    return ok;
}

// No promotion to int comes first, so two 1-byte operands stay 1 byte. Nothing changes when the
// types match or either side isn't integral.
void value_usual_arith_conversion(IntegralValue* left, IntegralValue* right) {
    if (left->type == right->type) return;
    u32 lw = 0, rw = 0;
    bool ls = false, rs = false;
    if (!value_integral_group(left->type, &lw, &ls) || !value_integral_group(right->type, &rw, &rs)) return;
    if (ls == rs) {
        // With the same signedness, the narrower side takes the wider type; at equal width the
        // right side takes the left's type.
        if (lw < rw) value_convert_integral(left, right->type);
        else value_convert_integral(right, left->type);
        return;
    }
    IntegralValue* unsigned_side = ls ? right : left;
    IntegralValue* signed_side = ls ? left : right;
    u32 unsigned_width = ls ? rw : lw;
    u32 signed_width = ls ? lw : rw;
    // With mixed signedness, the signed type wins only when it is strictly wider; otherwise the
    // signed side turns unsigned, so int4 -1 against uint4 becomes 0xFFFFFFFF.
    if (signed_width > unsigned_width) value_convert_integral(unsigned_side, signed_side->type);
    else value_convert_integral(signed_side, unsigned_side->type);
}

// The common type is double if either side is a double, else float if either is floating, else the
// integral rule; both sides are rewritten in place.
void value_common_type(LoadedValue* left, LoadedValue* right) {
    if ((left->floating && left->basic_type == kCvReal64) || (right->floating && right->basic_type == kCvReal64)) {
        value_convert_to_double(left);
        value_convert_to_double(right);
        return;
    }
    if (left->floating || right->floating) {
        value_convert_to_float(left);
        value_convert_to_float(right);
        return;
    }
    IntegralValue l = {left->basic_type, left->bits};
    IntegralValue r = {right->basic_type, right->bits};
    value_usual_arith_conversion(&l, &r);
    left->basic_type = l.type;
    left->bits = l.bits;
    right->basic_type = r.type;
    right->bits = r.bits;
}

void value_make_integer(ExprValue* out, u32 type, u64 bits) {
    *out = ExprValue{};
    u32 width = 0;
    bool is_signed = false;
    out->kind = kValueInteger;
    out->integer.type = type;
    out->integer.bits = value_integral_group(type, &width, &is_signed) ? value_truncate(bits, width) : bits;
}

// Returns false, with out untouched, when the type isn't an enum. The value is cut to the
// underlying width and extended by its sign, so an int1 enumerator of 0xFF is stored as
// 0xFFFFFFFFFFFFFFFF.
bool value_make_enumerator(ExprValue* out, ModuleRecord* module, u32 enum_type, u64 value) {
    u32 underlying = 0;
    if (!eval_enum_type(module, enum_type, &underlying)) return false;
    u32 width = 0;
    bool is_signed = false;
    if (value_integral_group(underlying, &width, &is_signed)) value = value_extend(value_truncate(value, width), width, is_signed);
    *out = ExprValue{};
    out->kind = kValueEnumerator;
    out->enumerator.enum_type = enum_type;
    out->enumerator.underlying = underlying;
    out->enumerator.value = value;
    out->enumerator.module = module;
    return true;
}

void value_from_scalar(ExprValue* out, const LoadedValue* scalar) {
    if (!scalar->floating) return value_make_integer(out, scalar->basic_type, scalar->bits);
    *out = ExprValue{};
    out->kind = kValueFloating;
    out->floating.type = scalar->basic_type;
    if (scalar->basic_type == kCvReal32) out->floating.f32_value = scalar->f32_value;
    else out->floating.f64_value = scalar->f64_value;
}

// -0.0 counts as zero; NaN does not.
bool value_scalar_is_zero(const LoadedValue* scalar) {
    if (!scalar->floating) return scalar->bits == 0;
    return scalar->basic_type == kCvReal32 ? scalar->f32_value == 0.0f : scalar->f64_value == 0.0;
}
