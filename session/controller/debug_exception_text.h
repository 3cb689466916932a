#pragma once
// The message that the Output window and the status bar show for an exception of the target.
#include "foundation/types.h"

// Formats the message of an exception into out (at most size bytes with the NUL): the exception's
// name or kind by code, "thrown" for a first-chance exception and "unhandled" otherwise, and for
// access violations and page-in errors the access and the address from the two parameters.
void DebugFormatExceptionMessage(char* out, u32 size, u32 code, u64 address, u8 first_chance, u64 parameter0,
                                 u64 parameter1);
