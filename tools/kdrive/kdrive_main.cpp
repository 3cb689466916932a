// kdrive [--session] [SCRIPT]: reads commands from the script or from standard input and runs each against
// the engine interface. Lines are bounded; a longer line is refused whole.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "kdrive.h"

static KdriveCommand* g_commands = nullptr;
DWORD g_kdrive_stop_wait_ms = kKdriveDefaultStopWaitMs;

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
// consumed to its end and reported as too long; a NUL byte inside makes it unreadable as well (its
// text would end there), but the next line stays whole.
static bool kdrive_read_line(FILE* in, char* buffer, u32 size, bool* refused) {
    *refused = false;
    u32 n = 0;
    int c = fgetc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = fgetc(in)) {
        if (c == 0 || n + 1 >= size) {
            *refused = true;
            continue;
        }
        buffer[n++] = static_cast<char>(c);
    }
    if (n > 0 && buffer[n - 1] == '\r') n--;
    buffer[n] = 0;
    return true;
}

static bool kdrive_is_space(char c) { return c == ' ' || c == '\t'; }

// The end of the word at p: a word in double quotes ends at its closing quote (a path with spaces), an
// unclosed one at the end of the line; any other word at the next space.
static char* kdrive_word_end(char* p) {
    if (*p == '"') {
        char* close = strchr(p + 1, '"');
        return close ? close + 1 : p + strlen(p);
    }
    while (*p && !kdrive_is_space(*p)) p++;
    return p;
}

const char* kdrive_after_word(const char* text) {
    const char* p = kdrive_word_end(const_cast<char*>(text));
    while (kdrive_is_space(*p)) p++;
    return p;
}

int kdrive_split_words(char* line, char** tokens, std::string* rest) {
    char* p = line;
    while (kdrive_is_space(*p)) p++;
    if (*p == 0 || *p == '#') return 0; // blank lines and comments print nothing
    // The rest after the command word, kept raw for commands that take free text.
    *rest = kdrive_after_word(p);

    int count = 0;
    while (*p) {
        if (count == static_cast<int>(kKdriveMaxTokens)) return -1;
        char* end = kdrive_word_end(p);
        char* next = end;
        char* cut = end;
        if (*p == '"') {
            tokens[count++] = p + 1;
            if (end > p + 1 && end[-1] == '"') cut = end - 1; // the closing quote is not part of the word
        } else {
            tokens[count++] = p;
            if (*end) next = end + 1; // past the space that ends the word
        }
        *cut = 0;
        p = next;
        while (kdrive_is_space(*p)) p++;
    }
    return count;
}

void kdrive_read_script(FILE* in, void (*run_line)(char* line, void* user), void* user) {
    static char line[kKdriveMaxLine];
    bool refused = false;
    while (kdrive_read_line(in, line, sizeof(line), &refused)) {
        if (refused) {
            kdrive_print("error");
            continue;
        }
        run_line(line, user);
    }
}

static void kdrive_run_line(char* line, void* user) {
    KdriveContext& k = *static_cast<KdriveContext*>(user);
    static char* tokens[kKdriveMaxTokens];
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

// A wait in milliseconds: a decimal number from 1 to a day.
static bool kdrive_parse_wait(const char* text, DWORD* out) {
    u32 ms = 0;
    if (!kdrive_parse_u32(text, &ms) || ms == 0 || ms > 24u * 3600 * 1000) return false;
    *out = ms;
    return true;
}

// stop-wait <ms>: how long later requests wait for a stop.
static void run_stop_wait(KdriveContext&, int argc, char** argv, const char*) {
    if (argc != 1 || !kdrive_parse_wait(argv[0], &g_kdrive_stop_wait_ms)) {
        kdrive_print("error");
        return;
    }
    kdrive_print("ok");
}
KDRIVE_COMMAND("stop-wait", run_stop_wait);

int main(int argc, char** argv) {
    // kdrive [--session] [--stop-wait MS] [SCRIPT]: "--session" drives the debugging session's
    // controller instead of the bare engine.
    int next = 1;
    bool session = false;
    for (; next < argc && strncmp(argv[next], "--", 2) == 0; next++) {
        if (strcmp(argv[next], "--session") == 0) {
            session = true;
        } else if (strcmp(argv[next], "--stop-wait") == 0 && next + 1 < argc &&
                   kdrive_parse_wait(argv[next + 1], &g_kdrive_stop_wait_ms)) {
            next++;
        } else {
            kdrive_print("error 1 usage: kdrive [--session] [--stop-wait MS] [SCRIPT]");
            return 2;
        }
    }
    FILE* in = stdin;
    if (argc > next) {
        in = fopen(argv[next], "rb");
        if (!in) {
            kdrive_print("error 5 cannot open %s", argv[next]);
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
