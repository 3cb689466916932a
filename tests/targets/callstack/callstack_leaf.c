// A leaf without unwind information or debug information: it only breaks and returns, so its
// caller's return address stays on top of the stack.
__asm__(".text\n"
        ".globl leaf_break\n"
        "leaf_break:\n"
        "  int3\n"
        "  ret\n");
