/* Debug output texts: 8-bit, UTF-16, and raw debug-print exceptions whose announced length
   does not match the text (no NUL, more bytes than announced), then what it was given: the debug-heap
   variable, a console, its folder and command line. Exits with 7. */
#include <windows.h>

#define PRINT_EXCEPTION 0x40010006u

/* Without a debugger a raw debug-print exception is not handled by anyone: continue past it. */
static LONG CALLBACK skip_print(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == PRINT_EXCEPTION) return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

static void raw_print(const char* text, ULONG_PTR announced) {
    ULONG_PTR args[2] = {announced, (ULONG_PTR)text};
    RaiseException(PRINT_EXCEPTION, 0, 2, args);
}

/* Eight letters and no NUL, followed by more letters that must not show. */
static const char g_unterminated[16] = {'N', 'O', 'N', 'U', 'L', 'E', 'N', 'D',
                                        'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};

int main(void) {
    AddVectoredExceptionHandler(1, skip_print);
    OutputDebugStringA("alpha text\n");
    OutputDebugStringW(L"beta \u00e9\u4e16 text\n");
    raw_print(g_unterminated, 8);
    raw_print("LONGER-THAN-ANNOUNCED", 6);
    OutputDebugStringA("omega text\n");
    /* What the debugger gave the process: the debug-heap variable and a console of its own. */
    char value[64] = "<none>";
    GetEnvironmentVariableA("_NO_DEBUG_HEAP", value, sizeof(value));
    char line[96];
    wsprintfA(line, "heap=%s", value);
    OutputDebugStringA(line);
    OutputDebugStringA(AllocConsole() ? "console=none" : "console=own");
    /* Where it was started and with what command line. */
    static char given[4096];
    lstrcpyA(given, "cwd=");
    GetCurrentDirectoryA(MAX_PATH, given + 4);
    OutputDebugStringA(given);
    lstrcpyA(given, "command=");
    lstrcpynA(given + 8, GetCommandLineA(), (int)sizeof(given) - 8);
    OutputDebugStringA(given);
    return 7;
}
