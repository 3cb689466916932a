// Command-line options and the settings folder.
#include "app/app_options.h"

#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include "foundation/utf8.h"

// --settings: the full path of an existing folder, one trailing separator removed.
static void accept_settings_folder(const char* arg, AppOptions* out) {
    char full[kSettingsFolderSize];
    if (!utf8_get_full_path_name(arg, full, (i32)sizeof(full))) return;
    if (utf8_get_file_attributes(full) == INVALID_FILE_ATTRIBUTES) return;
    size_t n = strlen(full);
    if (n > 0 && (full[n - 1] == '\\' || full[n - 1] == '/')) full[--n] = 0;
    memcpy(out->settings_folder, full, n + 1);
}

void AppParseOptions(int argc, char** argv, AppOptions* out) {
    memset(out, 0, sizeof(*out));
    out->target_index = -1;
    int i = 1;
    if (i < argc && strcmp(argv[i], "--settings") == 0) {
        if (i + 1 >= argc) return;
        accept_settings_folder(argv[i + 1], out);
        i += 2;
    }
    if (i < argc && strcmp(argv[i], "--servername") == 0) {
        if (i + 1 >= argc) return;
        if (strlen(argv[i + 1]) <= kServerNameMax)
            snprintf(out->pipe_base_name, sizeof(out->pipe_base_name), "\\\\.\\pipe\\%s", argv[i + 1]);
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
    if (i < argc) out->target_index = i;
}

u32 AppChooseSettingsFolder(const AppOptions* options, char out[kSettingsFolderSize]) {
    out[0] = 0;
    if (options && options->settings_folder[0]) {
        size_t n = strlen(options->settings_folder);
        memcpy(out, options->settings_folder, n + 1);
        return (u32)n;
    }
    wchar_t* roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) {
        CoTaskMemFree(roaming);
        return 0;
    }
    char folder[kSettingsFolderSize];
    i32 n = utf8_from_wide(roaming, (u32)wcslen(roaming) + 1, folder, (i32)sizeof(folder));
    CoTaskMemFree(roaming);
    if (n <= 1) return 0;
    static const char kSuffix[] = "\\kestrune";
    // The folder with its suffix must fit; a longer roaming path means no settings folder.
    if ((size_t)(n - 1) + sizeof(kSuffix) > sizeof(folder)) return 0;
    memcpy(folder + n - 1, kSuffix, sizeof(kSuffix));
    if (!utf8_create_directory(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    size_t length = strlen(folder);
    memcpy(out, folder, length + 1);
    return (u32)length;
}
