#pragma once
// Comparing two unwound register states field by field, for one readable failure line per case.
#include <windows.h>

#include <string>

#include "engine/stack/unwind.h"

// Empty when equal; else " name ours=.. system=..;" for every field that differs: RIP, the 16
// integer registers, XMM0 to 15 and the addresses each was restored from.
std::string unwind_state_difference(const CONTEXT& ours, const UnwindContextPointers& our_pointers,
                                    const CONTEXT& reference, const UnwindContextPointers& reference_pointers);
// Appends one field when the values differ.
void unwind_difference_field(std::string* diff, const char* name, int index, u64 ours, u64 reference);
