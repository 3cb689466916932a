#pragma once
// The registers of one frame as its variables are read from them: the innermost frame's come from
// the thread's context; a caller frame has only what unwinding restored, the registers that calls
// preserve, besides its own stack pointer, frame pointer and R13.
#include "expr/name_resolution.h"

enum FrameRegisterRead : u32 {
    kFrameRegisterValue,      // the bits are the frame's
    kFrameRegisterNotAtFrame, // a register the frame's callee may change: what it held in the frame is gone
    kFrameRegisterUnknown,    // a register this reader does not know, or no context to read it from
};

// The bits of a CodeView register in the frame (the general-purpose registers in their 8-, 16-, 32-
// and 64-bit forms, the low 8 bytes of XMM0-XMM15) and its width in bytes (8 for a vector register).
FrameRegisterRead eval_frame_register_bits(const EvalFrame* frame, u32 cv_register, u64* out, u32* out_width);
