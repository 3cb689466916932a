#pragma once
// A place in the target: where it stopped, where an exception stopped it, the selected call-stack
// frame, the target of a run to a location.
#include "foundation/types.h"

// A source file hash meaning "no file" (0 means the same).
constexpr u32 kNoFileHash = 0xFFFFFFFFu;

struct LocationMark {
    u32 file_hash;  // FNV-1a path hash of the source file (folded); 0 or kNoFileHash = no file
    u32 line;       // 1-based; 0 = none
    u64 address;
};

// A cleared mark has all three members zero.
inline void LocationMarkClear(LocationMark* mark) { *mark = LocationMark{}; }
