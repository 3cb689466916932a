#pragma once
// The recording hooks write each request to open a source file at a line as "path:line:reason".
#include <string>

#include "foundation/types.h"

// The record of a request to open the path at the line for the reason.
std::string OpenedAt(const char* path, u32 line, u16 reason);
// True when the recorded request gave that reason.
bool OpenedFor(const std::string& opened, u16 reason);
