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
#include "protocol/proto_status.h"

namespace {

const char kUsage[] =
    "usage: kpipe <server> [options] <command> [field ...]   send a command, print the reply\n"
    "       kpipe <server> [options] --raw <hex bytes>        send bytes as they are\n"
    "       kpipe <server> [options] --events                 print each event, one a line\n"
    "       kpipe --list                                       the commands and events with their fields\n"
    "A command is named KSTR_COMMAND_X, X (any case) or by its id; a string field given as hex:<digits>\n"
    "is sent as those bytes. Options: --timeout <ms> (5000), --hold <ms>, --pad <bytes>, --pipeline <n>,\n"
    "--count <events>, --no-read, --connect-only, --no-wait, --hex; anywhere before the fields.\n";

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitOpen = 2;
constexpr int kExitBusy = 3;
constexpr int kExitTransfer = 4;
constexpr int kExitTimeout = 5;

// The arguments as UTF-8 (the ANSI ones lose what the code page cannot hold).
char** Utf8Arguments(int* argc) {
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), argc);
    char** argv = static_cast<char**>(calloc(static_cast<size_t>(*argc) + 1, sizeof(char*)));
    for (int i = 0; i < *argc; i++) {
        i32 bytes = utf8_length_of_wide(wide[i], static_cast<u32>(wcslen(wide[i])));
        argv[i] = static_cast<char*>(calloc(static_cast<size_t>(bytes) + 1, 1));
        utf8_from_wide(wide[i], static_cast<u32>(wcslen(wide[i])), argv[i], bytes + 1);
    }
    LocalFree(wide);
    return argv;
}

bool ParseCount(const char* text, u32* out) {
    char* end;
    unsigned long value = strtoul(text, &end, 10);
    if (!*text || *end) return false;
    *out = static_cast<u32>(value);
    return true;
}

int ListenEvents(const char* server, const KpipeOptions* options) {
    DWORD error;
    HANDLE pipe = KpipeOpen(server, true, options, &error);
    if (pipe == INVALID_HANDLE_VALUE) return error == ERROR_PIPE_BUSY ? kExitBusy : kExitOpen;
    printf("listening\n");
    fflush(stdout);
    if (options->hold_ms) Sleep(options->hold_ms);
    static u8 message[0x10000];
    for (u32 seen = 0; options->event_count == 0 || seen < options->event_count; seen++) {
        int size = KpipeReadMessage(pipe, message, sizeof(message), options->timeout_ms);
        if (size < 0) {
            fflush(stdout);
            CloseHandle(pipe);
            return GetLastError() == WAIT_TIMEOUT ? kExitTimeout : kExitTransfer;
        }
        KpipePrintEvent(message, static_cast<u32>(size));
        if (options->hex) KpipePrintHex(message, static_cast<u32>(size));
        fflush(stdout);
    }
    CloseHandle(pipe);
    return kExitOk;
}

int SendRequest(const char* server, const ProtoCommandInfo* command, u8* request, u32 size,
                const KpipeOptions* options) {
    DWORD error;
    HANDLE pipe = KpipeOpen(server, false, options, &error);
    if (pipe == INVALID_HANDLE_VALUE) return error == ERROR_PIPE_BUSY ? kExitBusy : kExitOpen;
    if (options->connect_only) {
        printf("connected\n");
        CloseHandle(pipe);
        return kExitOk;
    }
    u32 copies = options->pipeline ? options->pipeline : 1;
    for (u32 i = 0; i < copies; i++) {
        if (!KpipeWriteMessage(pipe, request, size)) {
            CloseHandle(pipe);
            return kExitTransfer;
        }
    }
    if (options->no_read) {
        printf("sent\n");
        CloseHandle(pipe);
        return kExitOk;
    }
    if (options->hold_ms) Sleep(options->hold_ms);
    static u8 reply[0x10000];
    for (u32 i = 0; i < copies; i++) {
        int length = KpipeReadMessage(pipe, reply, sizeof(reply), options->timeout_ms);
        if (length < 0) {
            DWORD read_error = GetLastError();
            CloseHandle(pipe);
            return read_error == WAIT_TIMEOUT ? kExitTimeout : kExitTransfer;
        }
        if (options->hex) KpipePrintHex(reply, static_cast<u32>(length));
        KpipePrintReply(command, reply, static_cast<u32>(length));
        fflush(stdout);
    }
    CloseHandle(pipe);
    return kExitOk;
}

} // namespace

int main() {
    // Lines end in a bare line feed, as they do on the other side of the pipe the output often goes to.
    _setmode(_fileno(stdout), _O_BINARY);
    int argc;
    char** argv = Utf8Arguments(&argc);
    KpipeOptions options = {};
    options.timeout_ms = 5000;
    // Options may stand anywhere before the command's fields; the first two other arguments are the
    // server and the command (or --events, or --raw and its bytes), and all after the command are fields.
    const char* server = nullptr;
    const char* command_name = nullptr;
    const char* raw = nullptr;
    bool events = false;
    int fields = argc;
    for (int i = 1; i < argc && fields == argc; i++) {
        const char* arg = argv[i];
        u32* value = nullptr;
        if (strcmp(arg, "--list") == 0) {
            KpipePrintTable();
            return kExitOk;
        } else if (strcmp(arg, "--events") == 0) {
            events = true;
        } else if (strcmp(arg, "--raw") == 0) {
            if (i + 1 == argc) {
                printf("error usage --raw takes one text of hex digits\n");
                return kExitUsage;
            }
            raw = argv[++i];
        } else if (strcmp(arg, "--no-read") == 0) {
            options.no_read = 1;
        } else if (strcmp(arg, "--connect-only") == 0) {
            options.connect_only = 1;
        } else if (strcmp(arg, "--no-wait") == 0) {
            options.no_wait = 1;
        } else if (strcmp(arg, "--hex") == 0) {
            options.hex = 1;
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
            command_name = arg;
            fields = i + 1;
        }
        if (value && (i + 1 == argc || !ParseCount(argv[++i], value))) {
            printf("error usage %s needs a number\n", arg);
            return kExitUsage;
        }
    }
    int mode_count = (events ? 1 : 0) + (raw ? 1 : 0) + (command_name ? 1 : 0);
    if (!server || mode_count != 1) {
        printf("%s", kUsage);
        return kExitUsage;
    }
    if (events) return ListenEvents(server, &options);

    static u8 request[0x20000];
    u32 size = 0;
    const ProtoCommandInfo* command = nullptr;
    if (raw) {
        int length = KpipeParseHex(raw, request, sizeof(request) / 2);
        if (length < 0) {
            printf("error usage --raw takes one text of hex digits\n");
            return kExitUsage;
        }
        size = static_cast<u32>(length);
        // A reply to raw bytes is decoded when they start with a command's id.
        if (size >= 2) command = ProtoFindCommand(static_cast<u32>(request[0] | request[1] << 8));
    } else {
        command = ProtoFindCommandByName(command_name);
        if (!command) {
            printf("error usage no command %s\n", command_name);
            return kExitUsage;
        }
        size = KpipeEncodeRequest(command, argc - fields, argv + fields, request, kProtoMessageMax);
        if (!size) return kExitUsage;
    }
    if (options.pad > sizeof(request) - size) {
        printf("error usage --pad too large\n");
        return kExitUsage;
    }
    memset(request + size, 0, options.pad);
    return SendRequest(server, command, request, size + options.pad, &options);
}
