#pragma once
// Loading values into rvalues, conversions between basic types, and the binary operators.
#include "expr/eval_value.h"

struct ExprNode;

// An integral value: a basic type and its bits (the low bytes of the type's width count).
struct IntegralValue {
    u32 type;
    u64 bits;
};

// Width in bytes (1, 2, 4, 8) and signedness of an integral basic type; false for any other type.
// wchar_t, char16_t and char32_t count as unsigned, HRESULT as a signed 32-bit type.
bool value_integral_group(u32 basic_type, u32* out_width, bool* out_signed);
// The fixed-width type (T_INT1 ... T_UINT8) of a width and signedness.
u32 value_fixed_width_type(u32 width, bool is_signed);
// The bits of a value of the width, sign- or zero-extended to 64 bits.
u64 value_extend(u64 bits, u32 width, bool is_signed);
// The low bytes of the width, the rest zero.
u64 value_truncate(u64 bits, u32 width);

// Reads size bytes of target memory through the context's view; false unless all were read.
bool eval_read_target(EvalContext* context, u64 address, void* buffer, u64 size);

LoadedValue value_load(LoadedValue* out, EvalContext* context, const ExprValue* value);
// Reads an integral value of the type: its fixed-width type and bits. A failed read sets bit 1 of
// the context's flags and leaves the value 0.
void value_read_integral(IntegralValue* out, EvalContext* context, u32 basic_type, u64 address);
// 8 bytes at the address; 0 and bit 1 of the flags when the read fails.
u64 value_read_pointer(EvalContext* context, u64 address);
// The value as a 64-bit integer: a pointer's address, an integral scalar extended by its signedness.
bool value_to_u64(EvalContext* context, const ExprValue* value, u64* out);

bool value_convert_integral(IntegralValue* value, u32 target_type);
// In place on a scalar.
void value_convert_to_double(LoadedValue* scalar);
void value_convert_to_float(LoadedValue* scalar);
bool value_convert_to_basic(LoadedValue* scalar, u32 target_type);
void value_usual_arith_conversion(IntegralValue* left, IntegralValue* right);
// Brings two scalars to their common type.
void value_common_type(LoadedValue* left, LoadedValue* right);
u64 value_scale_pointer_offset(EvalContext* context, const LoadedValue* pointer, const LoadedValue* integral);

// The scalar cases of the operators; false when the operator is not theirs.
bool value_compare_op(ExprValue* out, const LoadedValue* left, const LoadedValue* right, u32 op);
bool value_shift_op(ExprValue* out, const LoadedValue* left, const LoadedValue* right, u32 op);
bool value_bitwise_op(ExprValue* out, const LoadedValue* left, const LoadedValue* right, u32 op);

// A binary operator whose left operand has been evaluated (the evaluator walks chains of operators
// itself, without a call per operator); the right operand is evaluated here unless "&&" or "||"
// are decided by the left. out is not `left`.
ExprValue eval_binary(ExprValue* out, EvalContext* context, const ExprValue* left, u32 op, const ExprNode* right);

// An integer value (kind 5) of the type, its bits cut to the type's width.
void value_make_integer(ExprValue* out, u32 type, u64 bits);
// An enumerator value (kind 7) of the enum type, its value cut to the width of the enum's underlying
// type and extended by its signedness (writers store -1 of an int enum as 0xFFFFFFFF); false when the
// type is no enum.
bool value_make_enumerator(ExprValue* out, ModuleRecord* module, u32 enum_type, u64 value);
// The scalar as a value: integer (kind 5) or floating (kind 8).
void value_from_scalar(ExprValue* out, const LoadedValue* scalar);
// A scalar's integral value is zero, or its floating value compares equal to 0.0.
bool value_scalar_is_zero(const LoadedValue* scalar);
