// Variables of every kind for the evaluator's tests. Before each of its stops the program prints,
// with OutputDebugString, lines "expression<TAB>kind<TAB>value": the expression as the debugger is
// to evaluate it at that stop and the value that the compiler computed for the same operation
// (written in C so that it means what the expression language means: no promotion to int, for one).
// Kinds: i signed integer, u unsigned integer, f floating (hexadecimal, exact), a address.
#include <windows.h>

#include <limits.h>
#include <stdio.h>

#include "eval_print.h"
#include "eval_values.h"

signed char g_s8 = -128;
unsigned char g_u8 = 200;
unsigned char g_u8b = 100;
short g_s16 = -32768;
unsigned short g_u16 = 65535;
int g_int_min = INT_MIN;
int g_neg = -7;
int g_seven = 7;
int g_zero = 0;
unsigned int g_u32 = 4000000000u;
long long g_s64 = LLONG_MIN;
long long g_s64b = 123456789012345ll;
unsigned long long g_u64 = ULLONG_MAX;
unsigned long long g_u64_high = 0x8000000000000001ull;
float g_f32 = 0.1f;
double g_f64 = 0.1;
double g_f64_neg = -2.75;
float g_f32_big = 3.0e9f;
bool g_bool = true;
bool g_false = false;
char g_char = 'A';
wchar_t g_wchar = 0xFFFF;
char16_t g_char16 = 0xFFFE;
char32_t g_char32 = 0xFFFFFFF0u;
int g_arr[4] = {10, 20, 30, 40};
int* g_ptr = &g_arr[1];
int* g_ptr_end = &g_arr[3];
int** g_pptr = &g_ptr;
int*** g_ppptr = &g_pptr;
int* g_null = nullptr;
int* g_wild = reinterpret_cast<int*>(0x10);
char g_text[8] = "kestrl";
EvalNode g_nodes[3] = {{1, &g_nodes[1]}, {2, &g_nodes[2]}, {3, nullptr}};
EvalNode* g_list = &g_nodes[0];
EvalPoint g_point = {3, -4};
EvalShape g_shape = {'s', -12, 1234567890123ll, 0.5, {7, 8}, &g_point, EvalGreen, {1, 2, 3, 4}, 0xF0};
EvalBits g_bits;
EvalColor g_color = EvalBlue;
long g_hresult_like = -2147024894; // 0x80070002
static int s_file_static = 77;
static volatile int g_twice = 1; // eval_optimised.cpp has a g_twice of its own
constexpr int kAnswer = 42;
constexpr EvalColor kFavourite = EvalBlue;
constexpr char kLetter = 'q';
constexpr short kNegative = -300;
constexpr unsigned long long kBig = 0xFFFFFFFFFFFFFFF0ull;
const double kScale = 2.5;
thread_local int t_counter = 1234;
thread_local EvalPoint t_point = {-1, 9};

struct EvalBase {
    int base_value;
    short base_pad;
};

struct EvalDerived : EvalBase {
    int own;
    EvalPoint where;
    int check(int delta);
};

EvalDerived g_derived;
int* volatile g_sink;

static void globals(void) {
    // Arithmetic in the width of the operands: 8-bit operands stay 8-bit.
    SHOW_U("g_u8 + g_u8b", (unsigned char)(g_u8 + g_u8b));
    SHOW_I("g_u8 > g_u8b", g_u8 > g_u8b);
    SHOW_I("g_u8 * 2", g_u8 * 2);
    SHOW_U("-g_u8", (unsigned char)-g_u8);
    SHOW_I("-g_s8", (signed char)-g_s8);
    SHOW_I("g_s16 - 1", g_s16 - 1);
    SHOW_I("g_u16 + 1", g_u16 + 1); // the wider signed type wins
    SHOW_U("~g_u16", (unsigned short)~g_u16);
    SHOW_I("g_neg / 2", g_neg / 2);
    SHOW_I("g_neg % 3", g_neg % 3);
    SHOW_I("g_seven / 2", g_seven / 2);
    SHOW_I("g_int_min - 1", (int)((unsigned)g_int_min - 1u));
    SHOW_I("g_int_min / 2", g_int_min / 2);
    SHOW_U("g_u32 + g_seven", g_u32 + (unsigned)g_seven);
    SHOW_U("g_u32 / g_neg", g_u32 / (unsigned)g_neg);
    SHOW_I("g_u32 > g_neg", g_u32 > (unsigned)g_neg);
    SHOW_I("g_s64 + g_s64b", g_s64 + g_s64b);
    SHOW_I("g_s64 < g_s64b", g_s64 < g_s64b);
    SHOW_U("g_u64 + g_seven", g_u64 + (unsigned long long)g_seven);
    SHOW_U("g_u64_high >> 63", g_u64_high >> 63);
    SHOW_I("g_s64 >> 62", g_s64 >> 62);
    SHOW_I("g_neg >> 1", g_neg >> 1);
    SHOW_I("g_seven << 29", (int)((unsigned)g_seven << 29));
    SHOW_U("g_u8 << 1", (unsigned char)(g_u8 << 1));
    SHOW_I("g_seven & 5", g_seven & 5);
    SHOW_I("g_seven | 8", g_seven | 8);
    SHOW_I("g_seven ^ g_neg", g_seven ^ g_neg);
    SHOW_U("g_u16 & g_u8", (unsigned short)(g_u16 & g_u8));
    SHOW_I("g_s16 == -32768", g_s16 == -32768);
    SHOW_I("g_u16 != 65535", g_u16 != 65535);
    SHOW_I("g_zero && g_seven", g_zero && g_seven);
    SHOW_I("g_zero || g_seven", g_zero || g_seven);
    SHOW_I("!g_zero", !g_zero);
    SHOW_I("!g_null", !g_null);
    SHOW_I("!g_ptr", !g_ptr);
    // Floating values: the float is widened when it meets a double.
    SHOW_F("g_f32 * 2", g_f32 * 2.0f);
    SHOW_F("g_f64 * 3", g_f64 * 3);
    SHOW_F("g_f64 + g_f32", g_f64 + (double)g_f32);
    SHOW_F("g_f64_neg / 2", g_f64_neg / 2);
    SHOW_F("-g_f64_neg", -g_f64_neg);
    SHOW_I("g_f32 == g_f64", (double)g_f32 == g_f64);
    SHOW_I("g_f32 < g_f64", (double)g_f32 < g_f64);
    SHOW_I("(int)g_f64_neg", (int)g_f64_neg);
    SHOW_U("(unsigned int)g_f32_big", (unsigned int)g_f32_big);
    SHOW_F("(double)g_u64_high", (double)g_u64_high);
    SHOW_F("(float)g_s64b", (float)g_s64b);
    SHOW_I("(char)g_int_min", (signed char)(char)g_int_min);
    SHOW_I("(short)g_u32", (short)g_u32);
    SHOW_U("(unsigned long long)g_neg", (unsigned long long)g_neg);
    SHOW_I("(long long)g_u32", (long long)g_u32);
    SHOW_U("(u8)g_s16", (unsigned char)g_s16);
    // Character types: wchar_t, char16_t and char32_t are unsigned.
    SHOW_I("g_wchar > 0", g_wchar > 0);
    SHOW_U("g_wchar + g_wchar", (wchar_t)(g_wchar + g_wchar));
    SHOW_I("g_char16 > 0", g_char16 > 0);
    SHOW_U("g_char16 / 2", (char16_t)(g_char16 / 2));
    SHOW_I("g_char32 > 0", g_char32 > 0);
    SHOW_I("g_char + 1", (char)(g_char + 1));
    SHOW_I("g_bool + g_bool", (unsigned char)(g_bool + g_bool));
    SHOW_I("g_false == 0", g_false == 0);
    SHOW_I("(HRESULT)g_hresult_like", (HRESULT)g_hresult_like);
    SHOW_I("(HRESULT)g_hresult_like < 0", (HRESULT)g_hresult_like < 0);
    // Arrays, pointers of every depth, members.
    SHOW_I("g_arr[2]", g_arr[2]);
    SHOW_I("*g_ptr", *g_ptr);
    SHOW_I("g_ptr[-1]", g_ptr[-1]);
    SHOW_I("**g_pptr", **g_pptr);
    SHOW_I("***g_ppptr", ***g_ppptr);
    SHOW_I("(*g_pptr)[2]", (*g_pptr)[2]);
    SHOW_I("g_ptr_end - g_ptr", g_ptr_end - g_ptr);
    SHOW_I("g_ptr - g_ptr_end", g_ptr - g_ptr_end);
    SHOW_A("g_ptr + 1", g_ptr + 1);
    SHOW_A("1 + g_ptr", 1 + g_ptr);
    SHOW_A("g_ptr_end - 2", g_ptr_end - 2);
    SHOW_A("&g_arr[3]", &g_arr[3]);
    SHOW_A("&g_shape.corner", &g_shape.corner);
    SHOW_I("g_ptr < g_ptr_end", g_ptr < g_ptr_end);
    SHOW_I("g_null == 0", g_null == 0);
    SHOW_I("0 == g_ptr", 0 == g_ptr);
    SHOW_I("g_text[1]", g_text[1]);
    SHOW_I("g_list->next->value", g_list->next->value);
    SHOW_I("g_list->next->next->value", g_list->next->next->value);
    SHOW_I("g_nodes[1].next->value", g_nodes[1].next->value);
    SHOW_I("g_list.value", g_list->value);
    SHOW_I("g_shape.tag", g_shape.tag);
    SHOW_I("g_shape.width * 2", (short)(g_shape.width * 2));
    SHOW_I("g_shape.area / 1000", g_shape.area / 1000);
    SHOW_F("g_shape.ratio + 0.25", g_shape.ratio + 0.25);
    SHOW_I("g_shape.corner.y", g_shape.corner.y);
    SHOW_I("g_shape.origin->y", g_shape.origin->y);
    SHOW_I("g_shape.cells[3] + g_shape.cells[0]", g_shape.cells[3] + g_shape.cells[0]);
    SHOW_U("g_shape.flags >> 4", (unsigned char)(g_shape.flags >> 4));
    SHOW_I("g_shape.color", g_shape.color);
    SHOW_I("g_color == 40", g_color == 40);
    SHOW_U("g_bits.word", g_bits.word);
    SHOW_U("g_bits.bytes[3]", g_bits.bytes[3]);
    SHOW_I("g_derived.base_value", g_derived.base_value);
    SHOW_I("g_derived.own", g_derived.own);
    SHOW_I("sizeof(EvalShape)", sizeof(EvalShape));
    SHOW_I("sizeof g_shape.cells", sizeof g_shape.cells);
    SHOW_I("sizeof g_nodes", sizeof(g_nodes));
    SHOW_I("s_file_static", s_file_static);
    SHOW_I("kAnswer + 1", kAnswer + 1);
    SHOW_I("kFavourite == 40", kFavourite == 40);
    SHOW_I("kLetter + 1", kLetter + 1);
    SHOW_I("kNegative * 2", kNegative * 2);
    SHOW_U("kBig", kBig);
    SHOW_I("t_counter", t_counter);
    SHOW_I("t_point.y", t_point.y);
}

static int by_value(EvalBig big, EvalPoint small, const EvalPoint& ref, int count) {
    static int calls = 5;
    ++calls;
    int local_sum = (int)(big.a + big.b + big.c) + small.x + ref.y + count;
    SHOW_I("big.a", big.a);
    SHOW_I("big.c - big.b", big.c - big.b);
    SHOW_I("small.y", small.y);
    SHOW_I("ref.x", ref.x);
    SHOW_I("count", count);
    SHOW_I("calls", calls);
    SHOW_I("local_sum", local_sum);
    STOP("by_value", 4321);
    return local_sum;
}

int EvalDerived::check(int delta) {
    int twice = own * 2 + delta;
    SHOW_I("own", own);
    SHOW_I("base_value", base_value);
    SHOW_I("where.x", where.x);
    SHOW_I("this->own + delta", this->own + delta);
    SHOW_I("twice", twice);
    STOP("check", 77);
    return twice;
}

// A second thread with thread-locals of its own, stopped while the main thread waits for it. Each
// thread prints its id first: the lines after a "$tid" line are that thread's.
static DWORD WINAPI worker(void*) {
    t_counter = 5678;
    t_point.y = -30;
    SHOW_U("$tid", GetCurrentThreadId());
    SHOW_I("t_counter", t_counter);
    SHOW_I("t_point.y", t_point.y);
    STOP("worker", 8);
    return 0;
}

static void two_threads(void) {
    SHOW_U("$tid", GetCurrentThreadId());
    SHOW_I("t_counter", t_counter);
    SHOW_I("t_point.y", t_point.y);
    HANDLE thread = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Known values in registers at a break. The vector's first two words go to xmm0, all four to ymm0
// when the processor and the system have AVX (printed as "avx").
static const unsigned long long kRax = 0x1122334455667788ull;
static const unsigned long long kR8 = 0x8877665544332211ull;
static const unsigned long long kVector[4] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0x1111222233334444ull,
                                              0x5555666677778888ull};

static int has_avx(void) {
    unsigned int a = 1, b = 0, c = 0, d = 0;
    __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "=c"(c), "=d"(d) : "c"(0));
    // AVX and the system's saving of its state (OSXSAVE), then the state enabled in XCR0.
    if (!(c & (1u << 28)) || !(c & (1u << 27))) return 0;
    unsigned int low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6;
}

__attribute__((noinline)) static void registers_stop(void) {
    int avx = has_avx();
    SHOW_I("avx", avx);
    SHOW_U("rax", kRax);
    SHOW_U("eax", (unsigned int)kRax);
    SHOW_U("ax", (unsigned short)kRax);
    SHOW_U("al", (unsigned char)kRax);
    SHOW_U("ah", (unsigned char)(kRax >> 8));
    SHOW_U("r8", kR8);
    SHOW_U("r8d", (unsigned int)kR8);
    SHOW_U("r8w", (unsigned short)kR8);
    SHOW_U("r8l", (unsigned char)kR8);
    SHOW_U("xmm0 0", kVector[0]);
    SHOW_U("xmm0 1", kVector[1]);
    SHOW_U("ymm0 2", kVector[2]);
    SHOW_U("ymm0 3", kVector[3]);
    OutputDebugStringA("stop\tregisters\n");
    // Nothing runs between the loads and the break.
    __asm__ volatile("movdqu (%[vector]), %%xmm0\n\t"
                     "testl %[avx], %[avx]\n\t"
                     "jz 1f\n\t"
                     "vmovdqu (%[vector]), %%ymm0\n\t"
                     "1:\n\t"
                     "movq %[rax_value], %%rax\n\t"
                     "movq %[r8_value], %%r8\n\t"
                     "int3\n\t"
                     :
                     : [vector] "r"(kVector), [avx] "r"(avx), [rax_value] "m"(kRax), [r8_value] "m"(kR8)
                     : "rax", "r8", "xmm0", "memory");
}

// A frame with a dynamic stack: its variables are found through the frame pointer.
__attribute__((noinline)) static int dynamic_frame(int count, EvalPoint corner) {
    int* cells = (int*)__builtin_alloca(count * sizeof(int));
    int filled = 0;
    for (int k = 0; k < count; ++k) {
        cells[k] = k * k + corner.x;
        filled += cells[k];
    }
    g_sink = cells;
    SHOW_I("count", count);
    SHOW_I("corner.y", corner.y);
    SHOW_I("filled", filled);
    SHOW_I("cells[count - 1]", cells[count - 1]);
    SHOW_I("cells[2] + corner.x", cells[2] + corner.x);
    STOP("dynamic_frame", 10);
    return filled;
}

static int dynamic_caller(void) {
    int caller_mark = 8642;
    EvalPoint origin = {2, -6};
    SHOW_I("{1}caller_mark", caller_mark);
    SHOW_I("{1}origin.y", origin.y);
    return dynamic_frame(6, origin) + caller_mark;
}

int main(void) {
    g_bits.word = 0x11223344u;
    g_derived.base_value = -5;
    g_derived.own = 21;
    g_derived.where = {6, 7};
    t_counter += 1;
    int local = 99;
    int i = 3;
    volatile int own = 555; // a caller's variable named like a member of the method it calls
    EvalPoint local_point = {12, 13};
    {
        int i = 50; // shadows the outer i while the block runs
        int inner_only = 61;
        local += i;
        SHOW_I("inner_only", inner_only);
        globals();
        SHOW_I("i", i);
        SHOW_I("local", local);
        SHOW_I("local_point.y - local_point.x", local_point.y - local_point.x);
        STOP("main", 5);
    }
    // After the block: "i" is the procedure's again.
    SHOW_I("i", i);
    SHOW_I("local", local);
    STOP("after_block", 6);
    EvalBig big = {100, 200, 350};
    EvalPoint small = {4, 5};
    int result = by_value(big, small, local_point, i);
    result += g_derived.check(1);
    result += optimised_sum(result);
    two_threads();
    registers_stop();
    result += dynamic_caller();
    g_sink = &result;
    return (result + own + g_twice) & 0x7F;
}
