#pragma once
// Register names in expressions, and the CodeView register numbers of variable locations.
#include <windows.h>

#include "expr/eval_value.h"

// General-purpose registers and MXCSR of the context record, as unsigned integers.
bool eval_lookup_gp_register(const CONTEXT* context, const char* name, u64 length, u64* out_value, u32* out_type);
// "sp", "esp", "rsp", "spl" and "rip" of the frame.
bool eval_lookup_frame_register(u64 stack_pointer, u64 instruction_pointer, const char* name, u64 length,
                                u64* out_value, u32* out_type);
// Vector registers of a thread's context (null: none): offsets from the start of its CONTEXT record
// to each 16-byte part, most significant part first.
bool eval_lookup_xmm_register(const RegisterAreas* registers, const char* name, u64 length, u16* out_offset);
bool eval_lookup_ymm_register(EvalContext* context, const RegisterAreas* registers, const char* name, u64 length,
                              u16 out_offsets[2]);
bool eval_lookup_zmm_register(EvalContext* context, const RegisterAreas* registers, const char* name, u64 length,
                              u16 out_offsets[4]);
// The value of a CodeView AMD64 register for a variable's location; 0 for any other register.
u64 eval_cv_register_value(u32 cv_register, const CONTEXT* context, u64 stack_pointer, u64 frame_pointer);
