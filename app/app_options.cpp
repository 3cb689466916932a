// Command-line options, the settings folder, and the session file or program the command line names.
#include "app/app_options.h"

#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "session/model/app_state.h"
#include "session/files/session_file.h"
#include "session/model/session_hooks.h"
#include "session/model/session_text.h"

// --settings: the full path of an existing folder, one trailing separator removed.
static void accept_settings_folder(const char* arg, AppOptions* out) {
    // A path that cannot be made full, or whose attributes cannot be read, is not taken:
    // settings_folder stays empty and the default folder is chosen later.
    char full[kOptionsFolderSize];
    if (!utf8_get_full_path_name(arg, full, (i32)sizeof(full))) return;
    if (utf8_get_file_attributes(full) == INVALID_FILE_ATTRIBUTES) return;
    size_t n = strlen(full);
    // Only one trailing separator is removed, so "C:\cfg\" becomes "C:\cfg".
    if (n > 0 && (full[n - 1] == '\\' || full[n - 1] == '/')) full[--n] = 0;
    memcpy(out->settings_folder, full, n + 1);
}

void AppParseOptions(int argc, char** argv, AppOptions* out) {
    memset(out, 0, sizeof(*out));
    out->target_index = -1;
    int i = 1;
    // Options count only in their places: "--settings" only as argv[1], and "--servername" only
    // right after it (or first). An option with no value ends parsing, with target_index still -1.
    if (i < argc && strcmp(argv[i], "--settings") == 0) {
        if (i + 1 >= argc) return;
        accept_settings_folder(argv[i + 1], out);
        i += 2;
    }
    if (i < argc && strcmp(argv[i], "--servername") == 0) {
        if (i + 1 >= argc) return;
        // A longer name is dropped, which leaves server_name empty (no pipes), but its value is
        // still skipped; the array holds kServerNameMax characters plus the NUL.
        if (strlen(argv[i + 1]) <= kServerNameMax) strcpy(out->server_name, argv[i + 1]);
        i += 2;
    }
    for (; i < argc; i++) {
        if (strcmp(argv[i], "-g") == 0)
            out->go = 1;
        else if (strcmp(argv[i], "-q") == 0)
            out->quit = 1;
        else
            break;
    }
    // Everything from here on belongs to the target. For example, "-g prog.exe -q" gives go 1 and
    // target_index 2, and "-q" becomes an argument of prog.exe.
    if (i < argc) out->target_index = i;
}

u32 AppChooseSettingsFolder(const AppOptions* options, char out[kOptionsFolderSize]) {
    out[0] = 0;
    if (options && options->settings_folder[0]) {
        size_t n = strlen(options->settings_folder);
        memcpy(out, options->settings_folder, n + 1);
        return (u32)n;
    }
    wchar_t* roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming)) || !roaming) {
        CoTaskMemFree(roaming);
        return 0;
    }
    char folder[kOptionsFolderSize];
    // The length given includes the NUL, so n counts it as well; n <= 1 means the conversion
    // failed or the path is empty.
    i32 n = utf8_from_wide(roaming, (u32)wcslen(roaming) + 1, folder, (i32)sizeof(folder));
    CoTaskMemFree(roaming);
    if (n <= 1) return 0;
    static const char kSuffix[] = "\\kestrune";
    // The folder with its suffix must fit; a longer roaming path means no settings folder.
    if ((size_t)(n - 1) + sizeof(kSuffix) > sizeof(folder)) return 0;
    // The suffix overwrites the NUL at n - 1.
    memcpy(folder + n - 1, kSuffix, sizeof(kSuffix));
    // A folder that already exists is accepted.
    if (!utf8_create_directory(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    size_t length = strlen(folder);
    memcpy(out, folder, length + 1);
    return (u32)length;
}

// A growing text on the heap; a failed growth leaves it null for good.
struct JoinText {
    // A null text with capacity 1 marks a failed growth; it differs from the initial null text
    // with capacity 0.
    char* text;
    size_t length;
    size_t capacity;
};

static void put(JoinText* t, char c, size_t count = 1) {
    if (!t->text && t->capacity) return;  // failed before
    if (t->length + count + 1 > t->capacity) {
        // The needed size is doubled. For example, the first single character needs (0 + 1 + 1) *
        // 2 = 4 bytes.
        size_t capacity = (t->length + count + 1) * 2;
        char* grown = (char*)realloc(t->text, capacity);
        if (!grown) {
            free(t->text);
            t->text = nullptr;
            t->capacity = 1;
            return;
        }
        t->text = grown;
        t->capacity = capacity;
    }
    memset(t->text + t->length, c, count);
    t->length += count;
    t->text[t->length] = 0;
}

char* AppJoinArguments(int count, char* const* arguments) {
    JoinText t = {};
    for (int i = 0; i < count; i++) {
        const char* a = arguments[i];
        if (i > 0) put(&t, ' ');
        // Newline and vertical tab also cause quoting, as do space and tab.
        bool quote = !a[0] || strpbrk(a, " \t\n\v") != nullptr;
        if (quote) put(&t, '"');
        size_t backslashes = 0;
        // Backslashes are only counted until the next character shows how many to write.
        for (const char* p = a;; p++) {
            if (*p == '\\') {
                backslashes++;
                continue;
            }
            if (!*p) {
                // Backslashes before the closing quote are doubled, so that they stay backslashes.
                put(&t, '\\', quote ? backslashes * 2 : backslashes);
                break;
            }
            if (*p == '"') {
                // Before a quote, n backslashes become 2n + 1 followed by the quote, so a\"b is
                // written as a\\\"b.
                put(&t, '\\', backslashes * 2 + 1);
            } else if (backslashes) {
                put(&t, '\\', backslashes);
            }
            backslashes = 0;
            put(&t, *p);
        }
        if (quote) put(&t, '"');
    }
    if (t.text && t.length == 0) {
        free(t.text);
        t.text = nullptr;
    }
    // If any growth failed, the result is null.
    return t.text;
}

static FILE* open_target(const char* name) {
    wchar_t wide[MAX_PATH * 2];
    // A name that does not convert to UTF-16 is treated as not found.
    if (wide_from_utf8(name, wide, (i32)(sizeof(wide) / sizeof(wide[0]))) <= 0) return nullptr;
    return _wfopen(wide, L"rb");
}

// A configuration for the program at name (its full path, the current folder, the later arguments).
static bool add_program(AppState* app, const char* name, int argc, char** argv, int index) {
    SessionConfig* config = SessionConfigAdd(app);
    if (!config) return false;
    char full[MAX_PATH * 3];
    // The full path is used when it can be made; otherwise the name is used as given.
    config->command = SessionCopyString(utf8_get_full_path_name(name, full, (i32)sizeof(full)) ? full : name);
    char folder[MAX_PATH * 3];
    if (utf8_get_current_directory((i32)sizeof(folder), folder)) config->working_directory = SessionCopyString(folder);
    SessionConfigDeriveDir(config);
    // The arguments after the target are joined. For example, with argc 4 and index 2, only
    // argv[3] is joined.
    config->arguments = AppJoinArguments(argc - index - 1, argv + index + 1);
    return true;
}

static bool ends_with_ignore_case(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && _stricmp(text + n - m, suffix) == 0;
}

AppTarget AppOpenTarget(AppState* app, int argc, char** argv, int index) {
    if (index < 0 || index >= argc) return kOpenedNothing;
    const char* given = argv[index];
    const char* name = given;
    size_t name_length = strlen(name);
    // The buffer holds the name, ".exe" and the NUL.
    char* with_exe = (char*)malloc(name_length + 5);
    if (!with_exe) return kOpenedNothing;
    FILE* file = open_target(name);
    if (!file) {
        memcpy(with_exe, name, name_length);
        memcpy(with_exe + name_length, ".exe", 5);
        name = with_exe;
        file = open_target(name);
    }
    AppTarget done = kOpenedNothing;
    unsigned char magic[4];
    const bool found = file != nullptr;
    // Only the first four bytes are read; a shorter file cannot match the magic, so it becomes a
    // program.
    size_t magic_size = found ? fread(magic, 1, 4, file) : 0;
    if (found) fclose(file);
    // Only a missing name ending in ".kstr" counts as a failed session; any other missing name
    // becomes a program configuration.
    if (!found && ends_with_ignore_case(given, ".kstr")) {
        SessionOutputPrintf(app, 1, "Unable to open the session file \"%s\" named on the command line.\n", given);
        done = kOpenedSessionFailed;
    } else if (magic_size == 4 && memcmp(magic, kSessionFileMagic, 4) == 0) {
        // The name may be the ".exe" variant if the plain name did not open.
        done = SessionLoad(app, name) ? kOpenedSession : kOpenedSessionFailed;
        if (done == kOpenedSessionFailed)
            SessionOutputPrintf(app, 1, "Unable to load the session file \"%s\" named on the command line.\n", name);
    } else {
        // A program that is not there is kept as it was asked for, so that the user sees what it was and
        // can correct it; starting it says why it cannot run.
        if (!found) name = given;
        // If the configuration cannot be added, the result stays kOpenedNothing.
        if (add_program(app, name, argc, argv, index)) done = found ? kOpenedProgram : kOpenedProgramMissing;
        if (done == kOpenedProgramMissing) {
            // The entry at config_count - 1 is the one add_program just made.
            SessionOutputPrintf(app, 1,
                                "The program \"%s\" named on the command line does not exist. Its configuration is "
                                "kept: correct it in the Session menu.\n",
                                app->configs[app->config_count - 1].command);
        }
    }
    free(with_exe);
    return done;
}
