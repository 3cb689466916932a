// The application log.
#include "app/app_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "foundation/utf8.h"

static char g_log_path[MAX_PATH + 16];
static char g_log_line[kAppLogLineSize];
// Lines logged before start-up has chosen the settings folder (a one-shot command of the command line runs
// first), each with its line feed, kept for AppLogWriteHeld.
static u8 g_folder_chosen;
static char g_held[4 * kAppLogLineSize];
static size_t g_held_length;

static void write_line(const char* line, size_t length) {
    HANDLE file = utf8_create_file(g_log_path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)length, &written, nullptr);
    CloseHandle(file);
}

void AppLogSetFolder(const char* folder) {
    g_folder_chosen = 1;
    g_log_path[0] = 0;
    if (!folder || !folder[0]) return;
    int n = snprintf(g_log_path, sizeof(g_log_path), "%s\\app.log", folder);
    if (n < 0 || n >= (int)sizeof(g_log_path)) g_log_path[0] = 0;
}

void AppLogRotate() {
    if (!g_log_path[0] || utf8_get_file_attributes(g_log_path) == INVALID_FILE_ATTRIBUTES) return;
    char old_path[sizeof(g_log_path) + 8];
    size_t n = strlen(g_log_path) - strlen("app.log");
    snprintf(old_path, sizeof(old_path), "%.*sapp.old.log", (int)n, g_log_path);
    // The wide call, so that a settings folder whose name is not plain ASCII moves too.
    wchar_t from[sizeof(g_log_path)], to[sizeof(old_path)];
    DWORD error = ERROR_INVALID_NAME;
    if (wide_from_utf8(g_log_path, from, (i32)(sizeof(from) / sizeof(from[0]))) > 0 &&
        wide_from_utf8(old_path, to, (i32)(sizeof(to) / sizeof(to[0]))) > 0) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) return;
        error = GetLastError();
    }
    HANDLE file = utf8_create_file(g_log_path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    AppLog("[ERROR] Unable to move app.log -> app.old.log (%d). Truncating app.log.", (int)error);
}

void AppLogWriteHeld() {
    if (g_log_path[0] && g_held_length) write_line(g_held, g_held_length);
    g_held_length = 0;
}

void AppLog(const char* format, ...) {
    if (!g_log_path[0] && g_folder_chosen) return;
    char* line = g_log_line;
    size_t prefix = 0;
    // "[yyyy-MM-dd HH:mm:ss] "; without a date or time the line has no prefix at all.
    line[0] = '[';
    int date = GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "yyyy-MM-dd ", line + 1, (int)kAppLogLineSize - 1);
    if (date > 0) {
        size_t at = strlen(line);
        int time = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "HH:mm:ss] ", line + at, (int)(kAppLogLineSize - at));
        if (time > 0) prefix = strlen(line);
    }
    size_t room = kAppLogLineSize - prefix;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line + prefix, room, format, args);
    va_end(args);
    // The text, its line feed and the NUL must fit.
    if (length < 1 || (size_t)length >= room - 1) return;
    size_t total = prefix + (size_t)length;
    line[total++] = '\n';
    if (g_folder_chosen) {
        write_line(line, total);
    } else if (g_held_length + total <= sizeof(g_held)) {
        memcpy(g_held + g_held_length, line, total);
        g_held_length += total;
    }
}
