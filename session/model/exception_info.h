#pragma once
// The last exception that stopped the target, read by the windows under its lock.
#include "foundation/ticket_lock.h"

constexpr u32 kExceptionMessageSize = 512;

struct ExceptionInfo {
    u32 code;
    u64 address;
    char* source_path;       // heap copy of the source file of the exception's location; kept until an
                             // exception with a source file replaces it or the run ends
    u32 line;
    u8 first_chance;
    u8 continuable;
    u64 access_kind;         // the first exception parameter
    u64 accessed_address;    // the second exception parameter
    char message[kExceptionMessageSize];
    TicketLock lock;
};

// AppState::exception_show_state.
enum ExceptionShowState : u32 {
    kExceptionShowNone = 0,     // after a run ends
    kExceptionShowShown = 1,    // the last exception was shown, as the drain applied its stop
    kExceptionShowPending = 2,  // a new exception is being recorded, not shown yet
};
