#pragma once
// The event handle of a just-in-time attach: a number on the command line naming a handle inherited from
// the process that started the debugger, set and closed at the attached process's first stop.
#include <windows.h>

#include "foundation/types.h"

// The command-line option that precedes the handle's number.
constexpr char kJitEventHandleOption[] = "--jit-event-handle";

// Parses the decimal handle value and checks that this process holds an event object under it. Returns
// false (out untouched) for text that is no number, and for a handle that is no event: setting and
// closing it would act on some other object of this process.
bool JitEventHandleParse(const char* text, HANDLE* out);
