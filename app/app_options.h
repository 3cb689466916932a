#pragma once
// The command-line options of the program, read by position: "--settings DIR", then "--servername NAME",
// then any "-g" and "-q", then the session file or program to debug with its arguments.
#include "foundation/types.h"

constexpr u32 kSettingsFolderSize = 260;
constexpr u32 kServerNameMax = 64;

struct AppOptions {
    char settings_folder[kSettingsFolderSize];  // an existing folder from --settings, no trailing separator; "" = none
    char pipe_base_name[256];                   // "\\.\pipe\" + the server name; "" = no pipes
    u8 go;                                      // -g: start debugging at once
    u8 quit;                                    // -q: quit when the target exits cleanly
    i32 target_index;                           // argv index of the session file or program; -1 = none
};

// Reads the options of argv[1..argc-1] into out (zeroed first).
void AppParseOptions(int argc, char** argv, AppOptions* out);
// The folder of the settings, log and layouts: the accepted --settings folder when there is one, else the
// roaming application-data folder + "\kestrune", created when missing. Returns its length; 0 = no folder.
u32 AppChooseSettingsFolder(const AppOptions* options, char out[kSettingsFolderSize]);
