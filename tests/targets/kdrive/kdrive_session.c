/* The debuggee of the kdrive scripts: debug output, a short call chain, a global that one
   function writes, known bytes to read, and one breakpoint instruction of its own. Exits with
   the sum of the squares of 1 to 3 (14). Line numbers are named by the scripts: keep them. */
#include <windows.h>

volatile int g_counter;
unsigned char g_bytes[8] = {0x4b, 0x64, 0x72, 0x69, 0x76, 0x65, 0x21, 0x00};

__declspec(noinline) int square(int x) {
    int result = x * x;
    return result;
}

__declspec(noinline) void bump(int by) {
    g_counter += by;
}

__declspec(noinline) int compute(int n) {
    int total = 0;
    for (int i = 1; i <= n; i++)
        total += square(i);
    bump(total);
    return total;
}

int main(void) {
    OutputDebugStringA("session start\n");
    __debugbreak();
    int value = compute(3);
    OutputDebugStringA("session end\n");
    return value;
}
