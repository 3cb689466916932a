// kpipe's command line (see README, "Driving Kestrune through its pipes").
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "kpipe.h"
// After windows.h (through kpipe.h), which it needs.
#include <shellapi.h>

namespace {

const char kUsage[] =
    "usage: kpipe <server> [options] <command> [field ...]   send a command, print the reply\n"
    "       kpipe <server> [options] --raw <hex bytes>        send bytes as they are\n"
    "       kpipe <server> [options] --script                 one command a line from standard input\n"
    "       kpipe <server> [options] --events                 print each event, one a line\n"
    "       kpipe --list                                       the commands and events with their fields\n"
    "A command is named KSTR_COMMAND_X, X (any case) or by its id; a string field given as hex:<digits>\n"
    "is sent as those bytes. Options: --timeout <ms> (5000), --hold <ms>, --pad <bytes>, --pipeline <n>,\n"
    "--count <events>, --no-read, --connect-only, --no-wait, --hex, --end-lines; anywhere before the fields.\n";

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitOpen = 2;
constexpr int kExitBusy = 3;
constexpr int kExitTransfer = 4;
constexpr int kExitTimeout = 5;

// Wide arguments as UTF-8 (the ANSI ones lose what the code page cannot hold).
char** Utf8FromWideArguments(wchar_t** wide, int argc) {
    char** argv = static_cast<char**>(calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
    for (int i = 0; i < argc; i++) {
        u32 length = static_cast<u32>(wcslen(wide[i]));
        i32 bytes = utf8_length_of_wide(wide[i], length);
        argv[i] = static_cast<char*>(calloc(static_cast<size_t>(bytes) + 1, 1));
        utf8_from_wide(wide[i], length, argv[i], bytes + 1);
    }
    return argv;
}

void FreeArguments(char** argv, int argc) {
    for (int i = 0; i < argc; i++) free(argv[i]);
    free(argv);
}

// Splits one line of UTF-8 text as a Windows command line is split; null when it cannot.
char** SplitLine(const char* line, int* argc) {
    // A word in front: the first word of a command line follows rules of its own.
    size_t length = strlen(line);
    wchar_t* wide = static_cast<wchar_t*>(calloc(length + 3, sizeof(wchar_t)));
    wide[0] = L'x';
    wide[1] = L' ';
    if (length && !MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(length), wide + 2, static_cast<int>(length))) {
        free(wide);
        return nullptr;
    }
    int count;
    wchar_t** words = CommandLineToArgvW(wide, &count);
    free(wide);
    if (!words) return nullptr;
    char** argv = Utf8FromWideArguments(words + 1, count - 1);
    LocalFree(words);
    *argc = count - 1;
    return argv;
}

bool ParseCount(const char* text, u32* out) {
    char* end;
    unsigned long value = strtoul(text, &end, 10);
    if (!*text || *end) return false;
    *out = static_cast<u32>(value);
    return true;
}

struct Request {
    const ProtoCommandInfo* command; // for decoding the reply; null for raw bytes of no command
    u32 size;
    u8 bytes[0x20000];
};

// A request from a command and its fields, or from "--raw" and hex digits; false after printing why not.
bool BuildRequest(int argc, char** argv, const KpipeOptions* options, Request* out) {
    if (argc < 1) return false;
    if (strcmp(argv[0], "--raw") == 0) {
        int length = argc == 2 ? KpipeParseHex(argv[1], out->bytes, sizeof(out->bytes) / 2) : -1;
        if (length < 0) {
            printf("error usage --raw takes one text of hex digits\n");
            return false;
        }
        out->size = static_cast<u32>(length);
        // A reply to raw bytes is decoded when they start with a command's id.
        out->command = out->size >= 2 ? ProtoFindCommand(static_cast<u32>(out->bytes[0] | out->bytes[1] << 8)) : nullptr;
    } else {
        out->command = ProtoFindCommandByName(argv[0]);
        if (!out->command) {
            printf("error usage no command %s\n", argv[0]);
            return false;
        }
        out->size = KpipeEncodeRequest(out->command, argc - 1, argv + 1, out->bytes, kProtoMessageMax);
        if (!out->size) return false;
    }
    if (options->pad > sizeof(out->bytes) - out->size) {
        printf("error usage --pad too large\n");
        return false;
    }
    memset(out->bytes + out->size, 0, options->pad);
    out->size += options->pad;
    return true;
}

// Writes the request (as many times as --pipeline says), then reads and prints the replies.
int Exchange(HANDLE pipe, const Request* request, const KpipeOptions* options) {
    u32 copies = options->pipeline ? options->pipeline : 1;
    for (u32 i = 0; i < copies; i++) {
        if (!KpipeWriteMessage(pipe, request->bytes, request->size)) return kExitTransfer;
    }
    if (options->no_read) {
        printf("sent\n");
        return kExitOk;
    }
    if (options->hold_ms) Sleep(options->hold_ms);
    static u8 reply[0x10000];
    for (u32 i = 0; i < copies; i++) {
        int length = KpipeReadMessage(pipe, reply, sizeof(reply), options->timeout_ms);
        if (length < 0) return length == kKpipeReadTimedOut ? kExitTimeout : kExitTransfer;
        if (options->hex) KpipePrintHex(reply, static_cast<u32>(length));
        KpipePrintReply(request->command, reply, static_cast<u32>(length));
        if (options->end_lines) printf("end\n");
        fflush(stdout);
    }
    return kExitOk;
}

HANDLE OpenCommandPipe(const char* server, const KpipeOptions* options, int* out_exit) {
    DWORD error;
    HANDLE pipe = KpipeOpen(server, false, options, &error);
    *out_exit = pipe != INVALID_HANDLE_VALUE ? kExitOk : error == ERROR_PIPE_BUSY ? kExitBusy : kExitOpen;
    return pipe;
}

int SendOne(const char* server, int argc, char** argv, const KpipeOptions* options) {
    static Request request;
    if (!BuildRequest(argc, argv, options, &request)) return kExitUsage;
    int status;
    HANDLE pipe = OpenCommandPipe(server, options, &status);
    if (pipe == INVALID_HANDLE_VALUE) return status;
    if (options->connect_only) printf("connected\n");
    else status = Exchange(pipe, &request, options);
    CloseHandle(pipe);
    return status;
}

// One request a line of standard input, all on one connection; blank lines and lines starting with '#'
// are skipped. A line that is no request is reported and skipped; a broken connection ends the script.
int RunScript(const char* server, const KpipeOptions* options) {
    int status;
    HANDLE pipe = OpenCommandPipe(server, options, &status);
    if (pipe == INVALID_HANDLE_VALUE) return status;
    static char line[0x20000];
    static Request request;
    while (status != kExitTransfer && status != kExitTimeout && fgets(line, sizeof(line), stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0] || line[0] == '#') continue;
        int argc = 0;
        char** argv = SplitLine(line, &argc);
        bool built = argv && BuildRequest(argc, argv, options, &request);
        if (argv) FreeArguments(argv, argc);
        if (!built) {
            status = kExitUsage;
            if (options->end_lines) printf("end\n");
            fflush(stdout);
            continue;
        }
        int exchanged = Exchange(pipe, &request, options);
        if (exchanged != kExitOk) status = exchanged;
    }
    CloseHandle(pipe);
    return status;
}

int ListenEvents(const char* server, const KpipeOptions* options) {
    DWORD error;
    HANDLE pipe = KpipeOpen(server, true, options, &error);
    if (pipe == INVALID_HANDLE_VALUE) return error == ERROR_PIPE_BUSY ? kExitBusy : kExitOpen;
    printf("listening\n");
    fflush(stdout);
    if (options->hold_ms) Sleep(options->hold_ms);
    static u8 message[0x10000];
    int status = kExitOk;
    for (u32 seen = 0; options->event_count == 0 || seen < options->event_count; seen++) {
        int size = KpipeReadMessage(pipe, message, sizeof(message), options->timeout_ms);
        if (size < 0) {
            status = size == kKpipeReadTimedOut ? kExitTimeout : kExitTransfer;
            break;
        }
        KpipePrintEvent(message, static_cast<u32>(size));
        if (options->hex) KpipePrintHex(message, static_cast<u32>(size));
        fflush(stdout);
    }
    fflush(stdout);
    CloseHandle(pipe);
    return status;
}

} // namespace

int main() {
    // Lines end in a bare line feed, as they do on the other side of the pipe the output often goes to.
    _setmode(_fileno(stdout), _O_BINARY);
    int argc;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    char** argv = Utf8FromWideArguments(wide, argc);
    LocalFree(wide);
    KpipeOptions options = {};
    options.timeout_ms = 5000;
    // Options may stand anywhere before the command's fields. The first other argument is the server;
    // then comes the command (all after it are its fields), --raw and its bytes, --script or --events.
    const char* server = nullptr;
    int request_at = 0; // where the command or --raw stands
    bool events = false, script = false;
    for (int i = 1; i < argc && !request_at; i++) {
        const char* arg = argv[i];
        u32* value = nullptr;
        if (strcmp(arg, "--list") == 0) {
            KpipePrintTable();
            return kExitOk;
        } else if (strcmp(arg, "--events") == 0) {
            events = true;
        } else if (strcmp(arg, "--script") == 0) {
            script = true;
        } else if (strcmp(arg, "--raw") == 0) {
            request_at = i;
        } else if (strcmp(arg, "--no-read") == 0) {
            options.no_read = 1;
        } else if (strcmp(arg, "--connect-only") == 0) {
            options.connect_only = 1;
        } else if (strcmp(arg, "--no-wait") == 0) {
            options.no_wait = 1;
        } else if (strcmp(arg, "--hex") == 0) {
            options.hex = 1;
        } else if (strcmp(arg, "--end-lines") == 0) {
            options.end_lines = 1;
        } else if (strcmp(arg, "--timeout") == 0) {
            value = &options.timeout_ms;
        } else if (strcmp(arg, "--hold") == 0) {
            value = &options.hold_ms;
        } else if (strcmp(arg, "--pad") == 0) {
            value = &options.pad;
        } else if (strcmp(arg, "--pipeline") == 0) {
            value = &options.pipeline;
        } else if (strcmp(arg, "--count") == 0) {
            value = &options.event_count;
        } else if (strncmp(arg, "--", 2) == 0) {
            printf("error usage unknown option %s\n%s", arg, kUsage);
            return kExitUsage;
        } else if (!server) {
            server = arg;
        } else {
            request_at = i;
        }
        if (value && (i + 1 == argc || !ParseCount(argv[++i], value))) {
            printf("error usage %s needs a number\n", arg);
            return kExitUsage;
        }
    }
    int modes = (events ? 1 : 0) + (script ? 1 : 0) + (request_at ? 1 : 0);
    if (!server || modes != 1) {
        printf("%s", kUsage);
        return kExitUsage;
    }
    if (events) return ListenEvents(server, &options);
    if (script) return RunScript(server, &options);
    return SendOne(server, argc - request_at, argv + request_at, &options);
}
