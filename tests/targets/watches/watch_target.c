/* Globals and locals for the watch tests. Before its first stop the program prints the addresses
   that the tests compare results with ("name\t<hex>"), and before each stop its name. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int g_counter = 1;
int g_values[8] = {10, 20, 30, 40, 50, 60, 70, 80};
int* g_pointer = g_values;
int* g_bad_pointer = (int*)0x10; /* the first page is never mapped */
int g_minus_one = -1;
unsigned int g_all_ones = 0xFFFFFFFFu;
char g_text[] = "watch text";
typedef struct WatchShape {
    int id;
    double weight;
    char name[8];
} WatchShape;
WatchShape g_shape = {7, 2.5, "shape"};
WatchShape* g_shape_pointer = &g_shape;
void* g_void_pointer = &g_shape;
int g_big[3000];
typedef struct WatchQuad {
    float x, y, z, w;
} WatchQuad;
WatchQuad g_quad = {1, 2, 3, 4};
int inner(int parameter);
int (*g_function)(int) = inner;

static void say(const char* name, unsigned long long value) {
    char line[128];
    snprintf(line, sizeof line, "%s\t%llx\n", name, value);
    OutputDebugStringA(line);
}

#define STOP(where)        \
    do {                   \
        say("stop", where); \
        __debugbreak();    \
    } while (0)

__declspec(noinline) int inner(int parameter) {
    int local = parameter * 3;
    say("&local", (unsigned long long)(ULONG_PTR)&local);
    say("local", (unsigned long long)local);
    STOP(2);
    return local;
}

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 0;
    say("&g_counter", (unsigned long long)(ULONG_PTR)&g_counter);
    say("&g_values", (unsigned long long)(ULONG_PTR)g_values);
    say("&g_text", (unsigned long long)(ULONG_PTR)g_text);
    say("&g_pointer", (unsigned long long)(ULONG_PTR)&g_pointer);
    say("&g_quad", (unsigned long long)(ULONG_PTR)&g_quad);
    STOP(1);
    g_counter = 2;
    g_quad.y = 5;
    inner(7);
    g_counter = 3;
    g_values[1] = 21;
    STOP(3);
    if (rounds < 0) Sleep(1500); /* a while of running for requests that need a stopped target */
    for (int i = 0; i < rounds; ++i) {
        g_counter++;
        STOP(4);
    }
    return 0;
}
