/*
 * Builds the main window's title from the session's file name, the modified star and the
 * configuration name.
 */
#include <stdio.h>

#include "session/model/app_state.h"
#include "session/model/session_text.h"

u32 AppFormatWindowTitle(const AppState* app, char* out, u32 capacity) {
    const SessionConfig* config = SessionConfigCurrent(app);
    // A session path or a command without '\' falls through to the next choice.
    const char* name = SessionFileNamePart(app->session_path);
    if (!name && config) name = SessionFileNamePart(config->command);
    if (!name) name = "Untitled";
    const char* star = app->modified ? "*" : "";
    int length = 0;
    if (config && config->name && config->name[0]) {
        // For a modified "demo.ses" with configuration "x64" this gives "demo.ses* (x64) -
        // Kestrune".
        length = snprintf(out, capacity, "%s%s (%s) - Kestrune", name, star, config->name);
    } else {
        length = snprintf(out, capacity, "%s%s - Kestrune", name, star);
    }
    // snprintf's full length is returned, which exceeds capacity - 1 when the title was cut.
    return length < 0 ? 0 : static_cast<u32>(length);
}
