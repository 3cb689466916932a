#pragma once
// The windows' shared 4096-byte scratch text (the breakpoint descriptions, the call stack's function
// texts): valid until its next use.
#include "foundation/types.h"

constexpr u64 kScratchTextSize = 4096;

char* UiScratchText();
