#pragma once
// The address sanitizer's part of the exception policy: an access violation in its runtime or on its
// shadow memory belongs to it and passes to the program without a stop.
#include "foundation/types.h"

// The sanitizer's two shadow ranges, both ends included.
struct SanitizerShadow {
    u64 low_start;
    u64 low_end;
    u64 high_start;
    u64 high_end;
};

// Returns the shadow ranges for the shadow offset S that the main module's runtime chose: the low one
// from S to ((S - 1) >> 3) + S, the high one ending at E = ((granularity * 8 - 1) | highest application
// address) >> 3, plus S, and starting at ((E + 1) >> 3) + S.
SanitizerShadow sanitizer_shadow_ranges(u64 shadow_offset, u64 allocation_granularity, u64 highest_address);
// Returns whether the address lies in either range.
bool sanitizer_in_shadow(const SanitizerShadow& shadow, u64 address);
// Returns whether a module's file name is one of the sanitizer runtime's: it begins with
// "clang_rt.asan" (case-sensitive). False for null.
bool sanitizer_runtime_module(const char* file_name);
