/* Memory and register edits made by the debugger while this program is stopped, each of which
   shows in what the program does afterwards:
   - edit_site: a clc that the debugger turns into stc under a breakpoint it planted there, so
     carry_answer() returns 1 instead of 0;
   - register_probe: stops at its own breakpoint with 5 in eax; returns what the debugger left in rax;
   - vector_probe: stops with known bytes in xmm1 and ymm1; returns xmm1's low dword and the low
     dword of ymm1's upper half (0 without AVX), as the debugger left them;
   - g_grid: bytes 01 02 03 04 ... for the memory grid, and g_readonly in a read-only section.
   It tells the debugger the addresses first ("sites <edit_site> <g_grid> <g_readonly>") and its
   results as "carry=%d rax=%d xmm1=%d ymm1=%d grid0=%d".
   With the argument "step" it only runs step_probe: its own breakpoint, then one instruction that
   puts 0x77 in rax, then the carry flag stored; it reports "rax=%d carry=%d" as the debugger left them. */
#include <string.h>
#include <windows.h>

int carry_answer(void);
int register_probe(void);
unsigned int vector_probe(unsigned int* upper);
extern char edit_site[];
unsigned long long step_probe(void);
unsigned char g_carry;

__asm__(".text\n"
        ".globl carry_answer\n"
        "carry_answer:\n"
        "  xor %eax, %eax\n"
        ".globl edit_site\n"
        "edit_site:\n"
        "  clc\n"
        "  setc %al\n"
        "  ret\n"
        ".globl register_probe\n"
        "register_probe:\n"
        "  mov $5, %eax\n"
        "  int3\n"
        "  ret\n"
        ".globl step_probe\n"
        "step_probe:\n"
        "  int3\n"
        "  movabs $0x77, %rax\n"
        "  setc g_carry(%rip)\n"
        "  ret\n");

unsigned char g_grid[4096] __attribute__((aligned(4096))) = {1, 2, 3, 4, 0, 255, 'A', 'z', 0x7f, 0x80};
const unsigned char g_readonly[16] = {0xAA, 0xBB, 0xCC, 0xDD};
const unsigned char g_vector_bytes[32] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
                                          5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
int g_has_avx;

unsigned int vector_probe(unsigned int* upper) {
    unsigned int low = 0, high = 0;
    if (g_has_avx) {
        __asm__ volatile("vmovdqu g_vector_bytes(%%rip), %%ymm1\n"
                         "int3\n"
                         "movd %%xmm1, %0\n"
                         "vextractf128 $1, %%ymm1, %%xmm0\n"
                         "movd %%xmm0, %1\n"
                         "vzeroupper\n"
                         : "=r"(low), "=r"(high)
                         :
                         : "xmm0", "xmm1");
    } else {
        __asm__ volatile("movdqu g_vector_bytes(%%rip), %%xmm1\n"
                         "int3\n"
                         "movd %%xmm1, %0\n"
                         : "=r"(low)
                         :
                         : "xmm1");
    }
    *upper = high;
    return low;
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "step") == 0) {
        char result[64];
        unsigned long long rax = step_probe();
        wsprintfA(result, "rax=%d carry=%d", (int)rax, (int)g_carry);
        OutputDebugStringA(result);
        return 0;
    }
    g_has_avx = IsProcessorFeaturePresent(PF_AVX_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
    char line[160];
    wsprintfA(line, "sites %p %p %p", (void*)edit_site, (void*)g_grid, (void*)g_readonly);
    OutputDebugStringA(line);
    __debugbreak(); /* the debugger edits here */
    int carry = carry_answer();
    int rax = register_probe();
    unsigned int upper = 0;
    unsigned int xmm1 = vector_probe(&upper);
    wsprintfA(line, "carry=%d rax=%d xmm1=%u ymm1=%u grid0=%d readonly0=%d", carry, rax, xmm1, upper, g_grid[0],
              g_readonly[0]);
    OutputDebugStringA(line);
    return carry;
}
