// Functions whose parameters arrive in registers (and two on the stack) and whose prologue stores
// them into their stack slots. Before the prologue has run, those slots hold whatever the stack held:
// the program fills the stack below main with a pattern first, so that a slot read too early cannot
// show the right value by chance.
#include <stdio.h>
#include <string.h>

struct Pair {
    int first;
    int second;
}; // 8 bytes: passed in a register

static void scribble(void) {
    volatile unsigned char junk[4096];
    for (int i = 0; i < (int)sizeof(junk); i++) junk[i] = 0xA5;
}

__attribute__((noinline)) int four_registers(int count, long long wide, const char* text, double ratio) {
    int total = count + (int)(wide / 1000000);
    return total + (int)strlen(text) + (int)ratio;
}

__attribute__((noinline)) long long six_values(int a, int b, int c, int d, int e, struct Pair pair) {
    long long sum = a + b + c + d + e;
    return sum + pair.first * pair.second;
}

__attribute__((noinline)) int outer(int depth, const char* label) {
    int got = four_registers(depth * 2, 7000000LL, label, 2.5);
    return got + (int)six_values(1, 2, 3, depth, 5, (struct Pair){6, 7});
}

int main(void) {
    scribble();
    int result = outer(21, "outer");
    printf("result %d\n", result);
    return 0;
}
