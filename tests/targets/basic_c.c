/* A small C debuggee: globals, statics, a loop, a recursive call and debug output. */
#include <stdio.h>
#include <windows.h>

int g_counter = 3;
static const char* s_greeting = "hello from basic_c";
double g_ratio = 0.5;

struct Point {
    int x;
    int y;
};

static int add_points(struct Point a, struct Point b) {
    int sum = a.x + b.x + a.y + b.y;
    return sum;
}

/* Recurses down to n <= 1, which returns 1, so 0 and negative inputs also give 1; factorial(5) is
   120. */
int factorial(int n) {
    if (n <= 1) return 1;
    return n * factorial(n - 1);
}

int main(int argc, char** argv) {
    struct Point p = {1, 2};
    struct Point q = {3, 4};
    int total = 0;
    /* With g_counter at 3 the loop runs three times, each adding 1 + 3 + 2 + 4 = 10, so total
       reaches the 30 that the exit code checks. */
    for (int i = 0; i < g_counter; i++) {
        total += add_points(p, q);
    }
    OutputDebugStringA(s_greeting);
    printf("total=%d factorial=%d ratio=%g\n", total, factorial(5), g_ratio);
    return total == 30 ? 0 : 1;
}
