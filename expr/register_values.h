#pragma once
// Values that optimised code keeps in registers instead of memory: scalars made from a register's
// bits, and small aggregates kept as their bytes (some of which may be in no register at the
// instruction), whose members are taken from those bytes.
#include "expr/eval_value.h"

// A scalar, enumerator or pointer (an address value of depth 1) of the type, from its bits; false
// for a type that is none of these.
bool eval_value_from_bits(ModuleRecord* module, u32 type, u64 bits, u8 not_current, ExprValue* out);

// An aggregate type of at most kEvalRegisterBytes bytes held in registers: `present` marks the bytes
// that are there (bit i for byte i), `lost` those in registers a caller frame's callee may have changed.
// False for other types or larger ones.
bool eval_aggregate_in_registers(ModuleRecord* module, u32 type, const u8* bytes, u32 present, u32 lost,
                                 u8 not_current, ExprValue* out);

// The member `name` of an aggregate held in registers (kValueInRegisters): a value made from its
// bytes, or the error kEvalNotAtFrameText when any of them is lost at the frame, kEvalOptimizedOutText
// when any is in no register. False with the evaluation's error otherwise.
bool eval_member_in_registers(EvalContext* context, const ExprValue* base, const char* name, u64 length,
                              ExprValue* out);
