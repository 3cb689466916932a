#pragma once
// Reply statuses and the enumerations that travel on the control pipe.
#include "foundation/types.h"

// The first field of every reply.
enum ProtoStatus : u16 {
    kProtoSuccess = 1,
    kProtoFailed = 2,
    kProtoAborted = 3,          // by a behaviour byte or a cancelled dialog
    kProtoInvalidRequest = 4,   // a missing or bad field, a message under 2 bytes, an id without a command
    kProtoReplyTooLarge = 5,    // the reply did not fit; what the command did stays done
    kProtoOpenFailed = 6,
    kProtoSaveFailed = 7,
    kProtoNoSuchObject = 8,
    kProtoWrongTargetState = 9, // also a malformed request of RUN_TO_FILE_AT_LINE
    kProtoNoSessionConfig = 10,
    kProtoNotLineBreakpoint = 11,
};

// Returns a lower-case name of a status ("success", "invalid request", ...), "unknown" for other values.
const char* ProtoStatusName(u16 status);

// What a command does when a target exists.
enum kstr_DebugggingTargetBehavior : u8 {
    kstr_DebugggingTargetBehavior_StopAndWait = 1,
    kstr_DebugggingTargetBehavior_Abort = 2,
};

// What a command does with a modified session.
enum kstr_ModifiedSessionBehavior : u8 {
    kstr_ModifiedSessionBehavior_Save = 1,
    kstr_ModifiedSessionBehavior_Discard = 2,
    kstr_ModifiedSessionBehavior_Abort = 3,
};

// Access of a processor breakpoint on the wire; a breakpoint record stores it one lower.
enum kstr_ProcessorBreakpointAccessKind : u8 {
    kstr_ProcessorBreakpointAccessKind_Write = 1,
    kstr_ProcessorBreakpointAccessKind_ReadWrite = 2,
    kstr_ProcessorBreakpointAccessKind_Execute = 3,
};

// The reply of GET_TARGET_STATE (a u16): the session's target state plus one.
enum kstr_TargetState : u16 {
    kstr_TargetState_None = 1,
    kstr_TargetState_Suspended = 2,
    kstr_TargetState_Executing = 3,
};

// The kind of a breakpoint record on the wire: the breakpoint's kind plus one, 0 for any other kind.
enum kstr_BreakpointKind : u8 {
    kstr_BreakpointKind_Other = 0,
    kstr_BreakpointKind_Function = 1,
    kstr_BreakpointKind_FileLine = 2,
    kstr_BreakpointKind_Address = 3,
    kstr_BreakpointKind_Processor = 4,
};
