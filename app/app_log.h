#pragma once
// The application log: "app.log" in the settings folder, one time-stamped line per call, the file opened
// and closed for every line so that it is never held open.
#include "foundation/types.h"

constexpr u32 kAppLogLineSize = 2048;  // one line with its time stamp, line feed and NUL

// Sets the settings folder the log lives in; an empty or null folder means no log at all. Until the first
// call lines are held (AppLogWriteHeld).
void AppLogSetFolder(const char* folder);
// Moves an existing app.log to app.old.log (truncating app.log, with an error line, when the move fails).
void AppLogRotate();
// Writes the lines logged before the settings folder was chosen (held until then; at most 8 KB, later ones
// dropped) after the run's first line, and forgets them; without a settings folder they are dropped.
void AppLogWriteHeld();
// Appends "[yyyy-MM-dd HH:mm:ss] " and the formatted text as one line; a line that does not fit in
// kAppLogLineSize bytes, an empty one and a failed format are dropped.
void AppLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
