/*
 * Builds one text line naming every field where two unwound register states differ, so a single
 * expectation can report all mismatches at once. unwind_state_difference walks RIP, the integer
 * registers, the XMM registers and their restore addresses, and hands each pair to
 * unwind_difference_field.
 */
#include "unwind_compare.h"

#include <stdio.h>

void unwind_difference_field(std::string* diff, const char* name, int index, u64 ours, u64 reference) {
    if (ours == reference) return;
    char line[160];
    // For example, name "ptr r", index 3, ours 0x10 and reference 0 append " ptr r3 ours=10
    // system=0;". snprintf cuts anything past 160 bytes.
    snprintf(line, sizeof(line), " %s%d ours=%llx system=%llx;", name, index, static_cast<unsigned long long>(ours),
             static_cast<unsigned long long>(reference));
    *diff += line;
}

std::string unwind_state_difference(const CONTEXT& ours, const UnwindContextPointers& our_pointers,
                                    const CONTEXT& reference, const UnwindContextPointers& reference_pointers) {
    std::string diff;
    unwind_difference_field(&diff, "rip", 0, ours.Rip, reference.Rip);
    // Reads Rax onward as 16 consecutive u64 values, following the x64 CONTEXT order Rax, Rcx,
    // Rdx, Rbx, Rsp, Rbp, Rsi, Rdi, R8 to R15.
    const u64* a = &ours.Rax;
    const u64* b = &reference.Rax;
    for (int r = 0; r < 16; r++) {
        unwind_difference_field(&diff, "r", r, a[r], b[r]);
        unwind_difference_field(&diff, "ptr r", r, our_pointers.integer[r], reference_pointers.integer[r]);
    }
    for (u32 r = 0; r < 16; r++) {
        // The const_cast only satisfies unwind_context_xmm's parameter type; the values are only
        // read here.
        const M128A* x = unwind_context_xmm(const_cast<CONTEXT*>(&ours), r);
        const M128A* y = unwind_context_xmm(const_cast<CONTEXT*>(&reference), r);
        unwind_difference_field(&diff, "xmm.low", r, x->Low, y->Low);
        unwind_difference_field(&diff, "xmm.high", r, x->High, y->High);
        unwind_difference_field(&diff, "ptr xmm", r, our_pointers.xmm[r], reference_pointers.xmm[r]);
    }
    return diff;
}
