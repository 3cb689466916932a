// ksession dump <file>: every section and record of a session file as text.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "ksession.h"
#include "session/files/session_file.h"

static int Usage() {
    fprintf(stderr, "usage: ksession dump <session file>\n");
    return kKsessionUsage;
}

int main(int argc, char** argv) {
    // Line feeds as they are, whatever the console does with text.
    _setmode(_fileno(stdout), _O_BINARY);
    // Exactly two arguments after the program name, and "dump" is the only command.
    if (argc != 3 || strcmp(argv[1], "dump") != 0) return Usage();
    const char* path = argv[2];
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "ksession: cannot open %s (error %lu)\n", path, GetLastError());
        return kKsessionUsage;
    }
    LARGE_INTEGER size = {};
    // The whole file is read into memory, so a size over kSessionFileMaxSize is refused before
    // allocating; a failed size query gets the same message.
    if (!GetFileSizeEx(file, &size) || static_cast<u64>(size.QuadPart) > kSessionFileMaxSize) {
        fprintf(stderr, "ksession: %s is larger than a session file can be\n", path);
        CloseHandle(file);
        return kKsessionUsage;
    }
    u64 total = static_cast<u64>(size.QuadPart);
    // The extra byte keeps the request nonzero for an empty file, since malloc(0) may return null
    // and be taken as failure.
    u8* data = static_cast<u8*>(malloc(total + 1));
    u64 read = 0;
    while (data && read < total) {
        DWORD done = 0;
        // A zero-byte read ends the loop, so a file that shrinks after the size query ends in the
        // read error instead of looping forever.
        if (!ReadFile(file, data + read, static_cast<DWORD>(total - read), &done, nullptr) || done == 0) break;
        read += done;
    }
    CloseHandle(file);
    // Covers both a failed allocation, where the loop never ran, and a short read.
    if (!data || read != total) {
        fprintf(stderr, "ksession: cannot read %s\n", path);
        free(data);
        return kKsessionUsage;
    }
    printf("file %s, %llu bytes\n", path, static_cast<unsigned long long>(total));
    // KsessionDump's status becomes the exit code.
    int status = KsessionDump(data, total, stdout);
    free(data);
    fflush(stdout);
    return status;
}
