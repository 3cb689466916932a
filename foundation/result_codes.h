#pragma once
// The one table of result codes that engine, loader and evaluation operations return: 0 for
// success, each failure named once with its meaning. The protocol and the windows map them to
// their own texts.
#include "foundation/types.h"

enum ResultCode : u32 {
    kResultOk = 0,
    kResultBadArgument = 1,
    kResultReadError = 2,                 // read error on an image or PDB
    kResultNoProcess = 3,
    kResultProcessCreationFailed = 4,
    kResultExecutableNotFound = 5,
    kResultWorkingDirectoryInvalid = 6,
    kResultAccessDenied = 7,
    kResultFirstEventTimeout = 8,         // first debug event not received in time
    kResultDebugInterfaceFailure = 9,
    kResult32BitImage = 10,
    kResultInvalidPeHeader = 11,
    kResultMachineTypeMismatch = 12,      // process creation failed with error 216
    kResultMalformedPdb = 13,
    kResultUnsupportedPdbVersion = 14,
    kResultPdbMismatch = 15,              // PDB does not match the image
    kResultPdbNamesMissing = 16,          // PDB string table missing
    kResultFunctionNotFound = 17,
    kResultBreakpointNotFound = 18,
    kResultLocationNotFound = 19,         // the breakpoint stays pending
    kResultBreakpointExists = 20,         // a breakpoint already exists there
    // 21 is not used.
    kResultNoFreeSlot = 22,               // no free processor-breakpoint slot
    kResultFileLineNotFound = 23,
    kResultParseError = 24,
    kResultEvaluationFailed = 25,
    kResultTargetRunning = 26,
    kResultTargetNotSuspended = 27,
    kResultModuleNotFound = 28,
    kResultOutsideSections = 29,          // address outside the module's sections
    kResultMemoryUnreadable = 30,
    kResultNotCode = 31,                  // section is not code
    kResultSectionTooLarge = 32,
    kResultExpressionTooLong = 33,
    kResultNoEnumerator = 34,             // no enumerator for the value
    kResultNotCached = 35,                // no data cached for that stop
    kResultOutOfMemory = 36,
    kResultOtherFailure = 37,

    // Failures that the table counts as 37, "other failure", each named for what went wrong.
    kResultNoCurrentThread = 37,          // no thread is current (always while the target runs)
    kResultNoReturnAddress = 37,          // a step out found no return address, or could not read it
    kResultNoThreadContext = 37,          // the thread's register context could not be read or written
    kResultStoppedTestFailed = 37,        // the stopped event could not be tested
    kResultNotRunning = 37,               // a break-in asked of a target that is already stopped
    kResultBreakInFailed = 37,            // DebugBreakProcess refused
    kResultTerminateFailed = 37,          // TerminateProcess refused
    kResultAttachFailed = 37,             // DebugActiveProcess refused
    kResultMemoryAccessFailed = 37,       // a read or write of the current stop's memory failed
    kResultOutsideModules = 37,           // an address that no loaded module's section holds
    kResultNoSection = 37,                // no kept section of the module holds the address
    kResultTargetLeftChanged = 37,        // a detach could not undo every change made to the target
    kResultDebugThreadStillRunning = 37,  // the run's debug thread did not end: its record is left to it
    kResultDetaching = 37,                // a terminate asked of a program being detached from, which is left running
    kResultStartPending = 38,             // the debug thread is still making or attaching the process
    kResultNotAProgram = 39,              // the image is no program to start (a DLL)
    kResultLastCode = kResultNotAProgram,
};

// The table's meaning of a code (the text above); "unknown" beyond the last code. For tools and logs.
const char* result_code_meaning(u32 code);
