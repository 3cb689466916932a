/*
 * Carries lines of standard input, read on a thread of its own, to the thread that called
 * ControlLinesStart, where each runs as a queued APC and so only while that thread waits
 * alertably.
 */
#include "control_lines.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

void (*g_handle)(const char* line);
bool g_quit_at_end;

void CALLBACK RunLine(ULONG_PTR parameter) {
    char* line = reinterpret_cast<char*>(parameter);
    g_handle(line);
    free(line);
}

DWORD WINAPI ReadLines(void* main_thread) {
    char line[2048];
    while (fgets(line, sizeof(line), stdin)) {
        // Cuts the line at its first CR or LF.
        line[strcspn(line, "\r\n")] = 0;
        // Each line is copied because fgets reuses the buffer; RunLine frees the copy after the
        // handler returns.
        QueueUserAPC(RunLine, main_thread, reinterpret_cast<ULONG_PTR>(_strdup(line)));
    }
    if (g_quit_at_end) QueueUserAPC(RunLine, main_thread, reinterpret_cast<ULONG_PTR>(_strdup("quit")));
    return 0;
}

} // namespace

void ControlLinesStart(void (*handle)(const char* line), bool quit_at_end) {
    g_handle = handle;
    g_quit_at_end = quit_at_end;
    HANDLE main_thread;
    // GetCurrentThread is a pseudo-handle that would name the reading thread there, so a real
    // handle to this thread is made for QueueUserAPC.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    CloseHandle(CreateThread(nullptr, 0, ReadLines, main_thread, 0, nullptr));
}
