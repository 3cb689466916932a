/*
 * Turns an exception's code, address, chance and two parameters into one line of Output and status
 * text. Access violations and page-in errors get the kind of access and the accessed address from
 * the parameters. A fast-fail request gets a fixed text. Every other code takes its name from a
 * table, or a generic text when it is not listed.
 */
#include "session/controller/debug_exception_text.h"

#include <stdio.h>

struct NamedException {
    u32 code;
    const char* name;
};

// Searched front to back for an exact code. Access violations, page-in errors and fast-fail
// requests have their own formats and are not listed, because they never reach the lookup.
static const NamedException kExceptionNames[] = {
    {0x80000002u, "Datatype Misalignment"},
    {0xC000001Du, "Illegal Instruction"},
    {0xC000008Cu, "Array Bounds Exceeded"},
    {0xC000008Du, "Floating-point Denormal Operand"},
    {0xC000008Eu, "Floating-point Divide by Zero"},
    {0xC000008Fu, "Floating-point Inexact Result"},
    {0xC0000090u, "Floating-point Invalid Operation"},
    {0xC0000091u, "Floating-point Overflow"},
    {0xC0000092u, "Floating-point Stack Check"},
    {0xC0000093u, "Floating-point Underflow"},
    {0xC0000094u, "Integer Divide by Zero"},
    {0xC0000095u, "Integer Overflow"},
    {0xC0000096u, "Private Instruction"},
    {0xC00000FDu, "Stack Overflow"},
};

constexpr u32 kAccessViolation = 0xC0000005u;
constexpr u32 kPageInError = 0xC0000006u;
constexpr u32 kFastFail = 0xC0000409u;
constexpr u64 kAccessExecute = 8;  // the first parameter of a fault on executing data

static const char* ExceptionName(u32 code) {
    for (const NamedException& entry : kExceptionNames) {
        if (entry.code == code) return entry.name;
    }
    return "Unknown exception type";
}

void DebugFormatExceptionMessage(char* out, u32 size, u32 code, u64 address, u8 first_chance, u64 parameter0,
                                 u64 parameter1) {
    // A null or empty buffer is left untouched. Otherwise snprintf cuts the text at size and
    // always ends it with a NUL, so a short buffer gives a truncated message rather than an
    // overrun.
    if (!out || size == 0) return;
    const char* chance = first_chance ? "thrown" : "unhandled";
    // Copied into unsigned long long so that the %llX conversions get exactly the type they
    // expect.
    unsigned long long at = address;
    unsigned long long accessed = parameter1;
    if (code == kAccessViolation || code == kPageInError) {
        if (parameter0 == kAccessExecute) {
            snprintf(out, size,
                     "Exception %s at 0x%016llX: 0x%08X: User-mode data execution prevention (DEP) violation at "
                     "0x%016llX.",
                     chance, at, code, accessed);
        } else {
            // For example, code 0xC0000005 with parameter0 1 and parameter1 0x10 gives "Access
            // violation writing location 0x0000000000000010.". Any parameter0 other than 0 or 8
            // also reads as writing.
            snprintf(out, size, "Exception %s at 0x%016llX: 0x%08X: %s %s location 0x%016llX.", chance, at, code,
                     code == kAccessViolation ? "Access violation" : "Page-in error",
                     parameter0 == 0 ? "reading" : "writing", accessed);
        }
        return;
    }
    // A fast-fail request ends the program whatever the handlers do.
    if (code == kFastFail) {
        snprintf(out, size, "Exception unhandled at 0x%016llX: 0x%08X: Fatal program exit requested.", at, code);
        return;
    }
    snprintf(out, size, "Exception %s at 0x%016llX: 0x%08X: %s", chance, at, code, ExceptionName(code));
}
