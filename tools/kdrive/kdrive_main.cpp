// kdrive [--session] [SCRIPT]: reads commands from the script or from standard input and runs each against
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

int kdrive_split_words(char* line, char** tokens, std::string* rest) {
    char* p = line;
    while (kdrive_is_space(*p)) p++;
    if (*p == 0 || *p == '#') return 0; // blank lines and comments print nothing
    // The rest after the command word, kept raw for commands that take free text.
    char* name_end = p;
    while (*name_end && !kdrive_is_space(*name_end)) name_end++;
    const char* after = name_end;
    while (kdrive_is_space(*after)) after++;
    *rest = after;

    int count = 0;
    while (*p) {
        if (count == static_cast<int>(kKdriveMaxTokens)) return -1;
        tokens[count++] = p;
        while (*p && !kdrive_is_space(*p)) p++;
        if (*p) *p++ = 0;
        while (kdrive_is_space(*p)) p++;
    }
    return count;
}

void kdrive_read_script(FILE* in, void (*run_line)(char* line, void* user), void* user) {
    static char line[kKdriveMaxLine];
    bool too_long = false;
    while (kdrive_read_line(in, line, sizeof(line), &too_long)) {
        if (too_long) {
            kdrive_print("error");
            continue;
        }
        run_line(line, user);
    }
}

static void kdrive_run_line(char* line, void* user) {
    KdriveContext& k = *static_cast<KdriveContext*>(user);
    char* tokens[kKdriveMaxTokens];
    std::string rest;
    int count = kdrive_split_words(line, tokens, &rest);
    if (count == 0) return;
    if (count < 0) {
        kdrive_print("error");
        return;
    }
    for (KdriveCommand* c = g_commands; c; c = c->next) {
        if (strcmp(c->name, tokens[0]) == 0) {
            c->run(k, count - 1, tokens + 1, rest.c_str());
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
    // "--session" drives the debugging session's controller instead of the bare engine.
    bool session = argc > 1 && strcmp(argv[1], "--session") == 0;
    int script = session ? 2 : 1;
    FILE* in = stdin;
    if (argc > script) {
        in = fopen(argv[script], "rb");
        if (!in) {
            kdrive_print("error 5 cannot open %s", argv[script]);
            return 2;
        }
    }
    if (session) return kdrive_session_main(in);
    KdriveContext k = {};
    k.notified = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    k.next_breakpoint_number = 1;
    kdrive_read_script(in, kdrive_run_line, &k);
    kdrive_finish(k);
    return 0;
}
