// The watch windows' debuggee for the checks in the real window. It stops three times on its own
// breakpoints; between the first and the second stop one member changes, between the second and the
// third nothing does. After the first stop it prints the value the test wrote into g_edit, so that the
// write is read back by the program itself.
#include <windows.h>

#include <stdio.h>

struct Pair {
    int first;
    int second;
};

volatile int g_edit = 7;
struct Pair g_pair = {1, 2};
int g_steady = 5;
const char* g_lines = "one\ntwo\nthree";  // a text of three lines, for the string view

int main(void) {
    __debugbreak();  // stop 1
    if (g_lines[0] != 'o') return 1;  // keeps the text in the image
    char line[64];
    snprintf(line, sizeof line, "edited=%d\n", g_edit);
    OutputDebugStringA(line);
    g_pair.second = 20;
    __debugbreak();  // stop 2: g_pair.second changed
    g_steady = 5;    // written, but the same value
    __debugbreak();  // stop 3: nothing changed
    return g_pair.first + g_steady;
}
