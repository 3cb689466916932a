// Reads a session file as it stands, without making a session of it: every count, text and flag is
// shown as the file has it, so that a damaged or foreign file can be looked at too.
#include <stdarg.h>
#include <string.h>

#include <string>
#include <vector>

#include "ksession.h"
#include "session/breakpoints/breakpoint_record.h"
#include "session/files/session_file.h"

namespace {

// State shared by every section reader: the cursor over the file bytes, where the text goes, the
// kinds read in section 4, and the first problem met.
struct Dump {
    SessionReader reader;
    FILE* out;
    // Also read by section 6 to name each number; filled in breakpoint order.
    std::vector<u32> kinds;  // section 4's kinds, for section 12
    std::string problem;     // why reading stopped inside a section
};

// Length of the valid UTF-8 character at text (1 to 4), or 0 when the bytes are not one.
u32 Utf8CharacterLength(const u8* text, u64 left) {
    u8 lead = text[0];
    // The length comes from the lead byte's high bits. For example, E2 82 AC gives 3.
    u32 length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence running past the end is rejected, and so are the leads 0xC0 and 0xC1, which can
    // only start overlong two-byte forms.
    if (length == 0 || length > left || (length == 2 && lead < 0xC2)) return 0;
    for (u32 i = 1; i < length; i++) {
        // Every continuation byte must have the form 10xxxxxx.
        if ((text[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

// A text in double quotes: control characters, quotes and bytes that are no UTF-8 escaped.
std::string Quoted(const char* text, u32 length) {
    std::string quoted = "\"";
    const u8* bytes = reinterpret_cast<const u8*>(text);
    for (u32 i = 0; i < length;) {
        u8 c = bytes[i];
        u32 size = Utf8CharacterLength(bytes + i, length - i);
        char escape[8];
        if (c == '"') {
            quoted += "\\\"";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (size == 0 || c < 0x20 || c == 0x7F) {
            snprintf(escape, sizeof(escape), "\\x%02X", c);
            quoted += escape;
            // A bad lead byte consumes only itself, so the next byte is examined afresh.
            size = 1;
        } else {
            quoted.append(text + i, size);
        }
        i += size ? size : 1;
    }
    return quoted + "\"";
}

// Keeps only the first problem, with the reader's offset at that moment (for example "ends inside
// a number at offset 42"). It always returns false so it can end an || chain.
bool Fail(Dump* dump, const char* what) {
    if (dump->problem.empty()) {
        char text[160];
        snprintf(text, sizeof(text), "%s at offset %llu", what, static_cast<unsigned long long>(dump->reader.offset));
        dump->problem = text;
    }
    return false;
}

// Fail runs only when the read returns false, so the message names what the file ended inside.
bool U8(Dump* dump, u8* out) { return SessionReadU8(&dump->reader, out) || Fail(dump, "ends inside a flag"); }
bool U32(Dump* dump, u32* out) { return SessionReadU32(&dump->reader, out) || Fail(dump, "ends inside a number"); }
bool U64(Dump* dump, u64* out) { return SessionReadU64(&dump->reader, out) || Fail(dump, "ends inside an address"); }

// Reads a string; its quoted text in *out.
bool Text(Dump* dump, std::string* out) {
    // The offset is saved and put back on failure, so the reported offset is where the text
    // starts.
    u64 at = dump->reader.offset;
    const char* text = nullptr;
    u32 length = 0;
    if (!SessionReadStringView(&dump->reader, &text, &length)) {
        dump->reader.offset = at;
        return Fail(dump, "ends inside a text");
    }
    *out = Quoted(text, length);
    return true;
}

// The format attribute lets GCC and Clang check each call's arguments against its format string.
void Line(Dump* dump, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(Dump* dump, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vfprintf(dump->out, format, arguments);
    va_end(arguments);
    // Each call prints one line, so formats carry no newline of their own.
    fputc('\n', dump->out);
}

// A count followed by that many texts; window is used only in the printed line.
bool ExpressionList(Dump* dump, const char* indent, u32 window) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "%swatch window %u: %u watches", indent, window, count);
    for (u32 i = 0; i < count; i++) {
        std::string expression;
        if (!Text(dump, &expression)) return false;
        Line(dump, "%s  watch %u %s", indent, i, expression.c_str());
    }
    return true;
}

// Section 2 has no count: three texts of configuration 0, whose environment comes later in section
// 8.
bool FirstConfig(Dump* dump) {
    std::string command, arguments, directory;
    if (!Text(dump, &command) || !Text(dump, &arguments) || !Text(dump, &directory)) return false;
    Line(dump, "section 2, configuration 0: command %s arguments %s working directory %s", command.c_str(),
         arguments.c_str(), directory.c_str());
    return true;
}

bool OpenFiles(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 3, open source files: %u", count);
    for (u32 i = 0; i < count; i++) {
        std::string path;
        if (!Text(dump, &path)) return false;
        Line(dump, "  file %u %s", i, path.c_str());
    }
    return true;
}

// Each record is a text, a kind, and then fields that depend on the kind.
bool BreakpointPlaces(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 4, breakpoints: %u", count);
    for (u32 i = 0; i < count; i++) {
        std::string unused, text;
        u32 kind = 0;
        if (!Text(dump, &unused) || !U32(dump, &kind)) return false;
        // Compared with the quoted form, so two quote characters mean an empty text, and only a
        // non-empty one is shown.
        std::string extra = unused == "\"\"" ? "" : " (with the text " + unused + ")";
        switch (kind) {
        case kBreakpointFunction:
            if (!Text(dump, &text)) return false;
            Line(dump, "  breakpoint %u function %s%s", i, text.c_str(), extra.c_str());
            break;
        case kBreakpointSourceLine: {
            u32 line = 0;
            if (!Text(dump, &text) || !U32(dump, &line)) return false;
            Line(dump, "  breakpoint %u source line %s line %u%s", i, text.c_str(), line, extra.c_str());
            break;
        }
        case kBreakpointAddress: {
            u64 address = 0;
            if (!U64(dump, &address)) return false;
            Line(dump, "  breakpoint %u address 0x%llX%s", i, static_cast<unsigned long long>(address), extra.c_str());
            break;
        }
        case kBreakpointProcessor:
            Line(dump, "  breakpoint %u processor%s", i, extra.c_str());
            break;
        // The rest of an unknown record cannot be measured, so the dump stops here.
        default: {
            char what[64];
            snprintf(what, sizeof(what), "breakpoint %u has the unknown kind %u", i, kind);
            return Fail(dump, what);
        }
        }
        // Pushed only after a record is read in full, so the index in kinds equals the breakpoint
        // number.
        dump->kinds.push_back(kind);
    }
    return true;
}

bool FirstWatchList(Dump* dump) {
    Line(dump, "section 5, watch list of window 1");
    return ExpressionList(dump, "  ", 1);
}

bool KindNumbers(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 6, overload ids, path hashes and sizes: %u", count);
    for (u32 i = 0; i < count; i++) {
        u32 number = 0;
        if (!U32(dump, &number)) return false;
        // The count here may differ from section 4's. Entries past the known kinds are labelled
        // "for no breakpoint", and address breakpoints show "unused".
        const char* meaning = i >= dump->kinds.size()                       ? "for no breakpoint"
                              : dump->kinds[i] == kBreakpointFunction      ? "overload id"
                              : dump->kinds[i] == kBreakpointSourceLine    ? "path hash"
                              : dump->kinds[i] == kBreakpointProcessor     ? "size"
                                                                           : "unused";
        Line(dump, "  breakpoint %u %s 0x%08X", i, meaning, number);
    }
    return true;
}

bool Conditions(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 7, conditions: %u", count);
    for (u32 i = 0; i < count; i++) {
        std::string condition;
        if (!Text(dump, &condition)) return false;
        Line(dump, "  breakpoint %u %s", i, condition.c_str());
    }
    return true;
}

bool FirstEnvironment(Dump* dump) {
    std::string environment;
    u8 inherit = 0;
    if (!Text(dump, &environment) || !U8(dump, &inherit)) return false;
    Line(dump, "section 8, configuration 0: environment %s inherit %u", environment.c_str(), inherit);
    return true;
}

bool OtherConfigs(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 9, configurations: %u", count);
    // Starts at 1 because configuration 0 lies in sections 2 and 8. For example, a count of 3
    // reads configurations 1 and 2, and a count of 0 or 1 reads none.
    for (u32 i = 1; i < count; i++) {
        std::string command, arguments, directory, environment;
        u8 inherit = 0;
        if (!Text(dump, &command) || !Text(dump, &arguments) || !Text(dump, &directory) || !Text(dump, &environment) ||
            !U8(dump, &inherit)) {
            return false;
        }
        Line(dump, "  configuration %u command %s arguments %s working directory %s environment %s inherit %u", i,
             command.c_str(), arguments.c_str(), directory.c_str(), environment.c_str(), inherit);
    }
    return true;
}

bool CurrentConfig(Dump* dump) {
    u32 index = 0;
    if (!U32(dump, &index)) return false;
    Line(dump, "section 10, current configuration %u", index);
    return true;
}

bool OtherWatchLists(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 11, watch lists of windows 2 and on: %u", count);
    for (u32 i = 0; i < count; i++) {
        // Window 1 is in section 5, so these are numbered from 2.
        if (!ExpressionList(dump, "  ", i + 2)) return false;
    }
    return true;
}

bool ProcessorFields(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 12, processor breakpoints of %u breakpoints", count);
    static const char* const kAccess[] = {"write", "read or write", "execute"};
    // The stored count is only printed. Records are read one per processor breakpoint of section 4
    // and labelled with that breakpoint's index.
    for (u32 i = 0; i < dump->kinds.size(); i++) {
        if (dump->kinds[i] != kBreakpointProcessor) continue;
        std::string expression;
        u32 size = 0, access = 0;
        if (!Text(dump, &expression) || !U32(dump, &size) || !U32(dump, &access)) return false;
        Line(dump, "  breakpoint %u expression %s size %u access %u (%s)", i, expression.c_str(), size, access,
             access < 3 ? kAccess[access] : "unknown");
    }
    return true;
}

bool EnabledFlags(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 13, enabled flags: %u", count);
    for (u32 i = 0; i < count; i++) {
        u8 enabled = 0;
        if (!U8(dump, &enabled)) return false;
        Line(dump, "  breakpoint %u enabled %u", i, enabled);
    }
    return true;
}

bool Comments(Dump* dump) {
    Line(dump, "section 14, comments");
    // Always eight windows, each a count followed by that many texts.
    for (u32 w = 0; w < 8; w++) {
        u32 count = 0;
        if (!U32(dump, &count)) return false;
        Line(dump, "  watch window %u: %u comments", w + 1, count);
        for (u32 i = 0; i < count; i++) {
            std::string comment;
            if (!Text(dump, &comment)) return false;
            Line(dump, "    watch %u %s", i, comment.c_str());
        }
    }
    return true;
}

bool NominalEntryFlags(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 15, break at nominal entry: %u", count);
    for (u32 i = 0; i < count; i++) {
        u8 flag = 0;
        if (!U8(dump, &flag)) return false;
        Line(dump, "  configuration %u %u", i, flag);
    }
    return true;
}

bool ValueViews(Dump* dump) {
    u32 windows = 0;
    if (!U32(dump, &windows)) return false;
    Line(dump, "section 16, value views of %u watch windows", windows);
    // Each watch record is a u32 view id followed by a u8 open flag.
    for (u32 w = 0; w < windows; w++) {
        u32 count = 0;
        if (!U32(dump, &count)) return false;
        Line(dump, "  watch window %u: %u watches", w + 1, count);
        for (u32 i = 0; i < count; i++) {
            u32 id = 0;
            u8 open = 0;
            if (!U32(dump, &id) || !U8(dump, &open)) return false;
            Line(dump, "    watch %u view 0x%08X open %u", i, id, open);
        }
    }
    return true;
}

bool ConfigNames(Dump* dump) {
    u32 count = 0;
    if (!U32(dump, &count)) return false;
    Line(dump, "section 17, configuration names: %u", count);
    for (u32 i = 0; i < count; i++) {
        std::string name;
        if (!Text(dump, &name)) return false;
        Line(dump, "  configuration %u %s", i, name.c_str());
    }
    return true;
}

bool FrontFile(Dump* dump) {
    u32 index = 0;
    if (!U32(dump, &index)) return false;
    // kSessionNoFrontFile is the index that marks no front file.
    if (index == kSessionNoFrontFile) Line(dump, "section 18, front source file: none");
    else Line(dump, "section 18, front source file %u", index);
    return true;
}

// Each reader in kSections returns false after Fail; entry i reads section i + 2.
typedef bool (*SectionDump)(Dump* dump);

// Sections 2 to 18 in file order.
const SectionDump kSections[kSessionFileSectionCount - 1] = {
    FirstConfig,  OpenFiles,       BreakpointPlaces, FirstWatchList,  KindNumbers,    Conditions,
    FirstEnvironment, OtherConfigs, CurrentConfig,   OtherWatchLists, ProcessorFields, EnabledFlags,
    Comments,     NominalEntryFlags, ValueViews,     ConfigNames,      FrontFile,
};

}  // namespace

int KsessionDump(const u8* data, u64 size, FILE* out) {
    // Shorter files and files whose first bytes differ from the magic are both rejected here.
    if (size < sizeof(kSessionFileMagic) || memcmp(data, kSessionFileMagic, sizeof(kSessionFileMagic)) != 0) {
        // Shows at most the first four bytes, quoted; an empty file shows "".
        std::string start = Quoted(reinterpret_cast<const char*>(data), size < 4 ? static_cast<u32>(size) : 4);
        fprintf(out, "not a session file: it begins with %s, not \"KSTR\"\n", start.c_str());
        return kKsessionDamaged;
    }
    // Reading starts just past the magic, with no problem and no kinds yet.
    Dump dump = {{data, size, sizeof(kSessionFileMagic), 0}, out, {}, {}};
    Line(&dump, "section 1, magic \"KSTR\"");
    for (u32 i = 0; i < kSessionFileSectionCount - 1; i++) {
        u32 section = i + 2;
        // From the first optional section on, a file that ends exactly at a section boundary
        // counts as whole. Earlier sections have no such exit, so running out of data there fails
        // inside the section reader.
        if (section >= kSessionFirstOptionalSection && dump.reader.offset == size) {
            Line(&dump, "end after section %u: a file of an older version", section - 1);
            return kKsessionWhole;
        }
        if (!kSections[i](&dump)) {
            Line(&dump, "damaged: section %u %s", section, dump.problem.c_str());
            return kKsessionDamaged;
        }
    }
    // Bytes after the last section are reported, but the file still counts as whole.
    u64 left = size - dump.reader.offset;
    if (left)
        Line(&dump, "%llu bytes after section %u (of a later version)", static_cast<unsigned long long>(left),
             kSessionFileSectionCount);
    Line(&dump, "end after section %u", kSessionFileSectionCount);
    return kKsessionWhole;
}
