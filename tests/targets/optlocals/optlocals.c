// Optimised (-O2): every local here lives in registers, each for a part of its function only.
// The values the program computes are printed, so that the tests can compare what they read.
#include <stdio.h>

volatile int g_sink;

struct Pair {
    int a;
    int b;
};

__attribute__((noinline)) void opaque(int v) { g_sink += v; }

// Its result lands in a register at the caller's return address: a local of the caller that holds
// it starts living only there.
__attribute__((noinline)) int produce(int n) {
    g_sink += n;
    return n * 11 + 1;
}

// "i" lives in a register during the loop only; "late" from its computation on.
__attribute__((noinline)) int squares(int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
        sum += i * i;
        opaque(i);
    }
    int late = sum * 7 + n;
    opaque(late);
    return late;
}

// "v" leaves its register for the loop's first instructions: a gap in its range.
__attribute__((noinline)) int gappy(int n) {
    int v = n * 3;
    opaque(v);
    for (int k = 0; k < n; k++) {
        v = v * 5 + k;
        opaque(v);
        opaque(k);
    }
    return v;
}

// "p" is kept as two registers, one for each member.
__attribute__((noinline)) int pairs(int n) {
    struct Pair p = {n, n * 2};
    for (int k = 0; k < n; k++) {
        p.a += k;
        p.b ^= k;
        opaque(p.a);
    }
    return p.a + p.b;
}

// "made" holds the result of a call from the call's return address on.
__attribute__((noinline)) int after_call(int n) {
    int made = produce(n);
    return made * 3 + n;
}

// "b" is never used: the compiler keeps no place for it at all, only its name and type.
__attribute__((noinline)) int first_only(int a, int b) {
    g_sink += a;
    return a * 5;
}

int main(int argc, char** argv) {
    (void)argv;
    int n = argc + 3; // 4 without arguments
    printf("squares %d\n", squares(n));
    printf("gappy %d\n", gappy(n));
    printf("pairs %d\n", pairs(n));
    printf("after_call %d\n", after_call(n));
    printf("first_only %d\n", first_only(n, n * 9));
    return 0;
}
