// Session files on disk: written whole through a temporary file, read whole into memory.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "foundation/whole_files.h"
#include "session/model/app_state.h"
#include "session/files/session_file.h"

bool SessionSave(AppState* app) {
    if (!app->session_path[0]) return false;
    SessionImage image = {};
    u32 error = 0;
    if (!SessionFileWrite(app, &image)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (image.size > kSessionFileMaxSize) {
        error = ERROR_FILE_TOO_LARGE;  // it could not be loaded again
    } else {
        error = utf8_write_file_replacing(app->session_path, image.data, image.size);
    }
    SessionImageFree(&image);
    if (error) {
        SessionOutputPrintf(app, 1, "Unable to save the session to %s (error %u).\n", app->session_path, error);
        return false;
    }
    SessionRecentTouch(app->settings, app->session_path);
    app->modified = 0;
    return true;
}

bool SessionLoad(AppState* app, const char* path) {
    SessionReset(app);
    if (!path || !path[0]) return false;
    u8* data = nullptr;
    u64 size = 0;
    if (!utf8_read_whole_file(path, kSessionFileMaxSize, &data, &size)) return false;
    if (size < sizeof(kSessionFileMagic) || memcmp(data, kSessionFileMagic, sizeof(kSessionFileMagic)) != 0) {
        free(data);
        SessionRecentTouch(app->settings, path);
        return false;
    }
    SessionFileReadResult result = SessionFileRead(app, data, size, nullptr);
    free(data);
    if (result == kSessionReadRefused) {
        SessionReset(app);
        return false;
    }
    // The session is named by the file's full path; one too long to keep whole stays unnamed, since
    // a cut path would name another file for the next save.
    char full_path[kSessionPathSize];
    if (!utf8_get_full_path_name(path, full_path, static_cast<i32>(sizeof(full_path)))) {
        full_path[0] = 0;
        if (strlen(path) < sizeof(full_path)) {
            memcpy(full_path, path, strlen(path) + 1);
        } else {
            SessionOutputPrintf(app, 1, "The session file's path is too long to be kept; the session is unnamed: %s\n",
                                path);
        }
    }
    app->modified = 0;
    if (result == kSessionReadPartial) {
        // The file holds more than was loaded: a save over it would lose that. The session stays unnamed
        // (Save asks for a name, closing asks first) and the damaged file is left as it is.
        app->modified = 1;
        app->session_path[0] = 0;
        i32 watches = 0;
        for (const WatchWindow& w : app->watch_windows) watches += w.entries.count;
        SessionOutputPrintf(app, 1,
                            "The session file %s is damaged; only part of it was loaded (%d configurations, %d "
                            "breakpoints, %d watches).\n",
                            path, app->config_count, app->breakpoints.count, watches);
        SessionOutputPrintf(app, 1, "The damaged file is left as it is: the session is unnamed; save it under a new "
                                    "name to keep it.\n");
    } else {
        memcpy(app->session_path, full_path, sizeof(full_path));
    }
    // A damaged file stays on the recent list, so that it can be opened again.
    if (full_path[0]) SessionRecentTouch(app->settings, full_path);
    return true;
}
