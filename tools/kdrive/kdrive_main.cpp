// kdrive [SCRIPT]: reads commands from the script or from standard input and runs each against
// the engine interface. Lines are bounded; a longer line is refused whole.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "kdrive.h"

static KdriveCommand* g_commands = nullptr;

KdriveCommand::KdriveCommand(const char* command_name, KdriveCommandFn fn) : name(command_name), run(fn) {
    next = g_commands;
    g_commands = this;
}

void kdrive_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
    fflush(stdout);
}

// Reads one line into buffer; false at the end of input. A line longer than the buffer is
// consumed to its end and reported as too long.
static bool kdrive_read_line(FILE* in, char* buffer, u32 size, bool* too_long) {
    *too_long = false;
    if (!fgets(buffer, static_cast<int>(size), in)) return false;
    size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
        buffer[--n] = 0;
    } else if (!feof(in)) {
        *too_long = true;
        int c;
        while ((c = fgetc(in)) != EOF && c != '\n') {
        }
    }
    if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = 0;
    return true;
}

static bool kdrive_is_space(char c) { return c == ' ' || c == '\t'; }

static void kdrive_run_line(KdriveContext& k, char* line) {
    char* p = line;
    while (kdrive_is_space(*p)) p++;
    if (*p == 0 || *p == '#') return; // blank lines and comments print nothing
    // The rest after the command word, kept raw for commands that take free text.
    char* name_end = p;
    while (*name_end && !kdrive_is_space(*name_end)) name_end++;
    const char* rest = name_end;
    while (kdrive_is_space(*rest)) rest++;
    std::string rest_copy = rest;

    char* tokens[kKdriveMaxTokens];
    int count = 0;
    while (*p) {
        if (count == static_cast<int>(kKdriveMaxTokens)) {
            kdrive_print("error");
            return;
        }
        tokens[count++] = p;
        while (*p && !kdrive_is_space(*p)) p++;
        if (*p) *p++ = 0;
        while (kdrive_is_space(*p)) p++;
    }
    for (KdriveCommand* c = g_commands; c; c = c->next) {
        if (strcmp(c->name, tokens[0]) == 0) {
            c->run(k, count - 1, tokens + 1, rest_copy.c_str());
            return;
        }
    }
    kdrive_print("error");
}

static void run_quit(KdriveContext& k, int, char**, const char*) {
    kdrive_finish(k);
    kdrive_print("bye");
    fflush(stdout);
    ExitProcess(0);
}
KDRIVE_COMMAND("quit", run_quit);

int main(int argc, char** argv) {
    FILE* in = stdin;
    if (argc > 1) {
        in = fopen(argv[1], "rb");
        if (!in) {
            kdrive_print("error 5 cannot open %s", argv[1]);
            return 2;
        }
    }
    KdriveContext k = {};
    k.notified = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    k.next_breakpoint_number = 1;
    static char line[kKdriveMaxLine];
    bool too_long = false;
    while (kdrive_read_line(in, line, sizeof(line), &too_long)) {
        if (too_long) {
            kdrive_print("error");
            continue;
        }
        kdrive_run_line(k, line);
    }
    kdrive_finish(k);
    return 0;
}
