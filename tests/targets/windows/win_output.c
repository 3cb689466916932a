/* Debug output for the Output window: numbered lines faster than any window takes them, two long
   texts (65,000 bytes and the longest one the debug event can announce, 65,534 bytes), and texts
   full of printf directives that must arrive as written. The line count is the first argument
   (default 20000). Exits with 0. */
#include <stdlib.h>
#include <windows.h>

static char g_long[65535];

/* Letters that depend on the position, so that a lost or repeated piece shows. */
static void fill_long(unsigned int length, char salt) {
    for (unsigned int i = 0; i < length; i++) g_long[i] = (char)('a' + (i * 7 + (unsigned int)salt) % 26);
    g_long[length] = 0;
}

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 20000;
    char line[64];
    OutputDebugStringA("%s%s%n%x %p %% directives\n");
    for (int i = 0; i < lines; i++) {
        wsprintfA(line, "line %05d\n", i);
        OutputDebugStringA(line);
    }
    fill_long(65000, 'x');
    OutputDebugStringA(g_long);
    fill_long(65534, 'y');
    OutputDebugStringA(g_long);
    OutputDebugStringA("%n%n%n%s end\n");
    return 0;
}
