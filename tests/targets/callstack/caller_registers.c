// Compiled optimised: callers' parameters held in registers across their calls. main calls
// many(&state, 3, 4, 5, 9) (no arguments: argc is 1), many calls call_keep(&state, 7, 1.5),
// call_keep calls middle(&g_other, 27, 6.0), middle calls precall(&g_other, 32), and precall calls
// probe(&g_other, 33), where the tests stop. The program reports where state and g_other are.
#include <stdio.h>
#include <windows.h>

struct State {
    int top;
    int base;
};

volatile int g_sink;
static struct State g_other = {100, 200};

// The innermost frame.
__attribute__((noinline)) int probe(struct State* L, int n) {
    g_sink += n + L->top;
    return n * 2;
}

// "L" goes on to probe in the register it came in, which the call may change: it has no other place.
__attribute__((noinline)) int precall(struct State* L, int nResults) {
    int r = probe(L, nResults + 1);
    return r + 1;
}

// Uses its parameters after its call: they stay in registers that calls preserve, the same ones
// that its caller keeps its own parameters in, so that it saves those and puts its own values there.
__attribute__((noinline)) int middle(struct State* L, int k, double w) {
    int r = precall(L, k + 5);
    return r + k * 3 + (int)(w * 2.0) + L->base;
}

__attribute__((noinline)) int call_keep(struct State* L, int nResults, double scale) {
    int r = middle(&g_other, nResults + 20, scale * 4.0);
    L->top += r + nResults;
    return (int)(r * scale) + L->base;
}

// The fifth parameter comes on the stack.
__attribute__((noinline)) int many(struct State* L, int a, int b, int c, int fifth) {
    int r = call_keep(L, a + b, 1.5);
    return r + c * fifth + L->top;
}

int main(int argc, char** argv) {
    (void)argv;
    struct State state = {argc, 40};
    char text[64];
    snprintf(text, sizeof text, "state %p other %p", (void*)&state, (void*)&g_other);
    OutputDebugStringA(text);
    int r = many(&state, argc + 2, argc + 3, argc + 4, argc + 8);
    printf("many %d top %d\n", r, state.top);
    return 0;
}
