// Replies and events as text, by the command and event tables. Texts are printed with every byte outside
// printable ASCII escaped, so the output reads the same whatever the console's code page.
#include <stdio.h>

#include "kpipe.h"
#include "protocol/proto_status.h"
#include "protocol/protocol_event.h"

namespace {

// Prints by length, not up to a terminator; a quote or backslash gets a backslash, and any byte
// below 0x20 or from 0x7F up prints as \xHH, so a newline shows as \x0A.
void PrintQuoted(const char* bytes, u32 length) {
    putchar('"');
    for (u32 i = 0; i < length; i++) {
        u8 b = static_cast<u8>(bytes[i]);
        if (b == '"' || b == '\\') printf("\\%c", b);
        else if (b < 0x20 || b >= 0x7F) printf("\\x%02X", b);
        else putchar(b);
    }
    putchar('"');
}

// Prints one field's value; false when the message ends inside it.
bool PrintValue(WireCursor* c, ProtoFieldType type) {
    u8 u8_value;
    u16 u16_value;
    u32 u32_value;
    i32 i32_value;
    u64 u64_value;
    WireString text;
    switch (type) {
    case kFieldU8:
    // A bool prints as its raw byte value, which may be other than 0 or 1.
    case kFieldBool:
        if (!WireReadU8(c, &u8_value)) return false;
        printf("%u", u8_value);
        return true;
    case kFieldU16:
        if (!WireReadU16(c, &u16_value)) return false;
        printf("%u", u16_value);
        return true;
    case kFieldU32:
        if (!WireReadU32(c, &u32_value)) return false;
        printf("%u", u32_value);
        return true;
    case kFieldI32:
        if (!WireReadI32(c, &i32_value)) return false;
        printf("%d", i32_value);
        return true;
    case kFieldU64:
        if (!WireReadU64(c, &u64_value)) return false;
        // Only u64 values print in hex with a 0x prefix; all the other numbers print in decimal.
        printf("0x%llX", static_cast<unsigned long long>(u64_value));
        return true;
    case kFieldString:
        if (!WireReadString(c, &text)) return false;
        PrintQuoted(text.bytes, text.length);
        return true;
    // A breakpoint is not a single value; PrintFields handles it before PrintValue is reached, and
    // anywhere else it counts as a failed read.
    case kFieldBreakpoint: return false;
    }
    return false;
}

// The newline is printed even when the value fails, so a cut-off field still ends its line.
bool PrintLine(WireCursor* c, const char* prefix, const char* name, ProtoFieldType type) {
    printf("%s%s ", prefix, name);
    bool ok = PrintValue(c, type);
    putchar('\n');
    return ok;
}

// The breakpoint record: its fixed part, then the fields of its kind.
bool PrintBreakpoint(WireCursor* c, const char* prefix) {
    struct Part { const char* name; ProtoFieldType type; };
    // The fields every breakpoint record starts with, whatever its kind.
    const Part head[] = {{"id", kFieldU32}, {"enabled", kFieldU8}, {"unused", kFieldString},
                         {"condition", kFieldString}};
    for (const Part& part : head) {
        if (!PrintLine(c, prefix, part.name, part.type)) return false;
    }
    u8 kind;
    // The kind is peeked and the cursor rewound, so PrintLine reads it again and prints it as the
    // kind line.
    u8* at = c->cursor;
    if (!WireReadU8(c, &kind)) return false;
    c->cursor = at;
    if (!PrintLine(c, prefix, "kind", kFieldU8)) return false;
    const Part function[] = {{"function_name", kFieldString}, {"overload_id", kFieldU32}};
    const Part line[] = {{"path", kFieldString}, {"line", kFieldU32}};
    const Part address[] = {{"address", kFieldU64}};
    const Part processor[] = {{"address_expression", kFieldString}, {"size", kFieldU8}, {"access_kind", kFieldU8}};
    const Part* tail = nullptr;
    u32 count = 0;
    // An unknown kind prints no further fields; the bytes left over are then reported by the
    // caller.
    switch (kind) {
    case kstr_BreakpointKind_Function: tail = function, count = 2; break;
    case kstr_BreakpointKind_FileLine: tail = line, count = 2; break;
    case kstr_BreakpointKind_Address: tail = address, count = 1; break;
    case kstr_BreakpointKind_Processor: tail = processor, count = 3; break;
    }
    for (u32 i = 0; i < count; i++) {
        if (!PrintLine(c, prefix, tail[i].name, tail[i].type)) return false;
    }
    return true;
}

// A field with a nonzero group is a count followed by the next group specs, repeated once per
// element; nested groups recurse with the prefix growing, as in "0.1.".
bool PrintFields(WireCursor* c, const ProtoFieldSpec* fields, u32 count, const char* prefix) {
    for (u32 i = 0; i < count; i++) {
        const ProtoFieldSpec* field = &fields[i];
        if (field->type == kFieldBreakpoint) {
            if (!PrintBreakpoint(c, prefix)) return false;
            continue;
        }
        if (!field->group) {
            if (!PrintLine(c, prefix, field->name, field->type)) return false;
            continue;
        }
        // A count, then the group of fields after it once per element.
        u8* at = c->cursor;
        u16 elements16 = 0;
        u8 elements8 = 0;
        // The count is a u8 for a kFieldU8 field and is read as a u16 for any other type.
        bool ok = field->type == kFieldU8 ? WireReadU8(c, &elements8) : WireReadU16(c, &elements16);
        if (!ok) return false;
        // Rewound so the count is also printed as a line of its own.
        c->cursor = at;
        if (!PrintLine(c, prefix, field->name, field->type)) return false;
        u32 elements = field->type == kFieldU8 ? elements8 : elements16;
        for (u32 e = 0; e < elements; e++) {
            char element_prefix[64];
            // Each element's lines are prefixed with its index; a nested prefix longer than 63
            // chars is truncated by snprintf.
            snprintf(element_prefix, sizeof(element_prefix), "%s%u.", prefix, e);
            if (!PrintFields(c, fields + i + 1, field->group, element_prefix)) return false;
        }
        // Skips the group's specs, which the element loop already consumed.
        i += field->group;
    }
    return true;
}

void PrintTypeList(const ProtoFieldSpec* fields, u32 count) {
    // Indexed by the field type's value, so this order must follow ProtoFieldType's enumerators.
    static const char* const kTypeNames[] = {"u8", "bool", "u16", "u32", "i32", "u64", "string", "breakpoint"};
    for (u32 i = 0; i < count; i++) {
        const ProtoFieldSpec* field = &fields[i];
        // Prints a comma-separated "type name" list, marking optional fields.
        printf("%s%s %s%s", i ? ", " : "", kTypeNames[field->type], field->name,
               field->flags & kFieldOptional ? " (optional)" : "");
        // A group shows as " x {...}" around its member specs, which are then skipped in this
        // loop.
        if (field->group) {
            printf(" x {");
            PrintTypeList(fields + i + 1, field->group);
            printf("}");
            i += field->group;
        }
    }
}

} // namespace

// Uppercase pairs, each preceded by one space.
void KpipePrintHex(const u8* bytes, u32 size) {
    printf("bytes");
    for (u32 i = 0; i < size; i++) printf(" %02X", bytes[i]);
    putchar('\n');
}

void KpipePrintReply(const ProtoCommandInfo* command, const u8* bytes, u32 size) {
    // The cursor is only read from in this function.
    WireCursor c = WireCursorOver(const_cast<u8*>(bytes), size);
    u16 status;
    // A reply of fewer than 2 bytes has no status to show.
    if (!WireReadU16(&c, &status)) {
        printf("error reply of %u bytes\n", size);
        return;
    }
    printf("status %u %s\n", status, ProtoStatusName(status));
    // A null command prints only the status, and no leftover check is made.
    if (!command) return;
    bool ok = true;
    if (status == kProtoSuccess) {
        ok = PrintFields(&c, command->reply, command->reply_count, "");
    } else if (command->failure_has_u32 && status != kProtoReplyTooLarge && WireCursorLeft(&c) == 4) {
        ok = PrintFields(&c, command->reply, 1, "");
    }
    // Leftover bytes after the expected fields are reported, not ignored.
    if (!ok) printf("error reply ends inside a field\n");
    else if (WireCursorLeft(&c)) printf("error reply has %u bytes more\n", WireCursorLeft(&c));
}

void KpipePrintEvent(const u8* bytes, u32 size) {
    WireCursor c = WireCursorOver(const_cast<u8*>(bytes), size);
    u16 code;
    if (!WireReadU16(&c, &code)) {
        printf("event ? malformed\n");
        return;
    }
    // An unknown code prints the raw bytes that follow the 2-byte code.
    const ProtocolEventInfo* event = ProtoFindEvent(code);
    if (!event) {
        printf("event %u ?", code);
        for (u32 i = 2; i < size; i++) printf(" %02X", bytes[i]);
        putchar('\n');
        return;
    }
    printf("event %u %s", code, event->name);
    bool ok = true;
    // Stops at the first field that runs past the message's end.
    for (u32 i = 0; i < event->payload_count && ok; i++) {
        printf(" %s=", event->payload[i].name);
        ok = PrintValue(&c, event->payload[i].type);
    }
    if (!ok) printf(" error=truncated");
    else if (WireCursorLeft(&c)) printf(" error=%u-more-bytes", WireCursorLeft(&c));
    putchar('\n');
}

void KpipePrintTable() {
    u32 count;
    // The same count variable is reused for the event table below.
    const ProtoCommandInfo* commands = ProtoCommandTable(&count);
    for (u32 i = 0; i < count; i++) {
        printf("%u %s (", commands[i].id, commands[i].name);
        PrintTypeList(commands[i].request, commands[i].request_count);
        printf(") -> (");
        PrintTypeList(commands[i].reply, commands[i].reply_count);
        printf(")\n");
    }
    const ProtocolEventInfo* events = ProtoEventTable(&count);
    for (u32 i = 0; i < count; i++) {
        printf("event %u %s (", events[i].code, events[i].name);
        PrintTypeList(events[i].payload, events[i].payload_count);
        printf(")\n");
    }
}
