// Bit-fields, enumerators at the edges of their numeric leaves' widths, and members of unnamed
// structures and unions, for the evaluator's tests. Like eval_values, the program prints before its
// stop each expression with the value its compiler computed, written in C so that it means what the
// expression language means (operands keep their own width: no promotion to int).
#include <windows.h>

#include <limits.h>

#include "eval_print.h"

enum FieldMode : unsigned char { ModeOff = 0, ModeOn = 1, ModeAuto = 3 };
// The four values -2..1 fill the whole range a signed 2-bit field can hold, so level can take
// SignLow (binary 10).
enum FieldSign { SignLow = -2, SignMid = -1, SignZero = 0, SignHigh = 1 };

struct FieldFlags {
    unsigned int low : 3;
    int sign : 4;
    unsigned int high : 5;
    int one : 1;
    bool ready : 1;
    bool done : 1;
    FieldMode mode : 2;
    FieldSign level : 2;
    // Forty bits exactly fit 0xFEDCBA9876, whose top hex digit F fills the highest bits; wide >>
    // 32 then gives 0xFE = 254.
    unsigned long long wide : 40;
    long long swide : 24;
    unsigned short mid : 7;
    signed char tiny : 3;
    unsigned int full : 32;
    unsigned long long all : 64;
    // A signed 1-bit field holds only 0 and -1, so main stores -1 into one; swide at 24 bits spans
    // -8388608..8388607 and takes -1000000.
    int whole;
};

// Enumerators whose values need every numeric leaf form: the immediate one below 0x8000, LF_CHAR,
// LF_SHORT, LF_USHORT, LF_LONG, LF_ULONG, LF_QUADWORD, LF_UQUADWORD.
enum Kind { KIND_NONE, KIND_INT = 1, KIND_VOID = 0x7fffffff };
// The values sit on both sides of the 16-bit and 32-bit boundaries; HIGH_ALL + 1u wraps to 0 in
// the unsigned 32-bit type.
enum KindHigh : unsigned int {
    HIGH_7FFF = 0x7fff,
    HIGH_8000 = 0x8000,
    HIGH_FFFF = 0xffff,
    HIGH_10000 = 0x10000,
    HIGH_BIT = 0x80000000u,
    HIGH_ALL = 0xffffffffu
};
// NEG_BYTE is the last value fitting a signed byte and NEG_129 the first past it; NEG_MIN / 2 is
// -1073741824.
enum KindNegative { NEG_ONE = -1, NEG_BYTE = -128, NEG_129 = -129, NEG_SHORT = -32768, NEG_MIN = INT_MIN };
enum KindWide : unsigned long long { WIDE_MID = 0x123456789ull, WIDE_TOP = 0x8000000000000000ull, WIDE_ALL = ~0ull };
enum KindSigned64 : long long { S64_NEG = -5000000000ll, S64_MIN = LLONG_MIN };
// BYTE_MAX + BYTE_MAX is 510, which the 8-bit width cuts to 254.
enum KindByte : unsigned char { BYTE_HALF = 128, BYTE_MAX = 255 };
enum KindShort : short { SHORT_MIN = -32768, SHORT_MAX = 32767 };
enum KindUShort : unsigned short { USHORT_MAX = 65535 };

// Unnamed aggregates: an anonymous structure in a union, an anonymous union in a structure,
// members of unnamed types, unnamed types inside unnamed types.
union FieldValue {
    // x and y overlay the low and high halves of whole on little-endian x64: with x = -11 and y =
    // 22, whole reads 22 * 2^32 + 0xFFFFFFF5 = 98784247797.
    struct {
        int x;
        int y;
    };
    long long whole;
};

struct FieldHolder {
    int tag;
    // anon_int and anon_float share storage: after main writes 1.5f, anon_int reads that float's
    // bit pattern 0x3FC00000 = 1069547520.
    union {
        int anon_int;
        float anon_float;
    };
    struct {
        int inner_member;
        short inner_short;
    } named;
    union {
        struct {
            char a;
            char b;
        } pair;
        int both;
    } nested;
    struct {
        struct {
            int deep;
        } level2;
    } level1;
    // lo and hi share their storage with packed, so with lo = 0xA in the low four bits and hi =
    // 0x6 above them, packed reads 0x6A = 106.
    union {
        struct {
            unsigned int lo : 4;
            unsigned int hi : 4;
        };
        unsigned char packed;
    };
};

FieldFlags g_flags;
FieldFlags g_flag_array[2];
// Points at g_flags itself, so g_flags_ptr->sign and (*g_flags_ptr).tiny show the same values as
// g_flags.sign and g_flags.tiny.
FieldFlags* g_flags_ptr = &g_flags;
Kind g_kind = KIND_VOID;
KindNegative g_negative = NEG_ONE;
KindHigh g_high = HIGH_BIT;
KindWide g_wide = WIDE_TOP;
KindByte g_byte = BYTE_MAX;
KindSigned64 g_s64 = S64_MIN;
KindShort g_short = SHORT_MIN;
KindUShort g_ushort = USHORT_MAX;
FieldValue g_value;
FieldHolder g_holder;
FieldHolder* g_holder_ptr = &g_holder;
// Volatile so the stores from touch, c_kind_rank and main are kept although nothing reads them.
volatile int g_sink;
// From eval_fields_c.c: its enumerators' values, as its compiler computed them.
extern "C" const long long g_c_values[7];
extern "C" int c_kind_rank(int kind);
// Declared as int here, so it is compared against the C value cast to int.
extern "C" int g_c_kind; // an enum CKind there

static void show_bitfields(void) {
    SHOW_U("g_flags.low", g_flags.low);
    SHOW_I("g_flags.sign", g_flags.sign);
    SHOW_U("g_flags.high", g_flags.high);
    SHOW_I("g_flags.one", g_flags.one);
    SHOW_U("g_flags.ready", g_flags.ready);
    SHOW_U("g_flags.done", g_flags.done);
    SHOW_U("g_flags.mode", g_flags.mode);
    SHOW_I("g_flags.level", g_flags.level);
    SHOW_U("g_flags.wide", g_flags.wide);
    SHOW_I("g_flags.swide", g_flags.swide);
    SHOW_U("g_flags.mid", g_flags.mid);
    SHOW_I("g_flags.tiny", g_flags.tiny);
    SHOW_U("g_flags.full", g_flags.full);
    SHOW_U("g_flags.all", g_flags.all);
    SHOW_I("g_flags.whole", g_flags.whole);
    // Every operator, in the bit-field's declared type.
    SHOW_U("g_flags.low + 1", g_flags.low + 1u);
    SHOW_I("g_flags.sign * 2", g_flags.sign * 2);
    // Casting sign to unsigned wraps -3 to 0xFFFFFFFD, and adding low (5) wraps again to 2.
    SHOW_U("g_flags.sign + g_flags.low", (unsigned)g_flags.sign + g_flags.low);
    SHOW_I("g_flags.low == 5", g_flags.low == 5);
    SHOW_I("g_flags.low != 5", g_flags.low != 5);
    SHOW_I("g_flags.sign < 0", g_flags.sign < 0);
    SHOW_I("g_flags.high >= 17", g_flags.high >= 17);
    SHOW_U("g_flags.low << 2", g_flags.low << 2);
    SHOW_U("g_flags.high >> 1", g_flags.high >> 1);
    // An arithmetic shift rounds toward minus infinity: -3 >> 1 is -2, while sign % 2 below
    // truncates to -1.
    SHOW_I("g_flags.sign >> 1", g_flags.sign >> 1);
    SHOW_U("~g_flags.low", ~(unsigned)g_flags.low);
    SHOW_I("-g_flags.sign", -g_flags.sign);
    SHOW_I("!g_flags.done", !g_flags.done);
    SHOW_I("g_flags.ready && g_flags.low", g_flags.ready && g_flags.low);
    SHOW_I("g_flags.done || g_flags.one", g_flags.done || g_flags.one);
    // The cast to unsigned char keeps the sum 1 + 1 = 2 in the byte width of bool instead of int.
    SHOW_U("g_flags.ready + g_flags.ready", (unsigned char)(g_flags.ready + g_flags.ready));
    SHOW_U("g_flags.low & 6", g_flags.low & 6u);
    SHOW_U("g_flags.low | g_flags.high", g_flags.low | g_flags.high);
    SHOW_U("g_flags.low ^ 1", g_flags.low ^ 1u);
    SHOW_I("g_flags.sign % 2", g_flags.sign % 2);
    SHOW_U("g_flags.high / 4", g_flags.high / 4u);
    SHOW_I("g_flags.mode == ModeAuto", g_flags.mode == ModeAuto);
    SHOW_I("g_flags.level + 2", g_flags.level + 2);
    SHOW_I("g_flags.level == SignLow", g_flags.level == SignLow);
    SHOW_U("g_flags.wide >> 32", g_flags.wide >> 32);
    SHOW_U("g_flags.wide + 1", g_flags.wide + 1ull);
    SHOW_I("g_flags.swide / 1000", g_flags.swide / 1000);
    // mid is cast to int first because 100 * 2 = 200 no longer fits its 7 bits.
    SHOW_I("g_flags.mid * 2", (int)g_flags.mid * 2);
    SHOW_I("g_flags.tiny - 1", g_flags.tiny - 1);
    SHOW_U("g_flags.whole - g_flags.low", (unsigned)g_flags.whole - g_flags.low);
    SHOW_I("(int)g_flags.low - 8", (int)g_flags.low - 8);
    // -3 in 8 bits reads 253.
    SHOW_U("(unsigned char)g_flags.sign", (unsigned char)g_flags.sign);
    SHOW_F("g_flags.sign * 0.5", g_flags.sign * 0.5);
    // 0xF0000001 doubled is 0x1E0000002, which the 32-bit width wraps to 0xE0000002.
    SHOW_U("g_flags.full + g_flags.full", g_flags.full + g_flags.full);
    SHOW_U("g_flags.all >> 63", g_flags.all >> 63);
    SHOW_I("g_flags_ptr->sign", g_flags_ptr->sign);
    SHOW_I("(*g_flags_ptr).tiny", (*g_flags_ptr).tiny);
    SHOW_I("g_flag_array[1].sign", g_flag_array[1].sign);
    SHOW_U("g_flag_array[1].wide", g_flag_array[1].wide);
    SHOW_I("g_flag_array[0].sign", g_flag_array[0].sign);
    // -8 - (-3) gives -5, reading two different copies of the field.
    SHOW_I("g_flag_array[1].sign - g_flags.sign", g_flag_array[1].sign - g_flags.sign);
    SHOW_U("g_holder.lo", g_holder.lo);
    SHOW_U("g_holder.hi", g_holder.hi);
    SHOW_U("g_holder_ptr->hi * 2", g_holder_ptr->hi * 2u);
}

static void show_enumerators(void) {
    SHOW_I("KIND_VOID", KIND_VOID);
    SHOW_I("KIND_INT", KIND_INT);
    // 0x7fffffff - 1 is 2147483646, still within int.
    SHOW_I("KIND_VOID - 1", KIND_VOID - 1);
    SHOW_U("HIGH_7FFF", HIGH_7FFF);
    SHOW_U("HIGH_8000", HIGH_8000);
    SHOW_U("HIGH_FFFF", HIGH_FFFF);
    SHOW_U("HIGH_10000", HIGH_10000);
    SHOW_U("HIGH_BIT", HIGH_BIT);
    SHOW_U("HIGH_ALL", HIGH_ALL);
    SHOW_U("HIGH_ALL + 1", (unsigned)(HIGH_ALL + 1u));
    SHOW_I("HIGH_BIT > HIGH_7FFF", HIGH_BIT > HIGH_7FFF);
    SHOW_I("NEG_ONE", NEG_ONE);
    SHOW_I("NEG_BYTE", NEG_BYTE);
    SHOW_I("NEG_129", NEG_129);
    SHOW_I("NEG_SHORT", NEG_SHORT);
    SHOW_I("NEG_MIN", NEG_MIN);
    SHOW_I("NEG_MIN / 2", NEG_MIN / 2);
    SHOW_I("NEG_ONE < 0", NEG_ONE < 0);
    SHOW_U("WIDE_MID", WIDE_MID);
    SHOW_U("WIDE_TOP", WIDE_TOP);
    SHOW_U("WIDE_ALL", WIDE_ALL);
    SHOW_U("WIDE_TOP >> 63", WIDE_TOP >> 63);
    SHOW_I("S64_NEG", S64_NEG);
    SHOW_I("S64_MIN", S64_MIN);
    SHOW_U("BYTE_HALF", BYTE_HALF);
    SHOW_U("BYTE_MAX", BYTE_MAX);
    SHOW_U("BYTE_MAX + BYTE_MAX", (unsigned char)(BYTE_MAX + BYTE_MAX));
    SHOW_I("SHORT_MIN", SHORT_MIN);
    SHOW_I("SHORT_MAX", SHORT_MAX);
    SHOW_U("USHORT_MAX", USHORT_MAX);
    SHOW_I("g_kind == KIND_VOID", g_kind == KIND_VOID);
    SHOW_I("g_negative == NEG_ONE", g_negative == NEG_ONE);
    SHOW_I("g_high == HIGH_BIT", g_high == HIGH_BIT);
    SHOW_I("g_wide == WIDE_TOP", g_wide == WIDE_TOP);
    SHOW_I("g_byte == BYTE_MAX", g_byte == BYTE_MAX);
    SHOW_I("g_s64 == S64_MIN", g_s64 == S64_MIN);
    SHOW_I("g_short == SHORT_MIN", g_short == SHORT_MIN);
    SHOW_I("g_ushort == USHORT_MAX", g_ushort == USHORT_MAX);
    SHOW_I("C_200", g_c_values[1]);
    SHOW_I("C_BIG", g_c_values[2]);
    SHOW_I("C_VOID", g_c_values[3]);
    SHOW_I("C_NEG", g_c_values[4]);
    SHOW_I("C_NEG_BIG", g_c_values[5]);
    SHOW_I("C_UNLISTED", g_c_values[6]);
    SHOW_I("C_VOID - C_200", (int)g_c_values[3] - (int)g_c_values[1]);
    SHOW_I("g_c_kind == C_VOID", g_c_kind == (int)g_c_values[3]);
    // Storing the result into the volatile g_sink keeps the call to the C file's function in the
    // program.
    g_sink = c_kind_rank(1);
}

static void show_unnamed(void) {
    SHOW_I("g_value.x", g_value.x);
    SHOW_I("g_value.y", g_value.y);
    SHOW_I("g_value.whole", g_value.whole);
    SHOW_I("g_holder.anon_int", g_holder.anon_int);
    SHOW_I("g_holder.named.inner_member", g_holder.named.inner_member);
    SHOW_I("g_holder.named.inner_short", g_holder.named.inner_short);
    SHOW_I("g_holder.nested.pair.b", g_holder.nested.pair.b);
    // both was zeroed before pair was set, so its upper two bytes are 0 and it reads 0xFB41 =
    // 64321 from 'A' (0x41) and -5 (0xFB).
    SHOW_I("g_holder.nested.both", g_holder.nested.both);
    SHOW_I("g_holder.level1.level2.deep", g_holder.level1.level2.deep);
    SHOW_U("g_holder.packed", g_holder.packed);
    SHOW_I("g_holder_ptr->anon_int", g_holder_ptr->anon_int);
    SHOW_F("g_holder_ptr->anon_float", g_holder_ptr->anon_float);
    SHOW_I("g_holder_ptr->named.inner_member", g_holder_ptr->named.inner_member);
    SHOW_I("(*g_holder_ptr).nested.pair.a", (*g_holder_ptr).nested.pair.a);
    SHOW_I("g_holder_ptr->level1.level2.deep + g_value.y", g_holder_ptr->level1.level2.deep + g_value.y);
    SHOW_A("&g_holder.named.inner_short", &g_holder.named.inner_short);
    SHOW_A("&g_holder_ptr->level1.level2.deep", &g_holder_ptr->level1.level2.deep);
}

// Called three times; the tests stop here on a condition over members of unnamed types and bit-fields.
__attribute__((noinline)) static int touch(FieldHolder* p, FieldFlags* f, int round) {
    // Writing anon_int overwrites the 1.5f stored through anon_float, since both share storage.
    p->anon_int = round * 7;
    f->sign = -round;
    // The copy takes the increment below, so g_holder.named.inner_member stays 314 across every
    // round.
    FieldHolder local = *p;
    local.named.inner_member += round;
    // With low = 5 the rounds return 315 + 7 + 5 = 327, then 335, then 343.
    g_sink = local.named.inner_member + local.anon_int + f->low;
    return g_sink;
}

int main(void) {
    g_flags.low = 5;
    g_flags.sign = -3;
    g_flags.high = 17;
    g_flags.one = -1;
    g_flags.ready = true;
    g_flags.done = false;
    g_flags.mode = ModeAuto;
    // Set to SignLow (-2), level + 2 prints 0 and the comparison with SignLow prints 1.
    g_flags.level = SignLow;
    g_flags.wide = 0xFEDCBA9876ull;
    g_flags.swide = -1000000;
    g_flags.mid = 100;
    g_flags.tiny = -4;
    g_flags.full = 0xF0000001u;
    g_flags.all = 0x8000000000000001ull;
    g_flags.whole = 1234;
    g_flag_array[0] = g_flags;
    // The two array copies hold sign at the top (7) and bottom (-8) of its 4-bit range.
    g_flag_array[0].sign = 7;
    g_flag_array[1] = g_flags;
    g_flag_array[1].sign = -8;
    g_flag_array[1].wide = 1;
    g_value.x = -11;
    g_value.y = 22;
    g_holder.tag = 9;
    g_holder.anon_float = 1.5f;
    g_holder.named.inner_member = 314;
    g_holder.named.inner_short = -27;
    // Zeroing both first leaves the bytes beyond pair at a known 0 when both is read.
    g_holder.nested.both = 0;
    g_holder.nested.pair.a = 'A';
    g_holder.nested.pair.b = -5;
    g_holder.level1.level2.deep = 4242;
    g_holder.lo = 0xA;
    g_holder.hi = 0x6;
    // Copies taken before the stop keep their own values: local_flags.sign 6 against g_flags.sign
    // -3, and local_flags.low + local_flags.high gives 5 + 17 = 22.
    FieldFlags local_flags = g_flags;
    local_flags.sign = 6;
    FieldHolder local_holder = g_holder;
    local_holder.named.inner_member = -314;
    show_bitfields();
    show_enumerators();
    show_unnamed();
    SHOW_I("local_flags.sign", local_flags.sign);
    SHOW_U("local_flags.low + local_flags.high", local_flags.low + local_flags.high);
    SHOW_I("local_holder.named.inner_member", local_holder.named.inner_member);
    SHOW_U("local_holder.hi", local_holder.hi);
    // Everything printed above describes the state before the loop below rewrites anon_int and
    // sign; after round 3 sign is back at -3 while anon_int holds 21.
    STOP("fields", 0);
    int total = 0;
    for (int round = 1; round <= 3; ++round) total += touch(&g_holder, &g_flags, round);
    // total is 327 + 335 + 343 = 1005, so g_sink ends at 1005 + 1234 + 9 = 2248.
    g_sink = total + local_flags.whole + local_holder.tag;
    return 0;
}
