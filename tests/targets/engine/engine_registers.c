/* Puts known values into registers and stops at its own breakpoint twice. Between the stops it
   changes its memory; after the second stop its exit code tells what the debugger wrote:
   the low 16 bits of RAX when the debugger wrote 0x77 at g_pages[20], else 99. */
#include <windows.h>

unsigned char* g_pages;       /* two pages */
unsigned short g_segments[6]; /* cs, ds, es, fs, gs, ss as the program sees them */
unsigned long long g_rax_after;
int g_has_avx;
const unsigned char g_xmm1_value[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                        0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
const unsigned char g_ymm2_value[32] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a,
                                        0x2b, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                                        0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f};

static void read_segments(void) {
    __asm__ volatile("mov %%cs, %%ax\n movw %%ax, 0(%0)\n"
                     "mov %%ds, %%ax\n movw %%ax, 2(%0)\n"
                     "mov %%es, %%ax\n movw %%ax, 4(%0)\n"
                     "mov %%fs, %%ax\n movw %%ax, 6(%0)\n"
                     "mov %%gs, %%ax\n movw %%ax, 8(%0)\n"
                     "mov %%ss, %%ax\n movw %%ax, 10(%0)\n"
                     :
                     : "r"(g_segments)
                     : "rax", "memory");
}

unsigned int g_saved_mxcsr;
unsigned int g_stop_mxcsr = 0x7F80; /* round toward zero */

/* Everything is addressed through RIP: RBP and RSP do not hold the frame while the values are set. */
static void first_stop(void) {
    __asm__ volatile(
        "stmxcsr g_saved_mxcsr(%%rip)\n"
        "push %%rbx\n push %%rbp\n push %%rsi\n push %%rdi\n"
        "push %%r12\n push %%r13\n push %%r14\n push %%r15\n"
        "movdqu g_xmm1_value(%%rip), %%xmm1\n"
        "cmpl $0, g_has_avx(%%rip)\n"
        "je 1f\n"
        "vmovdqu g_ymm2_value(%%rip), %%ymm2\n"
        "jmp 2f\n"
        "1: movdqu g_ymm2_value(%%rip), %%xmm2\n"
        "2:\n"
        "fldpi\n fld1\n"
        "ldmxcsr g_stop_mxcsr(%%rip)\n"
        "movq g_pages(%%rip), %%rbx\n"
        "leaq g_segments(%%rip), %%r12\n"
        "movabs $0x1111111111111111, %%rax\n"
        "movabs $0x2222222222222222, %%rcx\n"
        "movabs $0x3333333333333333, %%rdx\n"
        "movabs $0x4444444444444444, %%rsi\n"
        "movabs $0x5555555555555555, %%rdi\n"
        "movabs $0x6666666666666666, %%rbp\n"
        "movabs $0x0808080808080808, %%r8\n"
        "movabs $0x0909090909090909, %%r9\n"
        "movabs $0x0a0a0a0a0a0a0a0a, %%r10\n"
        "movabs $0x0b0b0b0b0b0b0b0b, %%r11\n"
        "movabs $0x0d0d0d0d0d0d0d0d, %%r13\n"
        "movabs $0x0e0e0e0e0e0e0e0e, %%r14\n"
        "movabs $0x0f0f0f0f0f0f0f0f, %%r15\n"
        "push $0x8D7\n popfq\n" /* OF SF ZF AF PF CF */
        "int3\n"
        "ldmxcsr g_saved_mxcsr(%%rip)\n"
        "fstp %%st(0)\n fstp %%st(0)\n"
        "pop %%r15\n pop %%r14\n pop %%r13\n pop %%r12\n"
        "pop %%rdi\n pop %%rsi\n pop %%rbp\n pop %%rbx\n"
        :
        :
        : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm1", "xmm2", "memory", "cc");
}

static void second_stop(void) {
    __asm__ volatile("push %%rbx\n"
                     "movq g_pages(%%rip), %%rbx\n"
                     "movabs $0x2222, %%rax\n"
                     "int3\n"
                     "movq %%rax, g_rax_after(%%rip)\n"
                     "pop %%rbx\n"
                     :
                     :
                     : "rax", "memory", "cc");
}

int main(void) {
    g_has_avx = __builtin_cpu_supports("avx");
    g_pages = (unsigned char*)VirtualAlloc(NULL, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!g_pages) return 98;
    for (int i = 0; i < 2 * 4096; i++) g_pages[i] = (unsigned char)(i * 7);
    read_segments();
    first_stop();
    g_pages[10] = 0x5C;
    g_pages[4096 + 10] = 0x5D;
    second_stop();
    return g_pages[20] == 0x77 ? (int)(g_rax_after & 0xFFFF) : 99;
}
