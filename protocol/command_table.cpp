/*
 * Holds the commands of the control pipe as one compile-time table. Each entry pairs a command id
 * with its name and log name, its request and reply field arrays with their counts, the status a
 * malformed request answers, and whether a failing reply keeps a u32 0. Small builder functions
 * make the field specs, and macros turn each array into a pointer and a count. Entries sit in
 * ascending id order, so ProtoCommandIndex can binary-search them. ProtoFindCommand builds on that
 * search, and ProtoFindCommandByName adds a decimal-id path and a case-insensitive name scan.
 */
#include "protocol/command_table.h"

#include <stdlib.h>
#include <string.h>

#include "protocol/proto_status.h"

namespace {

// Longest strings that reach fixed buffers of the session: source paths (259 bytes and the NUL), session
// paths (260), function names and conditions (256-byte dialog fields), address expressions and watch
// comments (512-byte fields).
constexpr u16 kMaxSourcePath = 259;
constexpr u16 kMaxName = 255;
constexpr u16 kMaxCondition = 255;
constexpr u16 kMaxExpression = 511;
constexpr u16 kMaxComment = 511;
constexpr u16 kMaxSessionPath = 260;

// Every spec built here has group 0, because only Count sets a group. The optional flag is set
// only by passing flags explicitly, as the name field of kAddSessionConfigRequest does.
constexpr ProtoFieldSpec Field(const char* name, ProtoFieldType type, ProtoFieldCheck check = kCheckNone,
                               u16 max_length = 0, u8 flags = 0) {
    return ProtoFieldSpec{name, type, check, max_length, flags, 0};
}
// These shorthand builders fix the type. Only U8, U32 and Str accept a check, and only Str accepts
// a length limit, so a Bool, U16, I32 or U64 field is checked by its type alone.
constexpr ProtoFieldSpec U8(const char* name, ProtoFieldCheck check = kCheckNone) { return Field(name, kFieldU8, check); }
constexpr ProtoFieldSpec Bool(const char* name) { return Field(name, kFieldBool); }
constexpr ProtoFieldSpec U16(const char* name) { return Field(name, kFieldU16); }
constexpr ProtoFieldSpec U32(const char* name, ProtoFieldCheck check = kCheckNone) {
    return Field(name, kFieldU32, check);
}
constexpr ProtoFieldSpec I32(const char* name) { return Field(name, kFieldI32); }
constexpr ProtoFieldSpec U64(const char* name) { return Field(name, kFieldU64); }
// Without max_length the limit stays 0, as in reply fields such as Str("path") and in the strings
// of kAddSessionConfigRequest.
constexpr ProtoFieldSpec Str(const char* name, u16 max_length = 0, ProtoFieldCheck check = kCheckNone) {
    return Field(name, kFieldString, check, max_length);
}
// An id is a u32 checked as kCheckId, so it is rejected with "expected valid id" rather than
// passed to a handler.
constexpr ProtoFieldSpec Id(const char* name) { return U32(name, kCheckId); }
// A reply count followed by `group` fields that repeat once per element.
constexpr ProtoFieldSpec Count(ProtoFieldType type, u8 group) {
    // The count is always named "count", and group says how many following fields repeat. In
    // kOpenFilesReply, Count(kFieldU16, 3) is followed by file_id, path and line, so a count of 2
    // means six fields follow.
    return ProtoFieldSpec{"count", type, kCheckNone, 0, 0, group};
}

// Both behaviour specs are shared: kBehaviorsRequest serves both exit and new session, and
// kOpenSessionRequest starts with the same two fields.
const ProtoFieldSpec kTargetBehavior = U8("target_behavior", kCheckTargetBehavior);
const ProtoFieldSpec kModifiedBehavior = U8("modified_session_behavior", kCheckModifiedBehavior);

const ProtoFieldSpec kSetWindowPosRequest[] = {I32("x"), I32("y"), I32("width"), I32("height")};
const ProtoFieldSpec kGetWindowPosReply[] = {I32("x"), I32("y"), I32("width"), I32("height"), U8("maximized")};
const ProtoFieldSpec kBehaviorsRequest[] = {kTargetBehavior, kModifiedBehavior};
const ProtoFieldSpec kModifiedReply[] = {U8("modified")};
const ProtoFieldSpec kPathReply[] = {Str("path")};
const ProtoFieldSpec kOpenSessionRequest[] = {kTargetBehavior, kModifiedBehavior,
                                              Str("filename", kMaxSessionPath, kCheckOpenFilename)};
const ProtoFieldSpec kSaveAsSessionRequest[] = {Str("filename", kMaxSessionPath, kCheckSaveFilename)};
// Group 8 covers all eight fields after the count, from config_id through name, so every field
// here repeats per configuration.
const ProtoFieldSpec kSessionConfigsReply[] = {
    Count(kFieldU16, 8), Id("config_id"), Str("command"), Str("command_args"), Str("working_dir"),
    Str("environment_vars"), U8("inherit_environment_vars_from_parent"), U8("break_at_nominal_entry_point"),
    Str("name")};
// The name is the last field, which is what kFieldOptional needs, since only a trailing field may
// be missing. The reply is kConfigIdField, and this entry keeps a u32 0 on failure.
const ProtoFieldSpec kAddSessionConfigRequest[] = {
    Str("command"), Str("command_args"), Str("working_dir"), Str("environment_vars"),
    Bool("inherit_environment_vars_from_parent"), Bool("break_at_nominal_entry_point"),
    Field("name", kFieldString, kCheckNone, 0, kFieldOptional)};
const ProtoFieldSpec kConfigIdField[] = {Id("config_id")};
const ProtoFieldSpec kGotoFileRequest[] = {Str("filename", kMaxSourcePath), U32("line_num")};
const ProtoFieldSpec kFileIdField[] = {Id("file_id")};
const ProtoFieldSpec kCurrentFileReply[] = {Id("file_id"), Str("path"), U32("line")};
const ProtoFieldSpec kOpenFilesReply[] = {Count(kFieldU16, 3), Id("file_id"), Str("path"), U32("line")};
const ProtoFieldSpec kTargetStateReply[] = {U16("state")};
const ProtoFieldSpec kStartDebuggingRequest[] = {Bool("break_on_entry_point")};
// process_id is a plain U32 with no id check, unlike the object ids built with Id.
const ProtoFieldSpec kAttachByPidRequest[] = {U32("process_id"), Bool("continue_execution"), kTargetBehavior};
const ProtoFieldSpec kAttachByNameRequest[] = {Str("process_name", kMaxSourcePath), Bool("continue_execution"),
                                               kTargetBehavior};
const ProtoFieldSpec kRunToRequest[] = {Str("filename", kMaxSourcePath, kCheckNotEmpty), U32("line_num")};
// Group 1 means each element is a single kFieldBreakpoint record, whose tail depends on the
// breakpoint's kind.
const ProtoFieldSpec kBreakpointsReply[] = {Count(kFieldU16, 1), Field("breakpoint", kFieldBreakpoint)};
const ProtoFieldSpec kBreakpointIdField[] = {Id("breakpoint_id")};
const ProtoFieldSpec kLocationsReply[] = {Count(kFieldU16, 4), U64("address"), Str("module"), Str("file"),
                                          U32("line")};
const ProtoFieldSpec kOverloadsRequest[] = {Str("function_name")};
// This count is a kFieldU8, so it fits in one byte and one reply can list at most 255 overloads.
const ProtoFieldSpec kOverloadsReply[] = {Count(kFieldU8, 2), Id("overload_id"), Str("signature")};
const ProtoFieldSpec kAddAtFunctionRequest[] = {Str("function_name", kMaxName, kCheckNotEmpty), Id("overload_id"),
                                                Str("condition_expr", kMaxCondition)};
const ProtoFieldSpec kAddAtLineRequest[] = {Str("filename", kMaxSourcePath, kCheckNotEmpty), U32("line_num"),
                                            Str("condition_expr", kMaxCondition)};
// The address is a U64 taken as sent, with no check, while the condition is still limited to 255
// bytes.
const ProtoFieldSpec kAddAtAddressRequest[] = {U64("addr"), Str("condition_expr", kMaxCondition)};
// num_bytes must be 1, 2, 4 or 8 and access_kind 1 to 3, both checked before the handler runs.
const ProtoFieldSpec kAddProcessorRequest[] = {
    Str("addr_expresssion", kMaxExpression, kCheckAddressExpression), U8("num_bytes", kCheckByteCount),
    U8("access_kind", kCheckAccessKind), Str("condition_expr", kMaxCondition)};
const ProtoFieldSpec kSetConditionRequest[] = {Id("breakpoint_id"), Str("condition_expr", kMaxCondition)};
const ProtoFieldSpec kUpdateLineRequest[] = {Id("breakpoint_id"), U32("line_num")};
const ProtoFieldSpec kSetEnabledRequest[] = {Id("breakpoint_id"), Bool("enable")};
const ProtoFieldSpec kBreakpointReply[] = {Field("breakpoint", kFieldBreakpoint)};
const ProtoFieldSpec kWindowField[] = {U8("window_num", kCheckWindowNumber)};
const ProtoFieldSpec kWatchesReply[] = {Count(kFieldU16, 3), Id("watch_id"), Str("expression"), Str("comment")};
// window_num is limited to 1 to 8 by kCheckWindowNumber, the same check used by kWindowField for
// get watches and delete all watches.
const ProtoFieldSpec kAddWatchRequest[] = {U8("window_num", kCheckWindowNumber),
                                           Str("expression", kMaxExpression, kCheckExpression),
                                           Str("comment", kMaxComment)};
const ProtoFieldSpec kWatchIdField[] = {Id("watch_id")};
const ProtoFieldSpec kUpdateExpressionRequest[] = {Id("watch_id"),
                                                   Str("expression", kMaxExpression, kCheckExpression)};
const ProtoFieldSpec kUpdateCommentRequest[] = {Id("watch_id"), Str("comment", kMaxComment)};

// FIELDS computes the array length at compile time and narrows it to u8. NONE gives a null pointer
// and a zero count. NAMED stringizes the enumerator for both names, so
// NAMED(KSTR_COMMAND_STEP_OUT) expands to 311, "KSTR_COMMAND_STEP_OUT", "KSTR_COMMAND_STEP_OUT".
#define FIELDS(array) array, static_cast<u8>(sizeof(array) / sizeof(array[0]))
#define NONE nullptr, 0
#define NAMED(id) id, #id, #id

// Entries must stay in ascending id order for the binary search in ProtoCommandIndex, so a new
// command goes where its id falls. Three entries keep a u32 0 on failure: add session config, goto
// file at line, and add processor breakpoint.
const ProtoCommandInfo kCommands[] = {
    {NAMED(KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_SET_WINDOW_POS), FIELDS(kSetWindowPosRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_WINDOW_POS), NONE, FIELDS(kGetWindowPosReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_EXIT_DEBUGGER), FIELDS(kBehaviorsRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_IS_SESSION_MODIFIED), NONE, FIELDS(kModifiedReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_SESSION_FILENAME), NONE, FIELDS(kPathReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_NEW_SESSION), FIELDS(kBehaviorsRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_OPEN_SESSION), FIELDS(kOpenSessionRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_SAVE_SESSION), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_SAVE_AS_SESSION), FIELDS(kSaveAsSessionRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_SESSION_CONFIGS), NONE, FIELDS(kSessionConfigsReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ADD_SESSION_CONFIG), FIELDS(kAddSessionConfigRequest), FIELDS(kConfigIdField),
     kProtoInvalidRequest, 1},
    {NAMED(KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG), FIELDS(kConfigIdField), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DELETE_SESSION_CONFIG), FIELDS(kConfigIdField), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DELETE_ALL_SESSION_CONFIGS), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GOTO_FILE_AT_LINE), FIELDS(kGotoFileRequest), FIELDS(kFileIdField), kProtoInvalidRequest, 1},
    {NAMED(KSTR_COMMAND_CLOSE_FILE), FIELDS(kFileIdField), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_CLOSE_ALL_FILES), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_CURRENT_FILE), NONE, FIELDS(kCurrentFileReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_OPEN_FILES), NONE, FIELDS(kOpenFilesReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_TARGET_STATE), NONE, FIELDS(kTargetStateReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_START_DEBUGGING), FIELDS(kStartDebuggingRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_STOP_DEBUGGING), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_RESTART_DEBUGGING), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ATTACH_TO_PROCESS_BY_PID), FIELDS(kAttachByPidRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ATTACH_TO_PROCESS_BY_NAME), FIELDS(kAttachByNameRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DETACH_FROM_PROCESS), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_STEP_INTO_BY_LINE), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_STEP_INTO_BY_INSTRUCTION), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_STEP_OVER_BY_LINE), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_STEP_OVER_BY_INSTRUCTION), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_STEP_OUT), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_CONTINUE_EXECUTION), NONE, NONE, kProtoInvalidRequest, 0},
    // A malformed run-to request answers "wrong target state".
    {NAMED(KSTR_COMMAND_RUN_TO_FILE_AT_LINE), FIELDS(kRunToRequest), NONE, kProtoWrongTargetState, 0},
    {NAMED(KSTR_COMMAND_BREAK_EXECUTION), NONE, NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_BREAKPOINTS), NONE, FIELDS(kBreakpointsReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_BREAKPOINT_LOCATIONS), FIELDS(kBreakpointIdField), FIELDS(kLocationsReply),
     kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_FUNCTION_OVERLOADS), FIELDS(kOverloadsRequest), FIELDS(kOverloadsReply),
     kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION), FIELDS(kAddAtFunctionRequest), FIELDS(kBreakpointIdField),
     kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE), FIELDS(kAddAtLineRequest), FIELDS(kBreakpointIdField),
     kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS), FIELDS(kAddAtAddressRequest), FIELDS(kBreakpointIdField),
     kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT), FIELDS(kAddProcessorRequest), FIELDS(kBreakpointIdField),
     kProtoInvalidRequest, 1},
    {NAMED(KSTR_COMMAND_SET_BREAKPOINT_CONDITION), FIELDS(kSetConditionRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_UPDATE_BREAKPOINT_LINE), FIELDS(kUpdateLineRequest), NONE, kProtoInvalidRequest, 0},
    {KSTR_COMMAND_SET_BREAKPOINT_ENABLED, "KSTR_COMMAND_SET_BREAKPOINT_ENABLED", "KSTR_COMMAND_UPDATE_BREAKPOINT_LINE",
     FIELDS(kSetEnabledRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DELETE_BREAKPOINT), FIELDS(kBreakpointIdField), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DELETE_ALL_BREAKPOINTS), NONE, NONE, kProtoInvalidRequest, 0},
    {KSTR_COMMAND_GET_BREAKPOINT, "KSTR_COMMAND_GET_BREAKPOINT", "???", FIELDS(kBreakpointIdField),
     FIELDS(kBreakpointReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_GET_WATCHES), FIELDS(kWindowField), FIELDS(kWatchesReply), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_ADD_WATCH), FIELDS(kAddWatchRequest), FIELDS(kWatchIdField), kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_UPDATE_WATCH_EXPRESSION), FIELDS(kUpdateExpressionRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_UPDATE_WATCH_COMMENT), FIELDS(kUpdateCommentRequest), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DELETE_WATCH), FIELDS(kWatchIdField), NONE, kProtoInvalidRequest, 0},
    {NAMED(KSTR_COMMAND_DELETE_ALL_WATCHES), FIELDS(kWindowField), NONE, kProtoInvalidRequest, 0},
};
// This checks only the number of entries; it does not check that they are in id order.
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == kProtoCommandCount, "one entry per command");

constexpr const char kNamePrefix[] = "KSTR_COMMAND_";
// sizeof counts the terminating NUL, so subtracting 1 gives the 13 characters of "KSTR_COMMAND_".
constexpr u32 kNamePrefixLength = sizeof(kNamePrefix) - 1;

} // namespace

// The count is always kProtoCommandCount, and the returned pointer addresses static storage that
// lives as long as the program.
const ProtoCommandInfo* ProtoCommandTable(u32* count) {
    *count = kProtoCommandCount;
    return kCommands;
}

i32 ProtoCommandIndex(u32 id) {
    // The table is in id order.
    i32 low = 0, high = static_cast<i32>(kProtoCommandCount) - 1;
    // This is a standard binary search over indexes 0 to 53. Looking up 52: middle 26 holds 306,
    // so high becomes 25; middle 12 holds 108, so high becomes 11; middle 5 holds 101, so high
    // becomes 4; middle 2 holds 52 and is returned. An id with no command, such as 53, ends with
    // low above high.
    while (low <= high) {
        i32 middle = (low + high) / 2;
        if (kCommands[middle].id == id) return middle;
        if (kCommands[middle].id < id) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}

const ProtoCommandInfo* ProtoFindCommand(u32 id) {
    i32 index = ProtoCommandIndex(id);
    // A null result is how callers tell an id that has no command.
    return index < 0 ? nullptr : &kCommands[index];
}

const ProtoCommandInfo* ProtoFindCommandByName(const char* name) {
    // name must not be null, since its first byte is read at once. A name starting with a digit is
    // read only as a decimal id. Any trailing character, as in "52x", gives null, while "0052"
    // finds command 52. An empty name fails both this test and every name comparison below, so it
    // gives null.
    if (name[0] >= '0' && name[0] <= '9') {
        char* end;
        unsigned long id = strtoul(name, &end, 10);
        return *end ? nullptr : ProtoFindCommand(static_cast<u32>(id));
    }
    // The prefix is stripped once and matched in any case, so "kstr_command_step_out", "STEP_OUT"
    // and "KSTR_COMMAND_STEP_OUT" all find the same command.
    if (_strnicmp(name, kNamePrefix, kNamePrefixLength) == 0) name += kNamePrefixLength;
    for (const ProtoCommandInfo& command : kCommands) {
        if (_stricmp(command.name + kNamePrefixLength, name) == 0) return &command;
    }
    return nullptr;
}
