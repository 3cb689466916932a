#pragma once
// Stand-in until the session files land from the session branch (same names and signatures).
#include "foundation/types.h"

struct AppState;

bool SessionLoad(AppState* app, const char* path);
bool SessionPromptSaveChanges(AppState* app);
