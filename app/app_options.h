#pragma once
// The command-line options of the program, read by position: "--settings DIR", then "--servername NAME",
// then any "-g" and "-q", then the session file or program to debug with its arguments.
#include "foundation/types.h"

struct AppState;

constexpr u32 kOptionsFolderSize = 260;
constexpr u32 kServerNameMax = 64;

struct AppOptions {
    char settings_folder[kOptionsFolderSize];  // an existing folder from --settings, no trailing separator; "" = none
    char server_name[kServerNameMax + 1];      // from --servername; "" = no pipes
    u8 go;                                     // -g: start debugging at once
    u8 quit;                                   // -q: quit when the target exits cleanly
    i32 target_index;                          // argv index of the session file or program; -1 = none
};

// Reads the options of argv[1..argc-1] into out (zeroed first).
void AppParseOptions(int argc, char** argv, AppOptions* out);
// The folder of the settings, log and layouts: the accepted --settings folder when there is one, else the
// roaming application-data folder + "\kestrune", created when missing. Returns its length; 0 = no folder.
u32 AppChooseSettingsFolder(const AppOptions* options, char out[kOptionsFolderSize]);
// The program's arguments joined into one command-line text as the target's runtime splits it again:
// arguments separated by single spaces, an empty one or one with a space or tab in double quotes, every
// double quote escaped with a backslash and the backslashes before it (and before a closing quote)
// doubled. Returns a heap string (null when there are no arguments, or the heap refuses).
char* AppJoinArguments(int count, char* const* arguments);
// What the command line's session file or program came to.
enum AppTarget : u8 {
    kOpenedNothing,         // nothing named, or nothing could be made of it
    kOpenedSession,         // the session file was loaded
    kOpenedSessionFailed,   // a session file that cannot be opened or loaded (said on the Output)
    kOpenedProgram,         // the program became the configuration
    kOpenedProgramMissing,  // the program does not exist; its configuration was made all the same (and said)
};

// Opens the session file or program named at argv[index] (".exe" is tried after the name itself): a file
// beginning with "KSTR" is loaded as the session; any other becomes a configuration with the file's full
// path, the current folder and the later arguments. A program that does not exist still becomes the
// configuration, as named, with an Output line saying so; a session file (".kstr") that cannot be opened
// or loaded is said on the Output. Returns what came of it.
AppTarget AppOpenTarget(AppState* app, int argc, char** argv, int index);
