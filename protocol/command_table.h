#pragma once
// The commands of the control pipe as data: ids, names, and the fields of each request and reply in
// order. The dispatcher reads and checks requests from it; clients build requests and decode replies
// from it.
#include "foundation/types.h"

enum ProtoCommandId : u16 {
    KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND = 50,
    KSTR_COMMAND_SET_WINDOW_POS = 51,
    KSTR_COMMAND_GET_WINDOW_POS = 52,
    KSTR_COMMAND_EXIT_DEBUGGER = 75,
    KSTR_COMMAND_GET_IS_SESSION_MODIFIED = 100,
    KSTR_COMMAND_GET_SESSION_FILENAME = 101,
    KSTR_COMMAND_NEW_SESSION = 102,
    KSTR_COMMAND_OPEN_SESSION = 103,
    KSTR_COMMAND_SAVE_SESSION = 104,
    KSTR_COMMAND_SAVE_AS_SESSION = 105,
    KSTR_COMMAND_GET_SESSION_CONFIGS = 106,
    KSTR_COMMAND_ADD_SESSION_CONFIG = 107,
    KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG = 108,
    KSTR_COMMAND_DELETE_SESSION_CONFIG = 109,
    KSTR_COMMAND_DELETE_ALL_SESSION_CONFIGS = 110,
    KSTR_COMMAND_GOTO_FILE_AT_LINE = 200,
    KSTR_COMMAND_CLOSE_FILE = 201,
    KSTR_COMMAND_CLOSE_ALL_FILES = 202,
    KSTR_COMMAND_GET_CURRENT_FILE = 203,
    KSTR_COMMAND_GET_OPEN_FILES = 204,
    KSTR_COMMAND_GET_TARGET_STATE = 300,
    KSTR_COMMAND_START_DEBUGGING = 301,
    KSTR_COMMAND_STOP_DEBUGGING = 302,
    KSTR_COMMAND_RESTART_DEBUGGING = 303,
    KSTR_COMMAND_ATTACH_TO_PROCESS_BY_PID = 304,
    KSTR_COMMAND_ATTACH_TO_PROCESS_BY_NAME = 305,
    KSTR_COMMAND_DETACH_FROM_PROCESS = 306,
    KSTR_COMMAND_STEP_INTO_BY_LINE = 307,
    KSTR_COMMAND_STEP_INTO_BY_INSTRUCTION = 308,
    KSTR_COMMAND_STEP_OVER_BY_LINE = 309,
    KSTR_COMMAND_STEP_OVER_BY_INSTRUCTION = 310,
    KSTR_COMMAND_STEP_OUT = 311,
    KSTR_COMMAND_CONTINUE_EXECUTION = 312,
    KSTR_COMMAND_RUN_TO_FILE_AT_LINE = 313,
    KSTR_COMMAND_BREAK_EXECUTION = 314,
    KSTR_COMMAND_GET_BREAKPOINTS = 600,
    KSTR_COMMAND_GET_BREAKPOINT_LOCATIONS = 601,
    KSTR_COMMAND_GET_FUNCTION_OVERLOADS = 602,
    KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION = 603,
    KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE = 604,
    KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS = 605,
    KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT = 606,
    KSTR_COMMAND_SET_BREAKPOINT_CONDITION = 607,
    KSTR_COMMAND_UPDATE_BREAKPOINT_LINE = 608,
    // 609 and 612 have no names of their own in the log texts (609 is logged under 608's name, 612 as
    // "???"); clients call them by these.
    KSTR_COMMAND_SET_BREAKPOINT_ENABLED = 609,
    KSTR_COMMAND_DELETE_BREAKPOINT = 610,
    KSTR_COMMAND_DELETE_ALL_BREAKPOINTS = 611,
    KSTR_COMMAND_GET_BREAKPOINT = 612,
    KSTR_COMMAND_GET_WATCHES = 700,
    KSTR_COMMAND_ADD_WATCH = 701,
    KSTR_COMMAND_UPDATE_WATCH_EXPRESSION = 702,
    KSTR_COMMAND_UPDATE_WATCH_COMMENT = 703,
    KSTR_COMMAND_DELETE_WATCH = 704,
    KSTR_COMMAND_DELETE_ALL_WATCHES = 705,
};

constexpr u32 kProtoCommandCount = 54;

enum ProtoFieldType : u8 {
    kFieldU8,
    kFieldBool,
    kFieldU16,
    kFieldU32,
    kFieldI32,
    kFieldU64,
    kFieldString,
    kFieldBreakpoint, // replies only: one breakpoint record, whose tail depends on its kind
};

// How a request field's value is checked once read, and which text a missing one logs.
enum ProtoFieldCheck : u8 {
    kCheckNone,
    kCheckId,                // an object or overload id ("expected valid id")
    kCheckTargetBehavior,    // kstr_DebugggingTargetBehavior, 1 or 2
    kCheckModifiedBehavior,  // kstr_ModifiedSessionBehavior, 1 to 3
    kCheckAccessKind,        // kstr_ProcessorBreakpointAccessKind, 1 to 3
    kCheckWindowNumber,      // a watch window, 1 to 8
    kCheckByteCount,         // 1, 2, 4 or 8
    kCheckExpression,        // a watch expression of 1 to 511 bytes
    kCheckAddressExpression, // a processor breakpoint's address expression, not empty
    kCheckOpenFilename,      // a session file to open: present and not empty
    kCheckSaveFilename,      // a session file to save as: 1 to 260 bytes
    kCheckNotEmpty,          // a name or path that means nothing when empty
};

enum ProtoFieldFlags : u8 {
    kFieldOptional = 1, // requests: may be missing at the end of the message
};

struct ProtoFieldSpec {
    const char* name;      // the parameter name that log texts and clients show
    ProtoFieldType type;
    ProtoFieldCheck check; // requests only
    u16 max_length;        // request strings: the longest accepted, 0 when only the message bounds it
    u8 flags;
    u8 group;              // reply counts: how many of the following fields repeat once per element
};

struct ProtoCommandInfo {
    u16 id;
    const char* name;      // "KSTR_COMMAND_..."; what clients call it
    const char* log_name;  // what the log texts call it
    const ProtoFieldSpec* request;
    u8 request_count;
    const ProtoFieldSpec* reply;
    u8 reply_count;
    u16 malformed_status;  // the status of a request with a missing or bad field
    u8 failure_has_u32;    // a failing reply still carries a u32 0 after the status
};

// Returns the table of every command in id order and its length through count.
const ProtoCommandInfo* ProtoCommandTable(u32* count);
// Returns the command with that id, null when no command has it.
const ProtoCommandInfo* ProtoFindCommand(u32 id);
// Returns the command named "KSTR_COMMAND_X" or "X" (any case), or given by its decimal id; null if none.
const ProtoCommandInfo* ProtoFindCommandByName(const char* name);
// Returns the position of the command in the table (below kProtoCommandCount), or -1.
i32 ProtoCommandIndex(u32 id);
