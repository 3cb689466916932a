/* The stepping benchmark's debuggee: a tight loop calling one small function, for ever. */
volatile int g_sink;

__declspec(noinline) int step_tick(int value) {
    int doubled = value * 2;
    return doubled + 1;
}

int main(void) {
    for (;;) {
        g_sink = step_tick(g_sink) & 0xFFFF;
    }
}
