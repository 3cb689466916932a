/* Debug texts of the lengths given as arguments (letters that depend on the position, so that a lost
   or repeated piece shows), each followed by the text "|\n". Exits with 0, or 1 without memory. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
        unsigned int length = (unsigned int)strtoul(argv[a], NULL, 10);
        char* text = (char*)malloc((size_t)length + 1);
        if (!text) return 1;
        for (unsigned int i = 0; i < length; i++) text[i] = (char)('a' + (i * 7 + 3) % 26);
        text[length] = 0;
        OutputDebugStringA(text);
        OutputDebugStringA("|\n");
        free(text);
    }
    return 0;
}
