/*
 * Reads the bits of a CodeView register as one frame sees them. XMM0-XMM15 give their low 8 bytes.
 * The 8-, 16- and 32-bit names map to their 64-bit register, and the value is truncated to that
 * width. whole_register and vector_register choose the source by frame index: frame 0 reads the
 * thread context, while other frames have only the stack pointer, frame pointer, R13 and the
 * preserved registers. Any other register in a caller frame is reported as not at the frame.
 */
#include "expr/frame_registers.h"

#include <string.h>

#include "expr/expr_registers.h"
#include "expr/value_ops.h"
#include "symbols/codeview.h"

namespace {

// x86 numbering of the legacy registers: AL CL DL BL, AX CX DX BX SP BP SI DI, EAX ... EDI.
constexpr u32 kLegacy[8] = {kCvRegisterRax, kCvRegisterRcx, kCvRegisterRdx, kCvRegisterRbx,
                            kCvRegisterRsp, kCvRegisterRbp, kCvRegisterRsi, kCvRegisterRdi};

// A 64-bit general-purpose register of the frame.
FrameRegisterRead whole_register(const EvalFrame* frame, u32 reg, u64* out) {
    // These three come from the frame's own fields in every frame, including frame 0.
    if (reg == kCvRegisterRsp || reg == kCvRegisterRbp || reg == kCvRegisterR13) {
        *out = reg == kCvRegisterRsp ? frame->stack_pointer : reg == kCvRegisterRbp ? frame->frame_pointer : frame->r13;
        return kFrameRegisterValue;
    }
    // The innermost frame reads any register from the context. Without a context, it is unknown.
    if (frame->index == 0) {
        if (!frame->registers) return kFrameRegisterUnknown;
        *out = eval_cv_register_value(reg, frame->registers, frame->stack_pointer, frame->frame_pointer);
        return kFrameRegisterValue;
    }
    const PreservedRegisters& p = frame->preserved;
    switch (reg) {
    case kCvRegisterRbx: *out = p.rbx; return kFrameRegisterValue;
    case kCvRegisterRsi: *out = p.rsi; return kFrameRegisterValue;
    case kCvRegisterRdi: *out = p.rdi; return kFrameRegisterValue;
    case kCvRegisterR12: *out = p.r12; return kFrameRegisterValue;
    case kCvRegisterR14: *out = p.r14; return kFrameRegisterValue;
    case kCvRegisterR15: *out = p.r15; return kFrameRegisterValue;
    default: return kFrameRegisterNotAtFrame; // RAX, RCX, RDX, R8-R11
    }
}

FrameRegisterRead vector_register(const EvalFrame* frame, u32 n, u64* out) {
    if (frame->index == 0) {
        if (!frame->registers) return kFrameRegisterUnknown;
        // n is 0 to 15. Only the low 8 bytes of the 16-byte register are copied.
        memcpy(out, &frame->registers->FltSave.XmmRegisters[n], 8);
        return kFrameRegisterValue;
    }
    // A caller frame keeps only XMM6 and up, and xmm_low[0] holds XMM6.
    if (n < 6) return kFrameRegisterNotAtFrame;
    *out = frame->preserved.xmm_low[n - 6];
    return kFrameRegisterValue;
}

} // namespace

FrameRegisterRead eval_frame_register_bits(const EvalFrame* frame, u32 cv_register, u64* out, u32* out_width) {
    *out = 0;
    *out_width = 8;
    if ((cv_register >= kCvRegisterXmm0 && cv_register <= kCvRegisterXmm7) ||
        (cv_register >= kCvRegisterXmm8 && cv_register <= kCvRegisterXmm15)) {
        // The two XMM ranges are handled separately. For example, XMM9 gives 9 - 8 + 8 = 9.
        u32 n = cv_register <= kCvRegisterXmm7 ? cv_register - kCvRegisterXmm0 : cv_register - kCvRegisterXmm8 + 8;
        return vector_register(frame, n, out);
    }
    u32 whole = 0;
    u32 width = 8;
    if (cv_register >= kCvRegisterRax && cv_register <= kCvRegisterR15) {
        whole = cv_register;
    } else if (cv_register >= kCvRegisterAl && cv_register <= kCvRegisterBl) {
        // The AL-BL, AX-DI and EAX-EDI ranges each follow kLegacy's order. For example, CL gives
        // index 1, which is RCX with width 1.
        whole = kLegacy[cv_register - kCvRegisterAl];
        width = 1;
    } else if (cv_register >= kCvRegisterAx && cv_register <= kCvRegisterDi) {
        whole = kLegacy[cv_register - kCvRegisterAx];
        width = 2;
    } else if (cv_register >= kCvRegisterEax && cv_register <= kCvRegisterEdi) {
        whole = kLegacy[cv_register - kCvRegisterEax];
        width = 4;
    } else if (cv_register >= kCvRegisterR8b && cv_register <= kCvRegisterR15d) {
        // R8B-R15B, R8W-R15W, R8D-R15D.
        u32 group = (cv_register - kCvRegisterR8b) / 8;
        whole = kCvRegisterR8 + (cv_register - kCvRegisterR8b) % 8;
        width = group == 0 ? 1 : group == 1 ? 2 : 4;
    } else {
        // An unknown register keeps the width of 8 and the value 0.
        return kFrameRegisterUnknown;
    }
    *out_width = width;
    u64 value = 0;
    FrameRegisterRead read = whole_register(frame, whole, &value);
    // The width is already set, so a caller that gets NotAtFrame still learns how wide the
    // register is.
    if (read != kFrameRegisterValue) return read;
    *out = value_truncate(value, width);
    return kFrameRegisterValue;
}
