/*
 * Reads a command's request fields from the wire into a ProtoRequest, in the order the command's
 * field specs list them, checking each value and logging why a bad one is refused.
 * ProtoReadRequest drives the steps: ReadValue decodes one value by its type, LogMissing explains
 * a value that could not be read, and CheckValue applies the field's check and the shared string
 * length limit. The first refusal returns the command's malformed_status; strings are terminated
 * in place only after every field has passed.
 */
#include "protocol/request_fields.h"

#include "foundation/text_helpers.h"
#include "protocol/proto_log.h"
#include "protocol/proto_status.h"

namespace {

const char* MissingTypeText(ProtoFieldType type) {
    switch (type) {
    case kFieldString: return "string";
    case kFieldBool: return "bool";
    case kFieldU8: return "uint8_t";
    case kFieldU16: return "uint16_t";
    case kFieldU64: return "uint64_t";
    default: return "uint32_t"; // the i32 fields are logged as uint32_t too
    }
}

// The enumerations that have their own texts, with their range.
struct EnumCheck {
    ProtoFieldCheck check;
    const char* type_name;
    // Valid values run from 1 to highest, so 0 is always refused.
    u32 highest;
};
// Each highest value matches the last member of its wire enumeration: 2, 3 and 3.
const EnumCheck kEnumChecks[] = {
    {kCheckTargetBehavior, "kstr_DebugggingTargetBehavior", 2},
    {kCheckModifiedBehavior, "kstr_ModifiedSessionBehavior", 3},
    {kCheckAccessKind, "kstr_ProcessorBreakpointAccessKind", 3},
};

// Returns null for a check that is not one of these enumerations; the callers then fall back to
// their own cases.
const EnumCheck* FindEnumCheck(ProtoFieldCheck check) {
    for (const EnumCheck& e : kEnumChecks) {
        if (e.check == check) return &e;
    }
    return nullptr;
}

// Called when a read ran out of bytes or failed; enumerations, ids and filenames get their own
// wording, and every other field names its type and parameter.
void LogMissing(const ProtoFieldSpec* field, const char* command) {
    if (const EnumCheck* e = FindEnumCheck(field->check)) {
        ProtoLog("ERROR: Expected an %s in the command %s.", e->type_name, command);
    } else if (field->check == kCheckId) {
        ProtoLog("ERROR: expected valid id in %s.", command);
    } else if (field->check == kCheckOpenFilename || field->check == kCheckSaveFilename) {
        ProtoLog("ERROR: expected valid filename in %s.", command);
    } else {
        ProtoLog("ERROR: expected valid %s for parameter %s in %s.", MissingTypeText(field->type), field->name,
                 command);
    }
}

bool ReadValue(WireCursor* c, ProtoFieldType type, ProtoValue* out) {
    u8 u8_value;
    u32 u32_value;
    i32 i32_value;
    WireString text;
    switch (type) {
    case kFieldU8:
    // A bool is read as one byte and kept as sent; nothing here limits it to 0 or 1.
    case kFieldBool:
        if (!WireReadU8(c, &u8_value)) return false;
        out->number = u8_value;
        return true;
    case kFieldU16: {
        u16 value;
        if (!WireReadU16(c, &value)) return false;
        out->number = value;
        return true;
    }
    case kFieldU32:
        if (!WireReadU32(c, &u32_value)) return false;
        out->number = u32_value;
        return true;
    case kFieldI32:
        // Kept as the i32's bits; handlers cast back.
        if (!WireReadI32(c, &i32_value)) return false;
        out->number = static_cast<u32>(i32_value);
        return true;
    case kFieldU64: return WireReadU64(c, &out->number);
    case kFieldString:
        // Only the start and length are kept; ProtoReadRequest later writes a zero after these
        // length bytes.
        if (!WireReadString(c, &text)) return false;
        out->text = text.bytes;
        out->length = text.length;
        return true;
    case kFieldBreakpoint: return false; // never in a request
    }
    // Reached only for a type value outside the enumeration.
    return false;
}

// A file name that is not UTF-8, or holds a zero byte, would name another file than the one sent (the
// conversion to the system's names replaces or cuts it).
bool FilenameIsWhole(const ProtoValue* value, const char* command) {
    if (utf8_is_whole_text(value->text, value->length)) return true;
    ProtoLog("ERROR: the filename in %s is not UTF-8 text (or holds a zero byte).", command);
    return false;
}

// Checks a value that was read; logs and returns false when the command must refuse it.
bool CheckValue(const ProtoFieldSpec* field, const ProtoValue* value, const char* command) {
    if (const EnumCheck* e = FindEnumCheck(field->check)) {
        // For the modified-session behaviour, for example, 1, 2 and 3 pass, while 0 or 4 is logged
        // and refused.
        if (value->number >= 1 && value->number <= e->highest) return true;
        ProtoLog("ERROR: %s in the command %s is out of range (%u).", e->type_name, command,
                 static_cast<u32>(value->number));
        return false;
    }
    switch (field->check) {
    case kCheckWindowNumber:
        if (value->number >= 1 && value->number <= 8) return true;
        ProtoLog("Expected window number in %s to be in [1,8]. Received %u instead.\n", command,
                 static_cast<u32>(value->number));
        return false;
    case kCheckByteCount:
        // Only widths of 1, 2, 4 or 8 bytes pass; 0 or 3 is refused.
        if (value->number == 1 || value->number == 2 || value->number == 4 || value->number == 8) return true;
        ProtoLog("Number of bytes in %s must be one of { 1, 2, 4, 8 }. Received %u instead.\n", command,
                 static_cast<u32>(value->number));
        return false;
    case kCheckExpression:
        // Both bounds are checked here and the case returns at once, so the shared limit below
        // never runs twice for an expression.
        if (value->length >= 1 && value->length <= field->max_length) return true;
        ProtoLog("Invalid length string (%u) for expression in %s.\n", value->length, command);
        return false;
    case kCheckAddressExpression:
        // The break lets the shared string limit below apply as well.
        if (value->length > 0) break;
        ProtoLog("Expecting non-zero length string for address expression in %s\n", command);
        return false;
    case kCheckOpenFilename:
        // An open filename has no length bound of its own; it still meets the shared limit below
        // when the field sets one.
        if (value->length == 0) {
            ProtoLog("ERROR: expected non-zero length filename in %s.", command);
            return false;
        }
        if (!FilenameIsWhole(value, command)) return false;
        break;
    case kCheckSaveFilename:
        if (value->length < 1 || value->length > field->max_length) {
            ProtoLog("ERROR: invalid length (%u) for filename in %s.", value->length, command);
            return false;
        }
        // The length was already checked against max_length, so the case returns without the
        // shared check.
        return FilenameIsWhole(value, command);
    case kCheckNotEmpty:
        if (value->length > 0) break;
        ProtoLog("ERROR: expected non-zero length string for parameter %s in %s.", field->name, command);
        return false;
    default: break;
    }
    // A max_length of 0 means the string has no limit.
    if (field->type == kFieldString && field->max_length && value->length > field->max_length) {
        ProtoLog("ERROR: string for parameter %s in %s is too long (%u bytes; at most %u).", field->name, command,
                 value->length, field->max_length);
        return false;
    }
    return true;
}

} // namespace

// Stops at the first bad field and returns the command's malformed_status, leaving the later
// fields unread and unset.
u16 ProtoReadRequest(const ProtoCommandInfo* command, WireCursor* request, ProtoRequest* out) {
    out->command = command;
    out->count = command->request_count;
    for (u32 i = 0; i < command->request_count; i++) {
        const ProtoFieldSpec* field = &command->request[i];
        ProtoValue* value = &out->fields[i];
        *value = ProtoValue{0, nullptr, 0, 1};
        // An optional field is skipped only when no bytes are left and the cursor holds no error,
        // so a trailing field sent in part still fails. Every field after a skipped one must then
        // be optional too, or its read fails.
        if ((field->flags & kFieldOptional) && WireCursorLeft(request) == 0 && !request->error) {
            value->present = 0;
            continue;
        }
        if (!ReadValue(request, field->type, value)) {
            LogMissing(field, command->log_name);
            return command->malformed_status;
        }
        // A value that was read but fails its check is logged inside CheckValue, so nothing more
        // is logged here.
        if (!CheckValue(field, value, command->log_name)) return command->malformed_status;
    }
    // Terminators go in only after every field is read, so a zero written after one string cannot
    // change bytes a later field still has to read.
    for (u32 i = 0; i < command->request_count; i++) {
        // An empty string still gets a terminator at text[0]; a null text, as for numbers and
        // absent fields, is skipped.
        if (out->fields[i].text) out->fields[i].text[out->fields[i].length] = 0;
    }
    return kProtoSuccess;
}
