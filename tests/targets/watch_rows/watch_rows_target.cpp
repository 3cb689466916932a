// Values for the watch windows. Before each stop the program prints "stop\t<n>"; before the first
// it prints the addresses the tests compare with ("name\t<hex>").
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

enum Colour { Red = 0, Green = 1, Blue = 2 };
// Huge exceeds 32 bits, so the enum needs its 64-bit underlying type.
enum WideKind : unsigned long long { Small = 1, Huge = 0x100000000ull };

struct Base {
    int base_value;
    short base_small;
};
struct Middle : Base {
    int middle_value;
};
// base_value is reached through two levels of single inheritance, Middle then Base.
struct Derived : Middle {
    int own_value;
    double ratio;
};
union Either {
    int as_int;
    float as_float;
    unsigned char bytes[4];
};
// low, middle, signed_part and high total 32 bits, which fit one unsigned int; wide and rest total
// 64, which fit one unsigned long long.
struct Flags {
    unsigned int low : 3;
    unsigned int middle : 5;
    int signed_part : 4;
    unsigned int high : 20;
    unsigned long long wide : 40;
    unsigned long long rest : 24;
};
struct Node {
    int value;
    Node* next;
};
struct Point {
    int x;
    int y;
};
struct Shape {
    Point corner;
    Point* where;
    Colour colour;
    Either either;
    Flags flags;
};

// An array longer than the rows a watch lists, followed by a member whose row comes after them.
struct BigAndSmall {
    int big[3000];
    Point after;
};

int g_counter = 1;
int g_array[2048];
int g_big[5000];
Node g_nodes[100];
// fill() links the nodes in index order, so g_list heads a 100-node chain.
Node* g_list = &g_nodes[0];
Derived g_derived;
Either g_either;
Flags g_flags;
Point g_point = {3, 4};
Point* g_point_pointer = &g_point;
Shape g_shape;
Colour g_colour = Green;
WideKind g_wide_kind = Huge;
float g_float = 1.5f;
double g_double = 0.25;
char g_char = 'A';
long long g_quad = 0x123456789ALL;
int* g_bad_pointer = (int*)0x10;  // the first page is never mapped
Point* g_bad_point = (Point*)0x20;
char g_text[] = "hello, watch";
wchar_t g_wide_text[] = L"wide text";
float g_matrix[16];
unsigned char g_bytes[40];
int* g_int_pointer = &g_counter;
BigAndSmall g_big_and_small;
char g_long_text[9000];  // no NUL in its first 8192 characters
// The NUL at index 1 is part of the data: the array holds 'a', 0, 'b', 0.
char g_nul_text[4] = "a\0b";
wchar_t g_wide_nul[4] = L"a\0b";
// Starts at g_bytes; main moves it to offset 8 before the second stop.
unsigned char* g_cursor = g_bytes;

// Sends name, a tab and the value in hex as one line to the debugger; snprintf cuts off anything
// past 127 characters.
static void say(const char* name, unsigned long long value) {
    char line[128];
    snprintf(line, sizeof line, "%s\t%llx\n", name, value);
    OutputDebugStringA(line);
}

// Announces the stop number, then breaks at the point of use; the do/while(0) lets STOP stand as a
// single statement.
#define STOP(where)         \
    do {                    \
        say("stop", where); \
        __debugbreak();     \
    } while (0)

static void fill() {
    for (int i = 0; i < 2048; i++) g_array[i] = i * 10;
    for (int i = 0; i < 5000; i++) g_big[i] = i;
    for (int i = 0; i < 100; i++) {
        g_nodes[i].value = i;
        // The last node's next is null, so the list ends after 100 nodes.
        g_nodes[i].next = i + 1 < 100 ? &g_nodes[i + 1] : nullptr;
    }
    g_derived.base_value = 11;
    g_derived.base_small = 12;
    g_derived.middle_value = 13;
    g_derived.own_value = 14;
    g_derived.ratio = 0.5;
    g_either.as_int = 0x3FC00000;  // 1.5f
    g_flags.low = 5;
    g_flags.middle = 17;
    // -3 lies within the -8..7 range of a 4-bit signed field.
    g_flags.signed_part = -3;
    g_flags.high = 0xABCDE;
    // 0x123456789A needs 37 bits, within wide's 40; 0xABCDE above fills high's 20 exactly.
    g_flags.wide = 0x123456789AULL;
    g_flags.rest = 0x777777;
    g_shape.corner = {1, 2};
    g_shape.where = &g_point;
    g_shape.colour = Blue;
    g_shape.either.as_float = 2.0f;
    g_shape.flags = g_flags;
    for (int i = 0; i < 16; i++) g_matrix[i] = static_cast<float>(i);
    for (int i = 0; i < 40; i++) g_bytes[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 3000; i++) g_big_and_small.big[i] = -i;
    g_big_and_small.after = {7, 8};
    // All 9000 bytes become 'x', so g_long_text has no terminator at all.
    for (int i = 0; i < 9000; i++) g_long_text[i] = 'x';
}

// A loop of lines to step over while the watches are re-evaluated at every stop.
__declspec(noinline) static void churn(int rounds) {
    // i % 2048 and i % 100 keep the indices in bounds for any rounds; each pass adds 1 to
    // g_counter.
    for (int i = 0; i < rounds; i++) {
        g_counter++;
        g_array[i % 2048] += 1;
        g_nodes[i % 100].value += 1;
        g_derived.own_value += 1;
    }
}

int main(int argc, char** argv) {
    // Without an argument rounds is 0 and churn does nothing.
    int rounds = argc > 1 ? atoi(argv[1]) : 0;
    fill();
    say("&g_counter", (unsigned long long)(ULONG_PTR)&g_counter);
    say("&g_array", (unsigned long long)(ULONG_PTR)g_array);
    say("&g_flags", (unsigned long long)(ULONG_PTR)&g_flags);
    say("&g_nodes", (unsigned long long)(ULONG_PTR)g_nodes);
    say("&g_point", (unsigned long long)(ULONG_PTR)&g_point);
    say("&g_nul_text", (unsigned long long)(ULONG_PTR)g_nul_text);
    say("&g_wide_nul", (unsigned long long)(ULONG_PTR)g_wide_nul);
    STOP(1);
    // Every value written here differs from its value at stop 1, so each of these watches changes
    // between stops 1 and 2.
    g_counter = 2;
    g_array[1] = 11;
    g_nodes[1].value = 101;
    g_derived.own_value = 15;
    g_flags.middle = 9;
    g_point.y = 40;
    g_colour = Red;
    g_cursor = g_bytes + 8;
    g_bytes[0] = 100;
    STOP(2);
    // Only g_counter changes between stops 2 and 3.
    g_counter = 3;
    STOP(3);
    churn(rounds);
    STOP(4);
    say("final", (unsigned long long)g_counter);
    // Exits 0 only when g_counter equals 3 + rounds; with rounds 5, g_counter must be 8.
    return g_counter == 3 + rounds ? 0 : 1;
}
